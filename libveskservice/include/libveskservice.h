/*
 * libveskservice: publishes a native daemon as named IVeskService HIDL services.
 *
 * The daemon registers a service name with its table of handlers and gets back an opaque
 * handle; raw requests that clients send to the service reach the table's rawRequestHandler on
 * a binder thread, and the daemon raises notifications to the service's client with
 * notifyCallback.
 *
 * Threads. The three entry points may be called from any thread at once, from inside a handler
 * too: the library keeps its registry safe with a lock of its own, held only to find, add or
 * remove a name, never while a handler runs or while a client is called, so a daemon needs no
 * lock of its own around them (and one that holds its own lock across an entry point, while a
 * handler of its takes the same lock, deadlocks when releaseService waits for that handler).
 * Registering one name from two threads at once gives one handle: the second call waits for the
 * first and returns its handle ("serviceName %s already existed."), or, when the first failed,
 * tries afresh. Registering "dm0" starts the logging control service at most once at a time.
 * A notification that races the release of its handle either is delivered to that service's
 * client or returns -1 as for any handle that is not registered; either way it touches nothing
 * that the release freed.
 *
 * Waiting. notifyCallback calls the client's callback synchronously and returns when the
 * callback has returned (a HIDL call waits for its answer): a client whose callback never
 * returns stalls the notifying thread for as long. releaseService waits for the service's
 * running handlers (see VESK_RawRequestHandler), never for its notifications. The logging
 * control service runs its operations one at a time under its mutex (mutex_), and a stop holds
 * it through a 5-second pause after the DMD mode command: a start, stop or mask application
 * that arrives meanwhile queues behind it, and so do those queued behind that one.
 *
 * Handles. A handle is the address of the library's record of the service, nothing more. Once
 * releaseService has taken it, it is gone: a later registration may get the same address back,
 * and the library cannot tell the two apart, so a released handle passed again reaches whichever
 * service has that address now. Keep no released handle.
 *
 * Released services. releaseService does not withdraw the publication: the service stays
 * published under its name, so clients that hold it, or look it up, still reach it. Their raw
 * requests are dropped (logged as any request is, "sendRequestRaw", and nothing more) and still
 * succeed for the client. For "dm0" this means that the logging control service, which sends
 * its requests through "dm0", keeps reporting success while the modem receives nothing, until
 * "dm0" is registered again. Register "dm0" again, rather than leaving it released, while the
 * modem should be reachable.
 *
 * Size. A request or notification that crosses to another process carries at most
 * VESK_MAX_PAYLOAD_SIZE bytes: the binder buffer of the receiving process (1 MiB less two pages,
 * 16 KiB pages assumed) less room for the rest of the transaction. Larger ones fail in transport
 * and never arrive; split them. Other transactions in flight share the same buffer, so staying
 * well below the limit keeps a busy client reachable.
 */
#ifndef LIBVESKSERVICE_H
#define LIBVESKSERVICE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The most payload bytes one request or notification between two processes may carry. */
#define VESK_MAX_PAYLOAD_SIZE (1024u * 1024u - 40u * 1024u)

/*
 * Receives one raw request: the two words and the payload exactly as the client sent them. The
 * payload belongs to the incoming transaction and is valid only during the call; a handler that
 * keeps it copies it. The library ignores the result.
 *
 * A handler runs on a binder thread and may call into the library (see "Threads" above):
 *  - notifyCallback, for any service;
 *  - registerService;
 *  - releaseService, of its own service too: the release completes before it returns (the name
 *    is free, the handle no longer counts, no new request reaches the handler), and the library
 *    frees the handle once this request has returned. Releasing another service waits until
 *    that service's running handlers have returned, so two handlers must not release each
 *    other's services;
 *  - a request to its own service (as a client of it), which reaches the handler again on the
 *    same thread.
 */
typedef int32_t (*VESK_RawRequestHandler)(int32_t a, int32_t b, const uint8_t* data, uint32_t size);

typedef struct VESK_ServiceFunctions {
    VESK_RawRequestHandler rawRequestHandler;
    /* Members after this one, if a daemon adds any, are never read. */
} VESK_ServiceFunctions;

/* What registerService returns; valid until releaseService takes it. */
typedef void* VESK_HANDLE;

/*
 * Publishes the service name (at most its first 128 characters count). Returns its handle, the
 * existing handle when the name is registered already, or NULL on failure (a NULL or empty
 * name, a NULL table, or a publication that the service manager refused, as it refuses a name
 * the device manifest does not declare). The table is read during the call only. While another
 * thread registers the same name, waits for it (see "Threads"). Registering "dm0" also starts
 * the logging control service.
 */
VESK_HANDLE registerService(const char* name, const VESK_ServiceFunctions* functions);

/*
 * Forgets the service behind handle and frees the handle; once it returns, no handler of the
 * service runs any more (unless called from that handler, see VESK_RawRequestHandler). The
 * service stays published and drops its requests (see "Released services" above).
 */
void releaseService(VESK_HANDLE handle);

/*
 * Passes a notification to the service's client callback without copying data, which must stay
 * valid until the call returns, and returns when the callback has returned (see "Waiting").
 * Returns:
 *  - 0 for a NULL handle, with nothing logged;
 *  - -1 for a handle that is not registered (released, or never returned by registerService),
 *    which is not read;
 *  - 0 when no client callback is installed, whatever data and size are;
 *  - -1 when a callback is installed and data is NULL or size is 0 ("invalid data");
 *  - 0 when the callback received it;
 *  - 0 when the client is gone: its callback is forgotten, and notifications return 0 without
 *    going anywhere until a client installs a callback again;
 *  - -1 when the client is alive but the notification did not reach it (more than
 *    VESK_MAX_PAYLOAD_SIZE bytes, or another transport failure): the callback stays installed.
 */
int32_t notifyCallback(VESK_HANDLE handle, int32_t a, int32_t b, const void* data, uint32_t size);

#ifdef __cplusplus
}
#endif

#endif /* LIBVESKSERVICE_H */
