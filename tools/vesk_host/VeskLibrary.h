// The daemon's view of libveskservice.so: loaded with dlopen, its three entry points found by
// name, as a vendor daemon that does not link the library finds them.
#pragma once

#include <libveskservice.h>

#include <string>

namespace vesk_host {

struct VeskLibrary {
    decltype(&::registerService) registerService = nullptr;
    decltype(&::releaseService) releaseService = nullptr;
    decltype(&::notifyCallback) notifyCallback = nullptr;
};

// Where the loader would find the library file name for this program: the first folder of its
// search list (LD_LIBRARY_PATH, the program's run path, the system's folders) that holds it.
// Empty when none does. Asked of the program's own search list, which dlopen called through a
// sanitizer's interceptor would not use.
std::string FindOnProgramSearchPath(const std::string& name);

// Loads the library at path (kept loaded until the process exits) and resolves the entry
// points. False with a one-line reason when the file cannot be loaded or lacks one of them.
bool LoadVeskLibrary(const std::string& path, VeskLibrary* library, std::string* error);

}  // namespace vesk_host
