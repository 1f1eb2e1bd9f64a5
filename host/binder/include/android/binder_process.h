// Host stand-in for the NDK binder: the process's binder thread pool. Calls arrive directly on
// the caller's thread here, so no thread is started; the calls are recorded for tests.
#pragma once

#include <stdbool.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads);
void ABinderProcess_startThreadPool(void);

#ifdef __cplusplus
}  // extern "C"
#endif
