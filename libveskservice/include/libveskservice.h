/*
 * libveskservice: publishes a native daemon as named IVeskService HIDL services.
 *
 * The daemon registers a service name with its table of handlers and gets back an opaque
 * handle; raw requests that clients send to the service reach the table's rawRequestHandler on
 * a binder thread, and the daemon raises notifications to the service's client with
 * notifyCallback. The entry points are not synchronised with each other: call them from one
 * thread at a time.
 */
#ifndef LIBVESKSERVICE_H
#define LIBVESKSERVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Receives one raw request: the two words and the payload exactly as the client sent them. The
 * payload belongs to the incoming transaction and is valid only during the call; a handler that
 * keeps it copies it. The library ignores the result.
 */
typedef int32_t (*VESK_RawRequestHandler)(int32_t a, int32_t b, const uint8_t* data,
                                          uint32_t size);

typedef struct VESK_ServiceFunctions {
    VESK_RawRequestHandler rawRequestHandler;
    /* Members after this one, if a daemon adds any, are never read. */
} VESK_ServiceFunctions;

/* What registerService returns; valid until releaseService takes it. */
typedef void* VESK_HANDLE;

/*
 * Publishes the service name (at most its first 128 characters count). Returns its handle, the
 * existing handle when the name is registered already, or NULL on failure. The table is read
 * during the call only. Registering "dm0" also starts the logging control service.
 */
VESK_HANDLE registerService(const char* name, const VESK_ServiceFunctions* functions);

/* Forgets the service behind handle and frees the handle. */
void releaseService(VESK_HANDLE handle);

/*
 * Passes a notification to the service's client callback without copying data, which must stay
 * valid until the call returns. Returns 0 when it was delivered or there was no callback to
 * deliver to, -1 when data is NULL, size is 0 or the handle is not registered.
 */
int32_t notifyCallback(VESK_HANDLE handle, int32_t a, int32_t b, const void* data, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* LIBVESKSERVICE_H */
