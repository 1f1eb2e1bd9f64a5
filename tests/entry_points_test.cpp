// The exported entry points through the built library: registry, "dm0" hook, release, notify,
// and the control service they start.
#include <FakeVeskService.h>
#include <Hex.h>
#include <Isolated.h>
#include <LiblogTap.h>
#include <LogCapture.h>
#include <TestFiles.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android/binder_manager.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <host/BinderServiceManager.h>
#include <host/HidlServiceManager.h>
#include <host/VeskServiceClients.h>
#include <libveskservice.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;
using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::Not;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;
using vesk_test::Hex;
using vesk_test::LogCapture;
using vesk_test::Request;

constexpr char kProxyName[] = "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default";
constexpr char kStartHook[] = "About to start registering LibvsekserviceProxy";
constexpr char kHookDone[] = "Libveskservice proxy has already been registered.";

const VESK_ServiceFunctions kTable = {vesk_test::RecordDaemonRequest};

// The bridge's own lines, in order.
std::vector<std::string> BridgeLines(const LogCapture& log) {
    std::vector<std::string> lines;
    for (const auto& line : log.linesWithTag("libveskservice")) lines.push_back(line.message);
    return lines;
}

std::string Format(const char* format, const void* pointer) {
    char text[128];
    snprintf(text, sizeof(text), format, pointer);
    return text;
}

class RecordingCallback : public IVeskServiceCallback {
  public:
    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        calls.push_back({a, b, std::vector<uint8_t>(data.begin(), data.end())});
        return Void();
    }
    std::vector<Request> calls;  // a notification, in the shape of a request
};

TEST(EntryPointsTest, FirstDm0RegistrationStartsTheControlService) {
    vesk_test::RunIsolated([] {
        LogCapture log;
        VESK_HANDLE handle = registerService("dm0", &kTable);
        EXPECT_NE(handle, nullptr);
        EXPECT_THAT(BridgeLines(log),
                    ElementsAre("registerService", "[dm0]setServiceFunction", "[dm0]registerService",
                                Format("registerService as \"dm0\", VESK_ServiceFunctions=0x%p",
                                       &kTable),
                                kStartHook));
        EXPECT_THAT(host::ListBinderServices(), ElementsAre(kProxyName));
        const host::BinderThreadPoolRecord pool = host::BinderThreadPoolState();
        EXPECT_EQ(pool.max_thread_count, 1u);
        EXPECT_EQ(pool.start_count, 1);
        EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre("dm0"));
    });
}

TEST(EntryPointsTest, RegisteringAgainReturnsTheSameHandleAndSkipsTheHook) {
    vesk_test::RunIsolated([] {
        VESK_HANDLE first = registerService("dm0", &kTable);
        LogCapture log;
        const VESK_ServiceFunctions other = {nullptr};
        EXPECT_EQ(registerService("dm0", &other), first);
        EXPECT_THAT(BridgeLines(log),
                    ElementsAre("registerService", "serviceName dm0 already existed."));
        // The handle kept the handler it was made with.
        EXPECT_TRUE(IVeskService::getService("dm0")->sendRequestRaw(5, 6, {1}).isOk());
        EXPECT_EQ(vesk_test::DaemonRequests::Get().Take().size(), 1u);
    });
}

TEST(EntryPointsTest, RefusedArgumentsGiveNull) {
    vesk_test::RunIsolated([] {
        struct Case {
            const char* name;
            const VESK_ServiceFunctions* table;
            const char* message;
        };
        for (const Case& c :
             {Case{nullptr, &kTable, "invalid service name"},
              Case{"", &kTable, "invalid service name"},
              Case{"dm0", nullptr, "invalid param. VESK_ServiceFunctions is NULL."}}) {
            LogCapture log;
            EXPECT_EQ(registerService(c.name, c.table), nullptr);
            EXPECT_THAT(BridgeLines(log), ElementsAre("registerService", c.message));
        }
        EXPECT_THAT(host::ListBinderServices(), IsEmpty());
    });
}

TEST(EntryPointsTest, RefusedPublicationOfDm0StillRunsTheHook) {
    vesk_test::RunIsolated([] {
        host::FailNextHidlRegistration(-1);
        LogCapture log;
        EXPECT_EQ(registerService("dm0", &kTable), nullptr);
        EXPECT_THAT(BridgeLines(log),
                    ElementsAre("registerService", "[dm0]setServiceFunction", "[dm0]registerService",
                                "failed to registerService as \"dm0\"", kStartHook));
        EXPECT_THAT(host::ListBinderServices(), ElementsAre(kProxyName));
        // No entry was left: the next attempt starts afresh, and finds the control service set.
        log.clear();
        EXPECT_NE(registerService("dm0", &kTable), nullptr);
        EXPECT_THAT(BridgeLines(log), Contains(kHookDone));
    });
}

TEST(EntryPointsTest, OnlyTheExactNameDm0RunsTheHook) {
    vesk_test::RunIsolated([] {
        for (const char* name : {"DM0", "dm0x", "dm", "xdm0"}) {
            LogCapture log;
            EXPECT_NE(registerService(name, &kTable), nullptr) << name;
            EXPECT_THAT(BridgeLines(log), Not(Contains(kStartHook))) << name;
        }
        EXPECT_THAT(host::ListBinderServices(), IsEmpty());
    });
}

TEST(EntryPointsTest, EveryReleaseDropsTheControlServiceReference) {
    vesk_test::RunIsolated([] {
        // A refused "dm0" runs the hook and keeps the reference without a registry entry.
        host::FailNextHidlRegistration(-1);
        ASSERT_EQ(registerService("dm0", &kTable), nullptr);
        VESK_HANDLE other = registerService("other", &kTable);

        host::FailNextHidlRegistration(-1);
        LogCapture log;
        EXPECT_EQ(registerService("dm0", &kTable), nullptr);
        EXPECT_THAT(BridgeLines(log), Contains(kHookDone));

        struct Case {
            const char* what;
            VESK_HANDLE handle;
            std::vector<std::string> lines;
        };
        const Case cases[] = {
                {"null handle", nullptr, {"releaseService", "invalid HANDLE"}},
                {"another service",
                 other,
                 {"releaseService", Format("HANDLE=0x%p serviceName=other", other)}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            log.clear();
            releaseService(c.handle);
            EXPECT_THAT(BridgeLines(log), ::testing::ElementsAreArray(c.lines));
            host::FailNextHidlRegistration(-1);
            log.clear();
            EXPECT_EQ(registerService("dm0", &kTable), nullptr);
            EXPECT_THAT(BridgeLines(log), Contains(kStartHook));  // the reference was empty
        }
    });
}

TEST(EntryPointsTest, NamesAgreeingIn128CharactersAreOneService) {
    vesk_test::RunIsolated([] {
        const std::string base(128, 'a');
        VESK_HANDLE first = registerService((base + "first").c_str(), &kTable);
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(registerService((base + "second").c_str(), &kTable), first);
        EXPECT_EQ(registerService(base.c_str(), &kTable), first);
        EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre(base));
    });
}

TEST(EntryPointsTest, NotifyReachesTheCallbackOfARegisteredHandle) {
    vesk_test::RunIsolated([] {
        VESK_HANDLE handle = registerService("radio", &kTable);
        const uint8_t payload[] = {0xCA, 0xFE};
        LogCapture log;
        EXPECT_EQ(notifyCallback(nullptr, 1, 2, payload, 2), 0);
        EXPECT_EQ(notifyCallback(handle, 1, 2, payload, 2), 0);  // no callback yet
        EXPECT_THAT(BridgeLines(log), IsEmpty());

        sp<RecordingCallback> callback = new RecordingCallback();
        ASSERT_TRUE(IVeskService::getService("radio")->setCallback(callback).isOk());
        EXPECT_EQ(notifyCallback(handle, 1, 2, payload, 0), -1);
        EXPECT_EQ(notifyCallback(handle, 7, -8, payload, 2), 0);
        ASSERT_EQ(callback->calls.size(), 1u);
        EXPECT_EQ(callback->calls[0].a, 7);
        EXPECT_EQ(callback->calls[0].b, -8);
        EXPECT_EQ(callback->calls[0].bytes, std::vector<uint8_t>({0xCA, 0xFE}));
    });
}

TEST(EntryPointsTest, AReleasedHandleIsNeitherReadNorFreedAgain) {
    vesk_test::RunIsolated([] {
        VESK_HANDLE handle = registerService("radio", &kTable);
        releaseService(handle);
        const uint8_t payload[] = {1};
        const std::string unknown = Format("unregistered service instance, HANDLE=0x%p", handle);
        LogCapture log;
        EXPECT_EQ(notifyCallback(handle, 0, 0, payload, 1), -1);
        releaseService(handle);
        EXPECT_THAT(BridgeLines(log), ElementsAre(unknown, "releaseService", unknown));

        // The servant stays published; its requests are dropped.
        sp<IVeskService> servant = IVeskService::getService("radio");
        ASSERT_NE(servant, nullptr);
        EXPECT_TRUE(servant->sendRequestRaw(0, 1, {1, 2}).isOk());
        EXPECT_THAT(vesk_test::DaemonRequests::Get().Take(), IsEmpty());
        // The name can be registered afresh.
        EXPECT_NE(registerService("radio", &kTable), nullptr);
    });
}

// The daemon releases a service from inside that service's own request handler: the release
// completes at once (the name is free, the handle no longer counts), the request returns, and
// the handle is freed after it. Later requests to the servant, still published, are dropped.
VESK_HANDLE g_releasedInHandler = nullptr;
int32_t g_notifyAfterRelease = 0;
VESK_HANDLE g_registeredInHandler = nullptr;

int32_t SelfReleasingModem(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    vesk_test::RecordDaemonRequest(a, b, data, size);
    releaseService(g_releasedInHandler);
    const uint8_t payload[] = {1};
    g_notifyAfterRelease = notifyCallback(g_releasedInHandler, 0, 0, payload, 1);
    g_registeredInHandler = registerService("radio", &kTable);
    return 0;
}

TEST(EntryPointsTest, AHandlerMayReleaseItsOwnService) {
    vesk_test::RunIsolated([] {
        const VESK_ServiceFunctions table = {SelfReleasingModem};
        g_releasedInHandler = registerService("radio", &table);
        ASSERT_NE(g_releasedInHandler, nullptr);
        sp<IVeskService> oldClient = IVeskService::getService("radio");
        LogCapture log;
        EXPECT_TRUE(oldClient->sendRequestRaw(1, 2, {3}).isOk());

        EXPECT_EQ(g_notifyAfterRelease, -1);
        ASSERT_NE(g_registeredInHandler, nullptr);
        const std::vector<std::string> lines = BridgeLines(log);
        EXPECT_THAT(lines, Contains(Format("HANDLE=0x%p serviceName=radio", g_releasedInHandler)));
        EXPECT_THAT(lines, Contains(Format("unregistered service instance, HANDLE=0x%p",
                                           g_releasedInHandler)));

        // The old servant drops what it gets, logging the request and nothing more; the new
        // registration serves the name.
        EXPECT_TRUE(oldClient->sendRequestRaw(4, 5, {6}).isOk());
        const std::vector<std::string> after = BridgeLines(log);
        EXPECT_EQ(std::vector<std::string>(after.begin() + lines.size(), after.end()),
                  std::vector<std::string>({"sendRequestRaw"}));
        EXPECT_TRUE(IVeskService::getService("radio")->sendRequestRaw(7, 8, {9}).isOk());
        const std::vector<Request> received = vesk_test::DaemonRequests::Get().Take();
        ASSERT_EQ(received.size(), 2u);
        EXPECT_EQ(received[0].a, 1);
        EXPECT_EQ(received[1].a, 7);
        releaseService(g_registeredInHandler);
    });
}

// Two threads register one name at once. The first is held inside its registration, just before
// it publishes, until the second has started and either waits for it (as it must) or goes on to
// make a handle of its own (the fault this catches), or a while has passed.
class HeldRegistration {
  public:
    static constexpr const char* kName = "shared";

    HeldRegistration() {
        g_self = this;
        vesk_test::SetLiblogTap(Tap);
        __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    }
    ~HeldRegistration() {
        vesk_test::SetLiblogTap(nullptr);
        g_self = nullptr;
    }

    // Runs registerService(kName) on thread `who` (0 first, 1 second) and keeps its lines.
    VESK_HANDLE Register(int who) {
        t_who = who;
        return registerService(kName, &kTable);
    }

    // Returns once the first thread is held before its publication.
    void WaitUntilFirstIsHeld() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return first_held_; });
    }

    std::vector<std::string> LinesOf(int who) {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_[who];
    }

  private:
    static void Tap(int, const char* tag, const char* message) {
        if (g_self != nullptr && tag != nullptr && strcmp(tag, "libveskservice") == 0) {
            g_self->Saw(message);
        }
    }

    void Saw(const std::string& message) {
        std::unique_lock<std::mutex> lock(mutex_);
        if (t_who < 0) return;
        lines_[t_who].push_back(message);
        if (t_who == 1 && message == std::string("[") + kName + "]setServiceFunction") {
            second_made_its_own_ = true;
        }
        changed_.notify_all();
        if (t_who == 0 && message == std::string("[") + kName + "]registerService") {
            first_held_ = true;
            changed_.notify_all();
            // Held until the second has started, then until it makes a handle of its own or a
            // while passes: a second that waits, as it must, waits this long.
            changed_.wait(lock, [&] { return !lines_[1].empty(); });
            changed_.wait_for(lock, std::chrono::milliseconds(200),
                              [&] { return second_made_its_own_; });
        }
    }

    static inline HeldRegistration* g_self = nullptr;
    static inline thread_local int t_who = -1;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool first_held_ = false;
    bool second_made_its_own_ = false;
    std::vector<std::string> lines_[2];
};

TEST(EntryPointsTest, TwoThreadsRegisteringOneNameGetOneHandle) {
    struct Case {
        const char* what;
        bool first_refused;
    };
    for (const Case& c : {Case{"the first publishes", false}, Case{"the first is refused", true}}) {
        SCOPED_TRACE(c.what);
        vesk_test::RunIsolated([&] {
            if (c.first_refused) host::FailNextHidlRegistration(-1);
            HeldRegistration held;
            VESK_HANDLE first = nullptr;
            VESK_HANDLE second = nullptr;
            std::thread firstThread([&] { first = held.Register(0); });
            held.WaitUntilFirstIsHeld();
            std::thread secondThread([&] { second = held.Register(1); });
            firstThread.join();
            secondThread.join();

            const std::string published =
                    std::string("[") + HeldRegistration::kName + "]registerService";
            const std::vector<std::string> firstLines = held.LinesOf(0);
            const std::vector<std::string> secondLines = held.LinesOf(1);
            EXPECT_THAT(firstLines, Contains(published));
            if (c.first_refused) {
                // The second waited for the outcome, found no entry and tried afresh.
                EXPECT_EQ(first, nullptr);
                EXPECT_NE(second, nullptr);
                EXPECT_THAT(secondLines, Contains(published));
            } else {
                // The second waited, then found the first one's handle.
                EXPECT_NE(first, nullptr);
                EXPECT_EQ(second, first);
                EXPECT_THAT(secondLines,
                            ElementsAre("registerService", "serviceName shared already existed."));
            }
            EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre("shared"));
        });
    }
}

// A client's callback that holds a notification until the test lets it go.
class HoldingCallback : public IVeskServiceCallback {
  public:
    Return<void> onCallbackRaw(int32_t, int32_t, const hidl_vec<uint8_t>& data) override {
        std::unique_lock<std::mutex> lock(mutex_);
        bytes_.assign(data.begin(), data.end());
        inside_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return let_go_; });
        return Void();
    }
    void WaitUntilInside() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return inside_; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(mutex_);
        let_go_ = true;
        changed_.notify_all();
    }
    std::vector<uint8_t> Bytes() {
        std::lock_guard<std::mutex> lock(mutex_);
        return bytes_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool let_go_ = false;
    std::vector<uint8_t> bytes_;
};

// The daemon releases a service on one thread while another thread's notification to it is still
// being delivered. The release does not wait for the client, and the notification finishes on the
// servant it found, which is freed only after it (under AddressSanitizer, a notification that
// used the freed handle or servant fails here).
TEST(EntryPointsTest, ANotificationRacingTheReleaseOfItsHandleFinishesSafely) {
    vesk_test::RunIsolated([] {
        VESK_HANDLE handle = registerService("radio", &kTable);
        ASSERT_NE(handle, nullptr);
        sp<HoldingCallback> callback = new HoldingCallback();
        ::android::wp<IVeskService> servant;
        {
            sp<IVeskService> client = IVeskService::getService("radio");
            ASSERT_TRUE(client->setCallback(callback).isOk());
            servant = host::LocalVeskService(client);
            ASSERT_NE(servant.promote(), nullptr);
        }
        const uint8_t payload[] = {0x5A, 0xA5};
        std::atomic<int32_t> result{99};
        std::thread notifier([&] { result = notifyCallback(handle, 1, 2, payload, 2); });
        callback->WaitUntilInside();

        releaseService(handle);
        // The service manager's reference goes too: only the running delivery keeps the servant.
        host::ResetHidlServiceManager();
        EXPECT_EQ(notifyCallback(handle, 3, 4, payload, 2), -1);  // released: refused
        callback->LetGo();
        notifier.join();
        EXPECT_EQ(result, 0);
        EXPECT_EQ(callback->Bytes(), std::vector<uint8_t>({0x5A, 0xA5}));
        EXPECT_EQ(servant.promote(), nullptr);  // released once the delivery ended
    });
}

// Only the instances that a device manifest declares are published; any other name fails as a
// refused publication does.
TEST(EntryPointsTest, UndeclaredNamesAreRefused) {
    vesk_test::RunIsolated([] {
        host::DeclareHidlInstances(IVeskService::descriptor, {"dm0"});
        LogCapture log;
        EXPECT_EQ(registerService("radio", &kTable), nullptr);
        EXPECT_THAT(BridgeLines(log), Contains("failed to registerService as \"radio\""));
        EXPECT_EQ(IVeskService::getService("radio"), nullptr);  // returns at once
        EXPECT_NE(registerService("dm0", &kTable), nullptr);
        EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre("dm0"));
    });
}

TEST(EntryPointsTest, ControlServiceReachesTheModemThroughDm0) {
    vesk_test::RunIsolated([] {
        TemporaryDir dir;
        const std::string config =
                vesk_test::WriteFile(dir, "vendor-default.cfg", "modem_logging_control 0 -i 2\n");
        ASSERT_NE(registerService("dm0", &kTable), nullptr);

        ::ndk::SpAIBinder binder(AServiceManager_getService(kProxyName));
        std::shared_ptr<ILibveskserviceProxy> proxy = ILibveskserviceProxy::fromBinder(binder);
        ASSERT_NE(proxy, nullptr);
        EXPECT_TRUE(proxy->applyLogMask("unused.mask", "unused.metric", config).isOk());
        EXPECT_TRUE(proxy->dumpLogBuffer("x").isOk());

        EXPECT_THAT(vesk_test::DaemonRequests::Get().Take(),
                    ElementsAre(Request{0, 0, Hex("02 00 00 00")},
                                Request{0, 1,
                                        Hex("7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 02 76 "
                                            "65 5A 7E")}));
    });
}

}  // namespace
