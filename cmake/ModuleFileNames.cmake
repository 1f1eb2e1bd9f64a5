# Every library target has the name of its Soong module, "lib" included. CMake would put its own
# "lib" in front of the file name (liblibvesk_dm_mask.a); this names the files as Soong does
# (libvesk_dm_mask.a, libveskservice.so). Run at the end of the top folder, over every folder.
function(vesk_name_library_files dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(target MATCHES "^lib" AND type MATCHES "^(STATIC|SHARED|MODULE)_LIBRARY$")
            set_target_properties(${target} PROPERTIES PREFIX "")
        endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(sub IN LISTS subdirs)
        vesk_name_library_files(${sub})
    endforeach()
endfunction()

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL vesk_name_library_files
               ${CMAKE_SOURCE_DIR})
