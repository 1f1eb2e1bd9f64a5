#include <android/binder_ibinder.h>
#include <host/BinderTransport.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "BinderObjects.h"

namespace {

// Guards every local binder's cached remote binder.
std::mutex& TwinMutex() {
    static std::mutex& mutex = *new std::mutex();
    return mutex;
}

void DecWeak(AIBinder* binder) {
    if (binder->weak.fetch_sub(1, std::memory_order_acq_rel) == 1) delete binder;
}

}  // namespace

AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor,
                                      AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy) {
    if (interfaceDescriptor == nullptr || onCreate == nullptr || onDestroy == nullptr) {
        return nullptr;
    }
    // Classes live for the whole process, as binders may outlive whoever defined them; the
    // process keeps them all, so a caller may drop its pointer.
    static std::mutex& mutex = *new std::mutex();
    static std::vector<std::unique_ptr<AIBinder_Class>>& classes =
            *new std::vector<std::unique_ptr<AIBinder_Class>>();
    std::lock_guard<std::mutex> lock(mutex);
    classes.push_back(std::make_unique<AIBinder_Class>(
            AIBinder_Class{interfaceDescriptor, onCreate, onDestroy}));
    return classes.back().get();
}

const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz) {
    return clazz != nullptr ? clazz->descriptor.c_str() : nullptr;
}

AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
    if (clazz == nullptr) return nullptr;
    auto* binder = new AIBinder(clazz, nullptr);
    binder->userData = clazz->onCreate(args);
    return binder;
}

void AIBinder_incStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    // Reviving a dead binder would run its user data twice through onDestroy: a caller bug.
    if (binder->strong.fetch_add(1, std::memory_order_relaxed) <= 0) std::abort();
}

void AIBinder_decStrong(AIBinder* binder) {
    if (binder == nullptr) return;
    const int32_t before = binder->strong.fetch_sub(1, std::memory_order_acq_rel);
    if (before <= 0) std::abort();  // more releases than references
    if (before == 1) {
        if (binder->local != nullptr) {
            // A remote binder only stands for its local one.
            AIBinder_decStrong(binder->local);
        } else {
            void* userData = binder->userData;
            binder->userData = nullptr;
            binder->clazz->onDestroy(userData);
            AIBinder_Weak* remote = nullptr;
            {
                std::lock_guard<std::mutex> lock(TwinMutex());
                std::swap(remote, binder->remote);
            }
            AIBinder_Weak_delete(remote);
        }
        DecWeak(binder);
    }
}

int32_t AIBinder_debugGetRefCount(AIBinder* binder) {
    return binder != nullptr ? binder->strong.load(std::memory_order_relaxed) : -1;
}

bool AIBinder_isRemote(const AIBinder* binder) {
    return binder != nullptr && binder->local != nullptr;
}

bool AIBinder_isAlive(const AIBinder* binder) {
    // A binder lives as long as the caller's strong reference does, and a remote one holds its
    // local one: no process of its own can die here.
    return binder != nullptr;
}

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
    return binder != nullptr && clazz != nullptr && binder->clazz == clazz;
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) {
    return binder != nullptr ? binder->clazz : nullptr;
}

void* AIBinder_getUserData(AIBinder* binder) {
    return binder != nullptr ? binder->userData : nullptr;  // a remote binder has none
}

AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    binder->weak.fetch_add(1, std::memory_order_relaxed);
    return new AIBinder_Weak{binder};
}

void AIBinder_Weak_delete(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return;
    DecWeak(weakBinder->binder);
    delete weakBinder;
}

AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder) {
    if (weakBinder == nullptr) return nullptr;
    AIBinder* binder = weakBinder->binder;
    int32_t count = binder->strong.load(std::memory_order_relaxed);
    // Only a binder that still has a strong reference may gain one.
    while (count > 0) {
        if (binder->strong.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel,
                                                 std::memory_order_relaxed)) {
            return binder;
        }
    }
    return nullptr;
}

namespace host {
namespace internal {

AIBinder* RemoteBinderOf(AIBinder* binder) {
    if (binder == nullptr) return nullptr;
    if (binder->local != nullptr) {
        AIBinder_incStrong(binder);
        return binder;
    }
    std::lock_guard<std::mutex> lock(TwinMutex());
    if (binder->remote != nullptr) {
        AIBinder* cached = AIBinder_Weak_promote(binder->remote);
        if (cached != nullptr) return cached;
        AIBinder_Weak_delete(binder->remote);
        binder->remote = nullptr;
    }
    AIBinder_incStrong(binder);
    auto* remote = new AIBinder(binder->clazz, binder);
    binder->remote = AIBinder_Weak_new(remote);
    return remote;
}

}  // namespace internal
}  // namespace host

namespace host {

binder_status_t Transact(AIBinder* binder, size_t dataSize,
                         const std::function<binder_status_t(AIBinder* local)>& deliver) {
    if (binder == nullptr || binder->local == nullptr) return STATUS_INVALID_OPERATION;
    if (dataSize > kBinderBufferSize) return STATUS_FAILED_TRANSACTION;
    // The remote binder's strong reference keeps its local one alive for the call.
    return deliver(binder->local);
}

}  // namespace host
