// Read by every C++ file of a clang host build before anything else (cmake/ThreadSafety.cmake):
// libbase's lock annotations, with the one diagnostic silenced that the host's standard library
// causes in it. Its helper for std::mutex names a capability only where std::mutex is one, as in
// the platform's libc++; libstdc++'s std::mutex is not. Later includes of the header find it read.
// A file built without libbase's headers on its path reads nothing.
#pragma once

#if __has_include(<android-base/thread_annotations.h>)
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wthread-safety-attributes"
#include <android-base/thread_annotations.h>
#pragma clang diagnostic pop
#endif
