#include "ServiceRegistry.h"

#include <cstring>

namespace quelt_modem {

std::string_view ServiceRegistry::keyOf(const char* name) {
    return std::string_view(name, strnlen(name, VeskService::kMaxNameLength));
}

VeskService* ServiceRegistry::find(const char* name) const {
    auto it = entries_.find(keyOf(name));
    return it != entries_.end() ? it->second : nullptr;
}

void ServiceRegistry::add(VeskService* handle) {
    entries_.insert_or_assign(std::string(keyOf(handle->name())), handle);
    handles_.insert(handle);
}

void ServiceRegistry::remove(const VeskService* handle) {
    auto it = entries_.find(keyOf(handle->name()));
    if (it != entries_.end()) entries_.erase(it);
    handles_.erase(handle);
}

}  // namespace quelt_modem
