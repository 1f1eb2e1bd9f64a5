// Creating and publishing the process's one control service, and its process-wide
// collaborators.
#include <AndroidPropertyManagerImpl.h>
#include <FakeVeskService.h>
#include <Isolated.h>
#include <LogCapture.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/BinderServiceManager.h>
#include <host/HidlServiceManager.h>

#include "LibveskserviceProxy.h"
#include "VeskServiceProviderImpl.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vesk_test::LogCapture;
using vesk_test::LogLine;

constexpr char kTag[] = "libveskservice_proxy";

LogLine Info(const std::string& message) {
    return {ANDROID_LOG_INFO, kTag, message};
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
        EXPECT_THAT(host::ListBinderServices(),
                    ElementsAre(LibveskserviceProxy::kLibveskserviceProxyDescriptor));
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

TEST(ControlServiceRegistrationTest, ProviderFindsDm0OrSaysWhyNot) {
    host::ResetHidlServiceManager();
    VeskServiceProviderImpl provider;
    auto missing = provider.GetService();
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message(), "Could not find an instance of IVeskservice.");
    EXPECT_EQ(missing.error().code(), 0);

    android::sp<vesk_test::FakeVeskService> dm0 = new vesk_test::FakeVeskService();
    ASSERT_EQ(dm0->registerAsService("dm0"), android::OK);
    auto found = provider.GetService();
    ASSERT_TRUE(found.ok());
    EXPECT_EQ(*found, dm0);
    host::ResetHidlServiceManager();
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
