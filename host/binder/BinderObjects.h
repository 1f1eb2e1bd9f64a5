// Inside of the host binder objects, shared by the stand-in's own sources only.
#pragma once

#include <android/binder_ibinder.h>

#include <atomic>
#include <string>

struct AIBinder_Class {
    std::string descriptor;
    AIBinder_Class_onCreate onCreate;
    AIBinder_Class_onDestroy onDestroy;
};

// Two counts, as in a reference-counted object with weak references: the strong count decides
// the object's life (its user data), the weak count the memory's. All strong references
// together hold one weak reference, so weak promotion never touches freed memory.
struct AIBinder {
    explicit AIBinder(const AIBinder_Class* binderClass) : clazz(binderClass) {}

    const AIBinder_Class* const clazz;
    void* userData = nullptr;
    std::atomic<int32_t> strong{1};
    std::atomic<int32_t> weak{1};
};

struct AIBinder_Weak {
    AIBinder* binder;
};
