#include <android/binder_process.h>
#include <host/BinderServiceManager.h>

#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "BinderProcessState.h"

namespace {

// A process's pool allows this many threads until told otherwise.
constexpr uint32_t kDefaultMaxThreadCount = 15;

std::mutex gMutex;
host::BinderThreadPoolRecord gRecord;               // guarded by gMutex
uint32_t gMaxThreadCount = kDefaultMaxThreadCount;  // guarded by gMutex

}  // namespace

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Threads of a started pool may already be running: the platform refuses to shrink it and
    // takes the process down.
    if (gRecord.started && numThreads < gMaxThreadCount) {
        std::fprintf(stderr, "Binder threadpool cannot be shrunk after starting\n");
        std::fflush(stderr);
        std::abort();
    }
    gMaxThreadCount = numThreads;
    gRecord.max_thread_count = numThreads;
    gRecord.calls.push_back(host::BinderThreadPoolCall::kSetMaxThreadCount);
    return true;
}

void ABinderProcess_startThreadPool() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecord.started = true;
    ++gRecord.start_count;
    gRecord.calls.push_back(host::BinderThreadPoolCall::kStart);
}

#ifndef HOST_BINDER_WITHOUT_POOL_QUERY
bool ABinderProcess_isThreadPoolStarted() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gRecord.started;
}
#endif

namespace host {

bool BinderPlatformHasThreadPoolQuery() {
#ifdef HOST_BINDER_WITHOUT_POOL_QUERY
    return false;
#else
    return true;
#endif
}

BinderThreadPoolRecord BinderThreadPoolState() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gRecord;
}

namespace internal {

void ResetBinderThreadPool() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecord = BinderThreadPoolRecord();
    gMaxThreadCount = kDefaultMaxThreadCount;
}

}  // namespace internal
}  // namespace host
