#include "ServiceRegistry.h"

#include <cstring>

namespace quelt_modem {

using Shared = WriterPreferringSharedMutex::SharedLock;
using Exclusive = WriterPreferringSharedMutex::ExclusiveLock;

std::string_view ServiceRegistry::keyOf(const char* name) {
    return std::string_view(name, strnlen(name, VeskService::kMaxNameLength));
}

VeskService* ServiceRegistry::findLocked(std::string_view key) {
    auto it = entries_.find(key);
    return it != entries_.end() ? it->second : nullptr;
}

VeskService* ServiceRegistry::findOrStartRegistering(const char* name) {
    const std::string_view key = keyOf(name);
    Exclusive lock(mutex_);
    for (;;) {
        if (VeskService* existing = findLocked(key)) return existing;
        if (registering_.count(key) == 0) break;
        // The wait lets the lock go, and has it again when it returns.
        registered_.wait(mutex_);
    }
    registering_.emplace(key);
    return nullptr;
}

void ServiceRegistry::finishRegistering(const char* name, VeskService* handle) {
    const std::string_view key = keyOf(name);
    {
        Exclusive lock(mutex_);
        if (handle != nullptr) {
            entries_.emplace(std::string(key), handle);
            handles_.insert(handle);
        }
        registering_.erase(registering_.find(key));
    }
    registered_.notify_all();
}

bool ServiceRegistry::remove(const VeskService* handle) {
    Exclusive lock(mutex_);
    if (handles_.erase(handle) == 0) return false;
    entries_.erase(entries_.find(keyOf(handle->name())));
    return true;
}

VeskServiceImpl* ServiceRegistry::beginDelivery(const VeskService* handle) {
    Shared lock(mutex_);
    if (handles_.count(handle) == 0) return nullptr;
    // Held handles have a servant: only a nameless handle has none, and it is never registered.
    VeskServiceImpl* servant = handle->servant().get();
    servant->beginDelivery();
    return servant;
}

VeskService* ServiceRegistry::find(const char* name) {
    Shared lock(mutex_);
    return findLocked(keyOf(name));
}

bool ServiceRegistry::holds(const VeskService* handle) {
    Shared lock(mutex_);
    return handles_.count(handle) != 0;
}

}  // namespace quelt_modem
