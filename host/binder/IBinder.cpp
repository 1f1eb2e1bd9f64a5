#include <android/binder_ibinder.h>

#include <cstdlib>

#include "BinderObjects.h"

namespace {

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
    // Classes live for the whole process, as binders may outlive whoever defined them.
    return new AIBinder_Class{interfaceDescriptor, onCreate, onDestroy};
}

const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz) {
    return clazz != nullptr ? clazz->descriptor.c_str() : nullptr;
}

AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args) {
    if (clazz == nullptr) return nullptr;
    auto* binder = new AIBinder(clazz);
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
        void* userData = binder->userData;
        binder->userData = nullptr;
        binder->clazz->onDestroy(userData);
        DecWeak(binder);
    }
}

int32_t AIBinder_debugGetRefCount(AIBinder* binder) {
    return binder != nullptr ? binder->strong.load(std::memory_order_relaxed) : -1;
}

bool AIBinder_isRemote(const AIBinder* /*binder*/) {
    return false;
}

bool AIBinder_isAlive(const AIBinder* binder) {
    // A local binder lives as long as the caller's strong reference does.
    return binder != nullptr;
}

bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz) {
    return binder != nullptr && clazz != nullptr && binder->clazz == clazz;
}

const AIBinder_Class* AIBinder_getClass(AIBinder* binder) {
    return binder != nullptr ? binder->clazz : nullptr;
}

void* AIBinder_getUserData(AIBinder* binder) {
    return binder != nullptr ? binder->userData : nullptr;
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
