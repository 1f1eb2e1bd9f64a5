// Host stand-in for the NDK binder: binder objects and their weak references. Binder objects
// here are local to the process; there is no parceling and no remote side.
#pragma once

#include <android/binder_status.h>
#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// What kind of binder object a class makes: its interface descriptor and how its user data is
// created from the AIBinder_new argument and destroyed with the last strong reference.
typedef struct AIBinder_Class AIBinder_Class;
typedef void* (*AIBinder_Class_onCreate)(void* args);
typedef void (*AIBinder_Class_onDestroy)(void* userData);

// Defines a class; classes live for the whole process. Null when a part is missing.
AIBinder_Class* AIBinder_Class_define(const char* interfaceDescriptor,
                                      AIBinder_Class_onCreate onCreate,
                                      AIBinder_Class_onDestroy onDestroy);
const char* AIBinder_Class_getDescriptor(const AIBinder_Class* clazz);

// A reference-counted binder object. AIBinder_new returns it with one strong reference, owned
// by the caller; the last AIBinder_decStrong destroys its user data.
typedef struct AIBinder AIBinder;
AIBinder* AIBinder_new(const AIBinder_Class* clazz, void* args);

void AIBinder_incStrong(AIBinder* binder);
void AIBinder_decStrong(AIBinder* binder);
// The number of strong references, or -1 for a null binder. For tests and diagnostics only.
int32_t AIBinder_debugGetRefCount(AIBinder* binder);

bool AIBinder_isRemote(const AIBinder* binder);
bool AIBinder_isAlive(const AIBinder* binder);

// True when the binder is of class clazz (a local binder's class is fixed at creation).
bool AIBinder_associateClass(AIBinder* binder, const AIBinder_Class* clazz);
const AIBinder_Class* AIBinder_getClass(AIBinder* binder);
void* AIBinder_getUserData(AIBinder* binder);

// A weak reference: keeps the binder's memory but not the object. Promoting yields a new
// strong reference (owned by the caller) while the binder still has one, else null.
typedef struct AIBinder_Weak AIBinder_Weak;
AIBinder_Weak* AIBinder_Weak_new(AIBinder* binder);
void AIBinder_Weak_delete(AIBinder_Weak* weakBinder);
AIBinder* AIBinder_Weak_promote(AIBinder_Weak* weakBinder);

#ifdef __cplusplus
}  // extern "C"
#endif
