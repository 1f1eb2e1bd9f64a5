// Creating and publishing the process's one control service, and its process-wide
// collaborators.
#include <AndroidPropertyManagerImpl.h>
#include <FakeCollaborators.h>
#include <FakeVeskService.h>
#include <Isolated.h>
#include <LogCapture.h>
#include <TestFiles.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>
#include <android/log.h>
#include <dlfcn.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/BinderServiceManager.h>
#include <host/BinderTransport.h>
#include <host/HidlServiceManager.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <vector>

#include "LibveskserviceProxy.h"
#include "VeskServiceProviderImpl.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using vesk_test::LogCapture;
using vesk_test::LogLine;

constexpr char kTag[] = "libveskservice_proxy";
// The name clients look the service up by; it must never change.
constexpr char kPublishedName[] =
        "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default";

LogLine Info(const std::string& message) {
    return {ANDROID_LOG_INFO, kTag, message};
}
LogLine Error(const std::string& message) {
    return {ANDROID_LOG_ERROR, kTag, message};
}

// The objects whose destructors were registered to run at exit, in registration order.
constexpr size_t kMaxNotedDestructors = 4096;
const void* g_exit_time_objects[kMaxNotedDestructors];
std::atomic<size_t> g_exit_time_count{0};

size_t ExitTimeDestructorCount() {
    return std::min(g_exit_time_count.load(), kMaxNotedDestructors);
}
const void* ExitTimeDestructorObject(size_t i) {
    return g_exit_time_objects[i];
}

TEST(ControlServiceRegistrationTest, FirstCallPublishesAndStartsTheThreadPool) {
    vesk_test::RunIsolated([] {
        LogCapture log;
        std::shared_ptr<LibveskserviceProxy> proxy = LibveskserviceProxy::CreateAndRegister();
        ASSERT_NE(proxy, nullptr);
        EXPECT_THAT(log.lines(),
                    ElementsAre(Info("About to start creating libveskservice instance."),
                                Info("Successfully registered libveskservice_proxy. Now "
                                     "creating thread pool...")));
        EXPECT_THAT(host::ListBinderServices(), ElementsAre(kPublishedName));
        EXPECT_THAT(host::BinderThreadPoolState().calls,
                    ElementsAre(host::BinderThreadPoolCall::kSetMaxThreadCount,
                                host::BinderThreadPoolCall::kStart));
        EXPECT_EQ(host::BinderThreadPoolState().max_thread_count, 1u);

        // The second call only hands out the same instance.
        log.clear();
        EXPECT_EQ(LibveskserviceProxy::CreateAndRegister(), proxy);
        EXPECT_THAT(log.lines(),
                    ElementsAre(Info("LibveskserviceProxy has already been registered.")));
        EXPECT_EQ(host::BinderThreadPoolState().start_count, 1);
        EXPECT_EQ(host::ListBinderServices().size(), 1u);
    });
}

TEST(ControlServiceRegistrationTest, RefusedPublicationKeepsTheInstanceUnpublished) {
    vesk_test::RunIsolated([] {
        host::FailNextBinderRegistration(-1);
        LogCapture log;
        EXPECT_EQ(LibveskserviceProxy::CreateAndRegister(), nullptr);
        EXPECT_THAT(log.lines(),
                    ElementsAre(Info("About to start creating libveskservice instance."),
                                LogLine{ANDROID_LOG_ERROR, kTag,
                                        "Unable to register libveskservice_proxy with error "
                                        "code: -1"}));
        log.clear();
        EXPECT_NE(LibveskserviceProxy::CreateAndRegister(), nullptr);
        EXPECT_THAT(log.lines(),
                    ElementsAre(Info("LibveskserviceProxy has already been registered.")));
        EXPECT_THAT(host::ListBinderServices(), IsEmpty());
        EXPECT_THAT(host::BinderThreadPoolState().calls, IsEmpty());
    });
}

// Runs body on a thread of its own and fails the test when it has not returned after a while, as
// a binder thread left blocked would never return; a lookup still waiting is then let go.
void ReturnsPromptly(const std::function<void()>& body) {
    std::promise<void> returned;
    std::future<void> done = returned.get_future();
    std::thread caller([&] {
        body();
        returned.set_value();
    });
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the call blocked";
        host::SetHidlServiceWaitLimit(std::chrono::milliseconds(0));
    }
    caller.join();
}

TEST(ControlServiceRegistrationTest, ProviderFindsDm0OrSaysWhyNot) {
    host::ResetHidlServiceManager();
    VeskServiceProviderImpl provider;
    android::base::Result<android::sp<IVeskService>> missing;
    ReturnsPromptly([&] { missing = provider.GetService(); });
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Could not find an instance of IVeskservice.");
    EXPECT_EQ(missing.error().code(), 0);

    android::sp<vesk_test::FakeVeskService> dm0 = new vesk_test::FakeVeskService();
    ASSERT_EQ(dm0->registerAsService("dm0"), android::OK);
    auto found = provider.GetService();
    ASSERT_TRUE(found.ok());
    ASSERT_NE(*found, nullptr);
    // What was found reaches the published servant.
    EXPECT_TRUE((*found)->sendRequestRaw(3, 4, android::hardware::hidl_vec<uint8_t>{9}).isOk());
    EXPECT_THAT(dm0->Requests(), ElementsAre(vesk_test::Request{3, 4, {9}}));
    host::ResetHidlServiceManager();
}

// "dm0" is declared, as on a device, but its registration failed: the control service finds
// no "dm0" at once, and each operation gives its own answer for that.
TEST(ControlServiceRegistrationTest, Dm0ThatFailedToRegisterIsNotWaitedFor) {
    vesk_test::RunIsolated([] {
        host::DeclareHidlInstances(IVeskService::descriptor, {"dm0"});
        host::FailNextHidlRegistration(android::UNKNOWN_ERROR);
        android::sp<vesk_test::FakeVeskService> dm0 = new vesk_test::FakeVeskService();
        ASSERT_NE(dm0->registerAsService("dm0"), android::OK);

        vesk_test::FakeClockManager clock;
        vesk_test::FakePropertyManager properties;
        VeskServiceProviderImpl provider;
        auto proxy = ::ndk::SharedRefBase::make<LibveskserviceProxy>(clock, properties, provider);
        TemporaryDir dir;
        const std::string config = vesk_test::WriteFile(dir, "logging.cfg", "a b");
        LogCapture log;
        ReturnsPromptly([&] {
            EXPECT_TRUE(proxy->startModemLogging().isOk());
            EXPECT_TRUE(proxy->stopModemLogging().isOk());
            ::ndk::ScopedAStatus applied = proxy->applyLogMask("t", "m", config);
            EXPECT_EQ(applied.getStatus(), STATUS_UNKNOWN_ERROR);
        });
        EXPECT_THAT(
                log.linesWithTag(kTag),
                ElementsAre(Info("startModemLogging"), Error("Failed to connect to VESK Service."),
                            Info("stopModemLogging"), Error("Failed to connect to VESK Service"),
                            Info("applyLogMask"), Error("Failed to connect to VESK Service")));
        EXPECT_THAT(properties.Writes(), IsEmpty());
        EXPECT_THAT(dm0->Requests(), IsEmpty());
    });
}

// A daemon that runs its binder thread pool before it registers "dm0": the control service is
// published and leaves the pool as it is (lowering a started pool's maximum would abort).
TEST(ControlServiceRegistrationTest, RunningThreadPoolIsLeftAlone) {
    vesk_test::RunIsolated([] {
        ABinderProcess_startThreadPool();
        LogCapture log;
        ASSERT_NE(LibveskserviceProxy::CreateAndRegister(), nullptr);
        EXPECT_THAT(log.lines(),
                    ElementsAre(Info("About to start creating libveskservice instance."),
                                Info("Successfully registered libveskservice_proxy. Now "
                                     "creating thread pool...")));
        EXPECT_THAT(host::ListBinderServices(), ElementsAre(kPublishedName));
        const host::BinderThreadPoolRecord pool = host::BinderThreadPoolState();
        EXPECT_THAT(pool.calls, ElementsAre(host::BinderThreadPoolCall::kStart));
        EXPECT_FALSE(pool.max_thread_count.has_value());
    });
}

// A client's call larger than the binder buffer never reaches the service.
TEST(ControlServiceRegistrationTest, OversizedClientCallFailsInTransport) {
    vesk_test::RunIsolated([] {
        ASSERT_NE(LibveskserviceProxy::CreateAndRegister(), nullptr);
        ::ndk::SpAIBinder binder(AServiceManager_checkService(kPublishedName));
        auto client =
                ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy::fromBinder(
                        binder);
        ASSERT_NE(client, nullptr);
        LogCapture log;
        const std::string huge_path = "/data/vendor/" + std::string(host::kBinderBufferSize, 'a');
        ::ndk::ScopedAStatus status = client->applyLogMask(huge_path, "m", "c");
        EXPECT_EQ(status.getExceptionCode(), EX_TRANSACTION_FAILED);
        EXPECT_EQ(status.getStatus(), STATUS_FAILED_TRANSACTION);
        EXPECT_THAT(log.lines(), IsEmpty());
        // A call that fits goes through: the configuration file is missing.
        EXPECT_EQ(client->applyLogMask("t", "m", "/nonexistent.cfg").getStatus(), STATUS_BAD_VALUE);
    });
}

// The process-wide collaborators register no exit-time destructor: at exit a binder thread may
// still be inside a start or a stop and call them. Every registration the process makes is
// noted (see __cxa_atexit below); none may be for them.
TEST(ControlServiceRegistrationTest, ProcessWideCollaboratorsAreNeverDestroyed) {
    vesk_test::RunIsolated([] {
        std::shared_ptr<LibveskserviceProxy> proxy = LibveskserviceProxy::CreateAndRegister();
        ASSERT_NE(proxy, nullptr);
        const std::vector<const void*> collaborators = {
                &proxy->clock_manager(), &proxy->property_manager(), &proxy->service_provider()};
        ASSERT_GT(ExitTimeDestructorCount(), 0u) << "registrations are not being noted";
        for (size_t i = 0; i < ExitTimeDestructorCount(); ++i) {
            EXPECT_THAT(collaborators, Not(Contains(ExitTimeDestructorObject(i))));
        }
    });
}

TEST(ControlServiceRegistrationTest, PropertyManagerWritesSystemProperties) {
    AndroidPropertyManagerImpl properties;
    errno = EDOM;
    EXPECT_TRUE(properties.SetProperty("vendor.sys.modem.logging.log_count", "42"));
    EXPECT_EQ(errno, EDOM);  // a success leaves errno alone
    EXPECT_EQ(properties.GetProperty("vendor.sys.modem.logging.log_count", ""), "42");
    EXPECT_EQ(properties.GetIntProperty("vendor.sys.modem.logging.log_count", 0), 42);
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem

// The C++ runtime registers each exit-time destructor here, object and all; noted, then passed on.
extern "C" int __cxa_atexit(void (*destructor)(void*), void* object, void* dso_handle) {
    using Register = int (*)(void (*)(void*), void*, void*);
    static const Register next = reinterpret_cast<Register>(dlsym(RTLD_NEXT, "__cxa_atexit"));
    const size_t i = quelt_modem::dovrin::g_exit_time_count.fetch_add(1);
    if (i < quelt_modem::dovrin::kMaxNotedDestructors) {
        quelt_modem::dovrin::g_exit_time_objects[i] = object;
    }
    return next(destructor, object, dso_handle);
}
