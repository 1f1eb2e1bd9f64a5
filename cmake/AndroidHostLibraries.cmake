# Debian's builds of the platform's base, log and utility libraries, used as they are.
set(ANDROID_HOST_INCLUDE_DIR /usr/include/android)
set(ANDROID_HOST_LIBRARY_DIR /usr/lib/x86_64-linux-gnu/android)

find_package(fmt REQUIRED)

function(vesk_import_android_library name file)
    add_library(${name} SHARED IMPORTED GLOBAL)
    set_target_properties(${name} PROPERTIES
        IMPORTED_LOCATION ${ANDROID_HOST_LIBRARY_DIR}/${file}
        INTERFACE_INCLUDE_DIRECTORIES ${ANDROID_HOST_INCLUDE_DIR}
        INTERFACE_SYSTEM_INCLUDE_DIRECTORIES ${ANDROID_HOST_INCLUDE_DIR})
endfunction()

vesk_import_android_library(android::log liblog.so)
vesk_import_android_library(android::utils libutils.so)
vesk_import_android_library(android::base libbase.so)
# libbase's Result formats its messages with fmt.
set_property(TARGET android::base APPEND PROPERTY INTERFACE_LINK_LIBRARIES fmt::fmt android::log)

# The libraries are not on the loader's default path; every binary finds them by rpath.
list(APPEND CMAKE_BUILD_RPATH ${ANDROID_HOST_LIBRARY_DIR})
list(APPEND CMAKE_INSTALL_RPATH ${ANDROID_HOST_LIBRARY_DIR})
