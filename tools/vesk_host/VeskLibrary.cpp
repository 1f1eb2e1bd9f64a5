#include "VeskLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <vector>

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

std::string FindOnProgramSearchPath(const std::string& name) {
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (self == nullptr) return "";
    Dl_serinfo size;
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) != 0) return "";
    std::vector<unsigned char> storage(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
    *info = size;  // dls_size and dls_cnt tell dlinfo how much room there is
    if (dlinfo(self, RTLD_DI_SERINFO, info) != 0) return "";
    for (unsigned int i = 0; i < info->dls_cnt; ++i) {
        const std::string path = std::string(info->dls_serpath[i].dls_name) + "/" + name;
        struct stat st;
        if (stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return path;
    }
    return "";
}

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
