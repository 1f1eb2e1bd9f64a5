// What the control service's start-up does to the process's binder thread pool, on a platform whose
// libbinder_ndk tells whether the pool runs (Android 14 and later) and on one whose cannot (12L,
// 13). CTest runs the suite twice: as built, and with the older platform's stand-in preloaded in
// place of the usual one, as a vendor image built once meets either platform.
#include <Isolated.h>
#include <android/binder_process.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/BinderServiceManager.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <vector>

#include "LibveskserviceProxy.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using Call = host::BinderThreadPoolCall;
using ::testing::ElementsAreArray;

// Whether this run preloads the stand-in of a platform without the query; checked against what
// the stand-in in the process says, so that a run that meant to preload it and did not fails.
bool OlderPlatformPreloaded() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload != nullptr && std::strstr(preload, "without_pool_query") != nullptr;
}

// What the pool saw, from the daemon's calls to the end of the control service's start-up.
struct PoolOutcome {
    std::vector<Call> calls;
    std::optional<uint32_t> max_thread_count;
};

struct Case {
    const char* name;
    std::function<void()> daemon;  // what the daemon did to the pool before registering "dm0"
    PoolOutcome with_query;
    PoolOutcome without_query;
};

TEST(ThreadPoolStartTest, StartsAPoolAndNeverLowersARunningOne) {
    ASSERT_EQ(host::BinderPlatformHasThreadPoolQuery(), !OlderPlatformPreloaded());
    const Case cases[] = {
            // Where the platform cannot tell, a pool the daemon never started may already be
            // running for all the library knows: it is started with the default maximum.
            {"pool not started",
             [] {},
             {{Call::kSetMaxThreadCount, Call::kStart}, 1},
             {{Call::kStart}, std::nullopt}},
            {"pool started by the daemon",
             [] { ABinderProcess_startThreadPool(); },
             {{Call::kStart}, std::nullopt},
             {{Call::kStart, Call::kStart}, std::nullopt}},
            {"pool started with a maximum of its own",
             [] {
                 ABinderProcess_setThreadPoolMaxThreadCount(4);
                 ABinderProcess_startThreadPool();
             },
             {{Call::kSetMaxThreadCount, Call::kStart}, 4},
             {{Call::kSetMaxThreadCount, Call::kStart, Call::kStart}, 4}},
            {"maximum set, pool not started",
             [] { ABinderProcess_setThreadPoolMaxThreadCount(8); },
             {{Call::kSetMaxThreadCount, Call::kSetMaxThreadCount, Call::kStart}, 1},
             {{Call::kSetMaxThreadCount, Call::kStart}, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A lowered maximum would abort the child, and fail the case.
        vesk_test::RunIsolated([&c] {
            c.daemon();
            ASSERT_NE(LibveskserviceProxy::CreateAndRegister(), nullptr);
            const host::BinderThreadPoolRecord pool = host::BinderThreadPoolState();
            const PoolOutcome& expected =
                    host::BinderPlatformHasThreadPoolQuery() ? c.with_query : c.without_query;
            EXPECT_TRUE(pool.started);
            EXPECT_THAT(pool.calls, ElementsAreArray(expected.calls));
            EXPECT_EQ(pool.max_thread_count, expected.max_thread_count);
        });
    }
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem
