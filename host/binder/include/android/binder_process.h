// Host stand-in for the NDK binder: the process's binder thread pool. Calls arrive directly on
// the caller's thread here, so no thread is started; the calls are recorded for tests. As on a
// device, the pool allows 15 threads until told otherwise, and lowering the maximum once the
// pool has started aborts the process ("Binder threadpool cannot be shrunk after starting").
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
// Starting a started pool does nothing more.
void ABinderProcess_startThreadPool(void);
// Whether the pool has been started. Android 14 added it; the stand-in built with
// HOST_BINDER_WITHOUT_POOL_QUERY is an older platform, whose header and library lack it.
#ifndef HOST_BINDER_WITHOUT_POOL_QUERY
bool ABinderProcess_isThreadPoolStarted(void);
#endif

#ifdef __cplusplus
}  // extern "C"
#endif
