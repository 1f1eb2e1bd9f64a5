#include "VeskLibrary.h"

#include <dlfcn.h>

namespace vesk_host {
namespace {

template <typename Function>
bool Resolve(void* handle, const std::string& path, const char* symbol, Function* function,
             std::string* error) {
    dlerror();
    void* address = dlsym(handle, symbol);
    if (address == nullptr) {
        const char* why = dlerror();
        *error = path + " has no entry point " + symbol +
                 (why != nullptr ? ": " + std::string(why) : "");
        return false;
    }
    *function = reinterpret_cast<Function>(address);
    return true;
}

}  // namespace

bool LoadVeskLibrary(const std::string& path, VeskLibrary* library, std::string* error) {
    // Everything resolved now, so a missing dependency fails here and not in the middle of a
    // scenario. The library is never unloaded: its exit-time handlers run at process exit.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why != nullptr ? why : "unknown reason");
        return false;
    }
    return Resolve(handle, path, "registerService", &library->registerService, error) &&
           Resolve(handle, path, "releaseService", &library->releaseService, error) &&
           Resolve(handle, path, "notifyCallback", &library->notifyCallback, error);
}

}  // namespace vesk_host
