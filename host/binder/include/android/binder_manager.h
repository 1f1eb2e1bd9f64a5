// Host stand-in for the NDK binder: the process's service manager, holding published binders
// by instance name. It lives in this process only.
#pragma once

#include <android/binder_ibinder.h>
#include <android/binder_status.h>

#ifdef __cplusplus
extern "C" {
#endif

// Publishes binder under instance; the manager keeps a strong reference to it. Returns EX_NONE,
// EX_ILLEGAL_ARGUMENT for a null binder or an instance name the platform refuses (empty, longer
// than 127 characters, or with characters other than letters, digits and "_-./"), or the code
// the manager refused with.
binder_exception_t AServiceManager_addService(AIBinder* binder, const char* instance);

// A new strong reference to the binder published under instance (owned by the caller), or
// null. In this process nothing can appear while waiting, so getService does not wait.
// What a lookup yields is a remote binder standing for the published one, as a client in
// another process gets on a device: calls through it are transactions, limited to the binder
// buffer (host/BinderTransport.h). Lookups made while one such binder lives yield that binder.
AIBinder* AServiceManager_checkService(const char* instance);
AIBinder* AServiceManager_getService(const char* instance);

#ifdef __cplusplus
}  // extern "C"
#endif
