#include "ServiceRegistry.h"

#include <cstring>

namespace quelt_modem {

std::string ServiceRegistry::keyOf(const char* name) {
    return std::string(name, strnlen(name, VeskService::kMaxNameLength));
}

VeskService* ServiceRegistry::find(const char* name) const {
    auto it = entries_.find(keyOf(name));
    return it != entries_.end() ? it->second : nullptr;
}

void ServiceRegistry::add(VeskService* handle) {
    entries_[keyOf(handle->name())] = handle;
    handles_.insert(handle);
}

void ServiceRegistry::remove(const VeskService* handle) {
    entries_.erase(keyOf(handle->name()));
    handles_.erase(handle);
}

}  // namespace quelt_modem
