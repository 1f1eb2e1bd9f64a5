# Clang's check of the lock rules: the annotations (GUARDED_BY, REQUIRES, ...) that our code takes
# from libbase's <android-base/thread_annotations.h>, with -Werror a broken rule failing the build.
#
# Debian installs that header in a system include directory, and clang ignores annotations that a
# system header's macros spell, so here the header is read as one of ours. Read so, one helper in
# it does not compile cleanly against the host's libstdc++: HostThreadAnnotations.h reads the
# header first, with that diagnostic silenced.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    add_compile_options(
        "$<$<COMPILE_LANGUAGE:CXX>:-Wthread-safety>"
        "$<$<COMPILE_LANGUAGE:CXX>:--no-system-header-prefix=android-base/thread_annotations.h>"
        "$<$<COMPILE_LANGUAGE:CXX>:-include${CMAKE_CURRENT_LIST_DIR}/HostThreadAnnotations.h>")
elseif(VESK_SANITIZE STREQUAL "thread")
    message(STATUS "The ThreadSanitizer build (g++) does not check the lock annotations")
else()
    message(WARNING "${CMAKE_CXX_COMPILER_ID} does not check the lock annotations; build with clang")
endif()
