/*
 * Keeps a process-wide map from instance names to strong binder references behind the
 * AServiceManager_* functions, with host:: hooks that tests use to force a failure, list names or
 * start afresh. Calls go to a single manager, whose mutex guards both the map and the pending
 * failure. Publishing stores the local binder itself, while a lookup hands out the remote binder
 * made for it. References are dropped only after the mutex is released, because a dying object may
 * call back into the manager.
 */
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <host/BinderServiceManager.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "BinderObjects.h"
#include "BinderProcessState.h"

namespace {

// The names the platform's service manager accepts: 1 to 127 letters, digits and "_-./".
bool IsValidInstanceName(const char* instance) {
    // The pointer must not be null; add() tests for that first.
    const size_t length = std::strlen(instance);
    if (length == 0 || length > 127) return false;
    for (size_t i = 0; i < length; ++i) {
        const char c = instance[i];
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             (c >= '0' && c <= '9') || c == '_' || c == '-' || c == '.' || c == '/';
        if (!allowed) return false;
    }
    return true;
}

class BinderServiceManager {
  public:
    static BinderServiceManager& instance() {
        // Never destroyed: services may still be looked up from exit-time handlers.
        static auto* manager = new BinderServiceManager();
        return *manager;
    }

    binder_exception_t add(AIBinder* binder, const char* instance) {
        if (binder == nullptr || instance == nullptr || !IsValidInstanceName(instance)) {
            return EX_ILLEGAL_ARGUMENT;
        }
        // SpAIBinder adopts a reference without taking one, so this increment gives the map its
        // own and leaves the caller's untouched. On a refusal below, added gives it back.
        AIBinder_incStrong(binder);
        ndk::SpAIBinder added(binder);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // The injected failure is used up by one registration. Calls refused above for a bad
            // argument never reach it, so it stays pending for the next valid one.
            if (pending_failure_ != EX_NONE) return std::exchange(pending_failure_, EX_NONE);
            // A republished name replaces the earlier binder, which is released below.
            std::swap(services_[instance], added);
        }
        return EX_NONE;
    }

    AIBinder* get(const char* instance) {
        if (instance == nullptr) return nullptr;
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = services_.find(instance);
        // The lock is held through the return below, as the raw pointer is kept alive only by the
        // map's reference.
        if (it == services_.end()) return nullptr;
        // What a client finds is the remote binder, as from another process on a device.
        return host::internal::RemoteBinderOf(it->second.get());
    }

    std::vector<std::string> list() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<std::string> names;
        // Names come out in the map's sorted order, not in order of registration.
        for (const auto& [name, binder] : services_) names.push_back(name);
        return names;
    }

    // A later call overwrites a failure not yet used, and EX_NONE cancels it.
    void failNext(binder_exception_t exception) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_failure_ = exception;
    }

    void reset() {
        std::map<std::string, ndk::SpAIBinder> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            dropped.swap(services_);
            pending_failure_ = EX_NONE;
        }
        // The binders are released outside the lock: their objects' destructors may call back.
    }

  private:
    std::mutex mutex_;
    std::map<std::string, ndk::SpAIBinder> services_;
    binder_exception_t pending_failure_ = EX_NONE;
};

}  // namespace

binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance) {
    return BinderServiceManager::instance().add(binder, instance);
}

AIBinder* AServiceManager_checkService(const char* instance) {
    return BinderServiceManager::instance().get(instance);
}

AIBinder* AServiceManager_getService(const char* instance) {
    return BinderServiceManager::instance().get(instance);
}

namespace host {

void FailNextBinderRegistration(binder_exception_t exception) {
    BinderServiceManager::instance().failNext(exception);
}

void ResetBinderServiceManager() {
    BinderServiceManager::instance().reset();
    // Runs after the services are released, so pool calls made by their destructors are wiped from
    // the record too.
    internal::ResetBinderThreadPool();
}

std::vector<std::string> ListBinderServices() {
    return BinderServiceManager::instance().list();
}

}  // namespace host
