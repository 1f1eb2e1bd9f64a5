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
// Whether the pool has been started.
bool ABinderProcess_isThreadPoolStarted(void);

#ifdef __cplusplus
}  // extern "C"
#endif
