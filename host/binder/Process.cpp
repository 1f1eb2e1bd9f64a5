#include <android/binder_process.h>
#include <host/BinderServiceManager.h>

#include <mutex>

#include "BinderProcessState.h"

namespace {

std::mutex gMutex;
host::BinderThreadPoolRecord gRecord;  // guarded by gMutex

}  // namespace

bool ABinderProcess_setThreadPoolMaxThreadCount(uint32_t numThreads) {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecord.max_thread_count = numThreads;
    gRecord.calls.push_back(host::BinderThreadPoolCall::kSetMaxThreadCount);
    return true;
}

void ABinderProcess_startThreadPool() {
    std::lock_guard<std::mutex> lock(gMutex);
    ++gRecord.start_count;
    gRecord.calls.push_back(host::BinderThreadPoolCall::kStart);
}

namespace host {

BinderThreadPoolRecord BinderThreadPoolState() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gRecord;
}

namespace internal {

void ResetBinderThreadPool() {
    std::lock_guard<std::mutex> lock(gMutex);
    gRecord = BinderThreadPoolRecord();
}

}  // namespace internal
}  // namespace host
