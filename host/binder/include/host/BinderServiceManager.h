// Host-only controls of the in-process binder service manager and thread pool, for tests and
// tools. Product code never includes this header.
#pragma once

#include <android/binder_status.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace host {

// Makes the next valid addService return exception (non-zero) without publishing, once.
void FailNextBinderRegistration(binder_exception_t exception);

// Drops every published binder, any pending failure and the thread-pool record: the pool is
// unstarted again, with its default maximum.
void ResetBinderServiceManager();

// The published instance names, in name order.
std::vector<std::string> ListBinderServices();

enum class BinderThreadPoolCall { kSetMaxThreadCount, kStart };

// What the process asked of its binder thread pool since the last reset.
struct BinderThreadPoolRecord {
    std::optional<uint32_t> max_thread_count;  // the latest value set, if any
    bool started = false;
    int start_count = 0;
    std::vector<BinderThreadPoolCall> calls;  // in call order
};
BinderThreadPoolRecord BinderThreadPoolState();

// Whether this stand-in is a platform whose libbinder_ndk answers
// ABinderProcess_isThreadPoolStarted (Android 14 and later). The stand-in of an older platform
// (libbinder_ndk_host.so built with HOST_BINDER_WITHOUT_POOL_QUERY, in a folder of its own) has
// the same file name and replaces the usual one when preloaded.
bool BinderPlatformHasThreadPoolQuery();

}  // namespace host
