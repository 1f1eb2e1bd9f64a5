// Inside of the host binder objects, shared by the stand-in's own sources only.
#pragma once

#include <android/binder_ibinder.h>

#include <atomic>
#include <string>

namespace host {
namespace internal {

// The remote binder of a published local one (a new strong reference, owned by the caller): the
// one cached while it lives, else a new one. A remote binder is returned as it is.
AIBinder* RemoteBinderOf(AIBinder* binder);

}  // namespace internal
}  // namespace host

struct AIBinder_Class {
    std::string descriptor;
    AIBinder_Class_onCreate onCreate;
    AIBinder_Class_onDestroy onDestroy;
};

// Two counts, as in a reference-counted object with weak references: the strong count decides
// the object's life (its user data), the weak count the memory's. All strong references
// together hold one weak reference, so weak promotion never touches freed memory.
//
// A binder looked up through the service manager is a remote one: it stands for the published
// local binder (holding a strong reference to it), as a client in another process would see it,
// and has no user data of its own. Each local binder caches its remote one weakly, so that
// lookups made while one is held yield the same binder.
struct AIBinder {
    AIBinder(const AIBinder_Class* binderClass, AIBinder* localBinder)
        : clazz(binderClass), local(localBinder) {}

    const AIBinder_Class* const clazz;
    void* userData = nullptr;
    std::atomic<int32_t> strong{1};
    std::atomic<int32_t> weak{1};
    AIBinder* const local;            // what a remote binder stands for; null on a local one
    AIBinder_Weak* remote = nullptr;  // a local binder's cached remote one; under the twin lock
};

struct AIBinder_Weak {
    AIBinder* binder;
};
