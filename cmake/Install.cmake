# `make install PREFIX=DIR`: what a daemon outside the tree builds against, and the tools to drive
# it. DIR gets
#   include/             libveskservice.h and the stand-ins' headers (the platform's paths)
#   lib/                 libveskservice.so, the stand-in libraries, vesk-host's client library
#   lib/cmake/libveskservice/   the CMake package (find_package(libveskservice 1.0 CONFIG))
#   lib/pkgconfig/       libveskservice.pc
#   bin/                 vesk-host, vesk-mask-check, vesk-decode, vesk-logctl
#   share/libveskservice/samples/   the sample files, scenarios and an out-of-tree daemon project
# Nothing installed points into the build tree: every program and library finds the others through
# a run path relative to itself, and Debian's platform libraries in their system folder.

set(VESK_STAND_IN_LIBRARIES hidlbase_host veskservice_hidl_host binder_ndk_host
    logmasklibrary_aidl_host)
set(VESK_INSTALLED_LIBRARIES libveskservice libvesk_host_client ${VESK_STAND_IN_LIBRARIES})
set(VESK_INSTALLED_PROGRAMS vesk-host vesk-mask-check vesk-decode vesk-logctl)

set_target_properties(${VESK_INSTALLED_LIBRARIES} ${VESK_INSTALLED_PROGRAMS} PROPERTIES
    INSTALL_RPATH "$ORIGIN/../lib;${ANDROID_HOST_LIBRARY_DIR}")
install(TARGETS ${VESK_INSTALLED_LIBRARIES} LIBRARY DESTINATION lib)
install(TARGETS ${VESK_INSTALLED_PROGRAMS} RUNTIME DESTINATION bin)

install(FILES ${PROJECT_SOURCE_DIR}/libveskservice/include/libveskservice.h DESTINATION include)
foreach(folder hidl veskservice binder logmasklibrary)
    install(DIRECTORY ${PROJECT_SOURCE_DIR}/host/${folder}/include/ DESTINATION include)
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/samples/ DESTINATION share/libveskservice/samples
        PATTERN Android.bp EXCLUDE)

include(CMakePackageConfigHelpers)
set(INCLUDE_INSTALL_DIR include)
set(LIB_INSTALL_DIR lib)
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/libveskservice-config.cmake.in
    ${PROJECT_BINARY_DIR}/package/libveskservice-config.cmake
    INSTALL_DESTINATION lib/cmake/libveskservice
    PATH_VARS INCLUDE_INSTALL_DIR LIB_INSTALL_DIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/package/libveskservice-config-version.cmake
    VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
configure_file(${CMAKE_CURRENT_LIST_DIR}/libveskservice.pc.in
    ${PROJECT_BINARY_DIR}/package/libveskservice.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/package/libveskservice-config.cmake
              ${PROJECT_BINARY_DIR}/package/libveskservice-config-version.cmake
        DESTINATION lib/cmake/libveskservice)
install(FILES ${PROJECT_BINARY_DIR}/package/libveskservice.pc DESTINATION lib/pkgconfig)
