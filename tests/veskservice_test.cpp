// The service handle and its servant: names, publication, raw requests into the daemon,
// notifications out of it, and their safety between the daemon's and the binder threads.
#include "VeskService.h"

#include <LogCapture.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <hidl/ServiceManagement.h>
#include <host/HidlServiceManager.h>
#include <host/VeskServiceClients.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "VeskServiceImpl.h"

namespace quelt_modem {
namespace {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using vesk_test::LogCapture;
using vesk_test::LogLine;

constexpr char kTag[] = "libveskservice";

LogLine Debug(const std::string& message) {
    return {ANDROID_LOG_DEBUG, kTag, message};
}

// What the daemon's handler saw; the handler is a plain function, so it reports here.
struct HandlerCall {
    int32_t a;
    int32_t b;
    const uint8_t* data;
    uint32_t size;
};
std::mutex g_handlerMutex;
std::vector<HandlerCall> g_handlerCalls;

int32_t RecordingHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    g_handlerCalls.push_back({a, b, data, size});
    return 0;
}

std::vector<HandlerCall> HandlerCalls() {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    return g_handlerCalls;
}

const VESK_ServiceFunctions kRecordingTable = {RecordingHandler};

class FakeCallback : public IVeskServiceCallback {
  public:
    struct Call {
        int32_t a;
        int32_t b;
        const uint8_t* data;
        std::vector<uint8_t> bytes;
    };

    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        std::function<void()> during;
        {
            std::lock_guard<std::mutex> lock(mutex);
            calls.push_back({a, b, data.data(), std::vector<uint8_t>(data.begin(), data.end())});
            during = whileDelivering;
        }
        if (during) during();
        return Status::fromStatusT(failure);
    }

    std::vector<Call> Calls() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }

    // The transport's answer to every delivery: OK, DEAD_OBJECT for a client that is gone,
    // another error for one that is alive but was not reached.
    std::atomic<::android::status_t> failure{::android::OK};
    // Runs inside each delivery, before it returns.
    std::function<void()> whileDelivering;

  private:
    std::mutex mutex;
    std::vector<Call> calls;
};

class VeskServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        host::ResetHidlServiceManager();
        std::lock_guard<std::mutex> lock(g_handlerMutex);
        g_handlerCalls.clear();
    }
    void TearDown() override { host::ResetHidlServiceManager(); }
};

TEST_F(VeskServiceTest, KeepsAtMost128CharactersOfTheName) {
    const std::string exact(128, 'n');
    const std::string longName = std::string(128, 'x') + std::string(72, 'y');
    struct Case {
        std::string name;
        std::string stored;
    };
    for (const Case& c :
         {Case{"dm0", "dm0"}, Case{exact, exact}, Case{longName, longName.substr(0, 128)}}) {
        SCOPED_TRACE(c.name.size());
        host::ResetHidlServiceManager();
        LogCapture log;
        VeskService* handle = VeskService::makeInstance(c.name.c_str(), &kRecordingTable);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(std::string(handle->name()), c.stored);
        EXPECT_EQ(handle->registerService(), ::android::OK);
        // The servant is published under the stored name, and every line uses it.
        EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre(c.stored));
        EXPECT_NE(IVeskService::getService(c.stored), nullptr);
        EXPECT_THAT(log.lines(), ElementsAre(Debug("[" + c.stored + "]setServiceFunction"),
                                             Debug("[" + c.stored + "]registerService")));
        delete handle;
    }
}

// The hardware service manager as a device manifest shapes it: only declared instances are
// published, and neither lookup waits for an instance that can never appear.
TEST_F(VeskServiceTest, OnlyDeclaredInstancesArePublished) {
    std::unique_ptr<VeskService> dm0(VeskService::makeInstance("dm0", &kRecordingTable));
    std::unique_ptr<VeskService> radio(VeskService::makeInstance("radio", &kRecordingTable));
    host::DeclareHidlInstances(IVeskService::descriptor, {"dm0"});

    EXPECT_EQ(radio->registerService(), ::android::UNKNOWN_ERROR);
    EXPECT_EQ(dm0->registerService(), ::android::OK);
    EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre("dm0"));
    EXPECT_EQ(IVeskService::tryGetService("radio"), nullptr);
    // With no bound on the wait, a lookup that waited for "radio" would never come back.
    EXPECT_EQ(IVeskService::getService("radio"), nullptr);
    // Only through the binder: the package has no passthrough implementation.
    EXPECT_EQ(IVeskService::getService("dm0", /*getStub=*/true), nullptr);
    sp<IVeskService> client = IVeskService::getService("dm0");
    ASSERT_NE(client, nullptr);
    ASSERT_TRUE(client->sendRequestRaw(11, 12, {1}).isOk());
    ASSERT_EQ(HandlerCalls().size(), 1u);
    EXPECT_EQ(HandlerCalls()[0].a, 11);

    // A declaration is per interface: other interfaces still declare every name.
    EXPECT_EQ(::android::hardware::details::registerAsServiceInternal(
                      radio->servant(), "vendor.example@1.0::IOther", "radio"),
              ::android::OK);
    // An empty list declares nothing, and a reset declares every name again.
    host::DeclareHidlInstances(IVeskService::descriptor, {});
    EXPECT_EQ(dm0->registerService(), ::android::UNKNOWN_ERROR);
    host::ResetHidlServiceManager();
    EXPECT_EQ(radio->registerService(), ::android::OK);
    EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), ElementsAre("radio"));
}

// A refused registration says why in the log, as a device's manager does; the registration
// itself returns only a status.
TEST_F(VeskServiceTest, ARefusedRegistrationIsLoggedWithWhatIsDeclared) {
    const std::string refused = std::string("refused ") + IVeskService::descriptor + "/radio: " +
                                "the device manifest declares no such instance (it declares: ";
    struct Case {
        const char* what;
        std::vector<std::string> declared;
        std::vector<LogLine> expected;
    };
    const Case cases[] = {
            {"an undeclared name",
             {"dm0", "dm1"},
             {{ANDROID_LOG_ERROR, "hwservicemanager", refused + "dm0, dm1)"}}},
            {"an empty declaration",
             {},
             {{ANDROID_LOG_ERROR, "hwservicemanager", refused + "none)"}}},
            {"a declared name", {"dm0", "radio"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host::ResetHidlServiceManager();
        std::unique_ptr<VeskService> handle(VeskService::makeInstance("radio", &kRecordingTable));
        host::DeclareHidlInstances(IVeskService::descriptor, c.declared);
        LogCapture log;
        EXPECT_EQ(handle->registerService(),
                  c.expected.empty() ? ::android::OK : ::android::UNKNOWN_ERROR);
        EXPECT_EQ(log.linesWithTag("hwservicemanager"), c.expected);
    }
}

// The waiting lookup of a declared instance that is not published yet waits until something
// ends the wait; the lookup that returns at once does not wait at all.
TEST_F(VeskServiceTest, WaitingLookupWaitsForADeclaredInstance) {
    enum class End { kPublished, kUndeclared, kLimit };
    for (End end : {End::kPublished, End::kUndeclared, End::kLimit}) {
        SCOPED_TRACE(static_cast<int>(end));
        host::ResetHidlServiceManager();
        std::unique_ptr<VeskService> late(VeskService::makeInstance("late", &kRecordingTable));
        std::atomic<bool> returned{false};
        sp<IVeskService> found;
        std::thread client([&] {
            found = IVeskService::getService("late");
            returned = true;
        });
        while (host::HidlServiceWaiterCount() == 0 && !returned) std::this_thread::yield();
        ASSERT_FALSE(returned) << "the lookup did not wait";
        EXPECT_EQ(IVeskService::tryGetService("late"), nullptr);
        switch (end) {
            case End::kPublished:
                EXPECT_EQ(late->registerService(), ::android::OK);
                break;
            case End::kUndeclared:
                host::DeclareHidlInstances(IVeskService::descriptor, {"dm0"});
                break;
            case End::kLimit:
                host::SetHidlServiceWaitLimit(std::chrono::milliseconds(1));
                break;
        }
        client.join();
        EXPECT_EQ(found != nullptr, end == End::kPublished);
        EXPECT_EQ(host::HidlServiceWaiterCount(), 0u);
    }
}

TEST_F(VeskServiceTest, MakesNoHandleWithoutAName) {
    LogCapture log;
    EXPECT_EQ(VeskService::makeInstance("", &kRecordingTable), nullptr);
    EXPECT_EQ(VeskService::makeInstance(nullptr, &kRecordingTable), nullptr);
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(VeskServiceTest, HandleWithoutServantDeliversNothing) {
    VeskService handle(nullptr);
    EXPECT_EQ(handle.servant(), nullptr);
    EXPECT_EQ(handle.onCallback(1, 2, nullptr, 0), 0);
    EXPECT_NE(handle.registerService(), ::android::OK);
}

TEST_F(VeskServiceTest, RefusedPublicationReturnsItsStatus) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    host::FailNextHidlRegistration(-1);
    EXPECT_EQ(handle->registerService(), -1);
    EXPECT_THAT(host::ListHidlInstances(IVeskService::descriptor), IsEmpty());
    EXPECT_EQ(handle->registerService(), ::android::OK);
}

TEST_F(VeskServiceTest, RawRequestReachesHandlerWithoutCopy) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    hidl_vec<uint8_t> request = {0x7f, 0x0a, 0x00, 0x7e};
    LogCapture log;
    EXPECT_TRUE(handle->servant()->sendRequestRaw(-7, INT32_MAX, request).isOk());
    ASSERT_EQ(HandlerCalls().size(), 1u);
    const HandlerCall call = HandlerCalls()[0];
    EXPECT_EQ(call.a, -7);
    EXPECT_EQ(call.b, INT32_MAX);
    EXPECT_EQ(call.data, request.data());  // the vector's own bytes
    EXPECT_EQ(call.size, 4u);
    EXPECT_THAT(log.lines(), ElementsAre(Debug("sendRequestRaw")));
}

TEST_F(VeskServiceTest, RequestsWithoutHandlerAreDroppedWithOk) {
    const VESK_ServiceFunctions nullHandler = {nullptr};
    std::unique_ptr<VeskService> noTable(VeskService::makeInstance("a", nullptr));
    std::unique_ptr<VeskService> noHandler(VeskService::makeInstance("b", &nullHandler));
    std::unique_ptr<VeskService> released(VeskService::makeInstance("c", &kRecordingTable));
    sp<VeskServiceImpl> orphan = released->servant();
    released.reset();

    struct Case {
        sp<VeskServiceImpl> servant;
        std::vector<LogLine> lines;
    };
    // A released service's clients still reach it; it logs the request as any servant does, and
    // nothing more.
    for (const Case& c : {Case{noTable->servant(), {Debug("sendRequestRaw")}},
                          Case{noHandler->servant(), {Debug("sendRequestRaw")}},
                          Case{orphan, {Debug("sendRequestRaw")}}}) {
        LogCapture log;
        EXPECT_TRUE(c.servant->sendRequestRaw(0, 1, hidl_vec<uint8_t>{1, 2}).isOk());
        EXPECT_EQ(log.lines(), c.lines);
    }
    EXPECT_THAT(HandlerCalls(), IsEmpty());
}

TEST_F(VeskServiceTest, ServantOfReleasedHandleStaysPublishedAndKeepsCallbacks) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    ASSERT_EQ(handle->registerService(), ::android::OK);
    handle.reset();
    sp<IVeskService> client = IVeskService::getService("dm0");
    ASSERT_NE(client, nullptr);
    sp<FakeCallback> callback = new FakeCallback();
    EXPECT_TRUE(client->setCallback(callback).isOk());
    EXPECT_TRUE(client->close().isOk());
    EXPECT_TRUE(client->sendRequestRaw(0, 1, {}).isOk());
    EXPECT_THAT(HandlerCalls(), IsEmpty());
}

TEST_F(VeskServiceTest, NotificationReachesCallbackWithoutCopy) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    sp<FakeCallback> callback = new FakeCallback();
    EXPECT_TRUE(handle->servant()->setCallback(callback).isOk());
    const uint8_t payload[] = {0xde, 0xad, 0xbe, 0xef};

    LogCapture log;
    EXPECT_EQ(handle->onCallback(3, -4, payload, sizeof(payload)), 0);
    ASSERT_EQ(callback->Calls().size(), 1u);
    const FakeCallback::Call call = callback->Calls()[0];
    EXPECT_EQ(call.a, 3);
    EXPECT_EQ(call.b, -4);
    EXPECT_EQ(call.data, payload);  // the daemon's own buffer
    EXPECT_THAT(call.bytes, ElementsAre(0xde, 0xad, 0xbe, 0xef));
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(VeskServiceTest, NotificationWithoutCallbackIsNotExamined) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    const uint8_t payload[] = {1};
    LogCapture log;
    EXPECT_EQ(handle->onCallback(0, 0, nullptr, 0), 0);
    EXPECT_EQ(handle->onCallback(0, 0, payload, 1), 0);
    EXPECT_THAT(log.lines(), IsEmpty());
}

TEST_F(VeskServiceTest, EmptyNotificationIsRefusedWhenACallbackIsSet) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    sp<FakeCallback> callback = new FakeCallback();
    EXPECT_TRUE(handle->servant()->setCallback(callback).isOk());
    const uint8_t payload[] = {1};
    struct Case {
        const void* data;
        uint32_t size;
    };
    for (const Case& c : {Case{nullptr, 0}, Case{payload, 0}, Case{nullptr, 1}}) {
        LogCapture log;
        EXPECT_EQ(handle->onCallback(0, 0, c.data, c.size), -1);
        EXPECT_THAT(log.lines(), ElementsAre(Debug("invalid data")));
    }
    EXPECT_THAT(callback->Calls(), IsEmpty());
}

// A client that is gone is forgotten until a new callback arrives; a client that is alive but
// was not reached keeps its callback, and the daemon learns that this notification failed.
TEST_F(VeskServiceTest, FailedDeliveryForgetsOnlyAClientThatIsGone) {
    struct Case {
        ::android::status_t failure;
        int32_t result;
        std::vector<LogLine> lines;
        bool kept;
    };
    const Case cases[] = {
            {::android::DEAD_OBJECT,
             0,
             {Debug("checkReturnStatus: unable to call callback. Client may be died."),
              Debug("close")},
             false},
            {::android::FAILED_TRANSACTION,
             -1,
             {Debug("checkReturnStatus: unable to call callback: Status(-129, "
                    "EX_TRANSACTION_FAILED): '-2147483646: FAILED_TRANSACTION'. Callback kept.")},
             true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failure);
        std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
        sp<FakeCallback> client = new FakeCallback();
        client->failure = c.failure;
        EXPECT_TRUE(handle->servant()->setCallback(client).isOk());
        const uint8_t payload[] = {9};
        {
            LogCapture log;
            EXPECT_EQ(handle->onCallback(1, 1, payload, 1), c.result);
            EXPECT_EQ(log.lines(), c.lines);
        }
        EXPECT_EQ(handle->servant()->currentCallback(), c.kept ? client : nullptr);
        EXPECT_EQ(handle->onCallback(2, 2, payload, 1), c.result);
        EXPECT_EQ(client->Calls().size(), c.kept ? 2u : 1u);

        sp<FakeCallback> fresh = new FakeCallback();
        EXPECT_TRUE(handle->servant()->setCallback(fresh).isOk());
        EXPECT_EQ(handle->onCallback(3, 3, payload, 1), 0);
        EXPECT_EQ(fresh->Calls().size(), 1u);
    }
}

// A client in another process dies: the transport answers DEAD_OBJECT, and the servant forgets
// its callback.
TEST_F(VeskServiceTest, AClientWhoseProcessDiedIsForgotten) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    ASSERT_EQ(handle->registerService(), ::android::OK);
    sp<FakeCallback> client = new FakeCallback();
    EXPECT_FALSE(host::KillVeskServiceCallback(client));  // no servant holds it yet
    ASSERT_TRUE(IVeskService::getService("dm0")->setCallback(client).isOk());
    const uint8_t payload[] = {9};
    EXPECT_EQ(handle->onCallback(1, 1, payload, 1), 0);
    ASSERT_TRUE(host::KillVeskServiceCallback(client));
    LogCapture log;
    EXPECT_EQ(handle->onCallback(2, 2, payload, 1), 0);
    EXPECT_THAT(
            log.lines(),
            ElementsAre(Debug("checkReturnStatus: unable to call callback. Client may be died."),
                        Debug("close")));
    EXPECT_EQ(handle->servant()->currentCallback(), nullptr);
    EXPECT_EQ(client->Calls().size(), 1u);
}

// The client installs a new callback while a delivery to its old one is failing: the failure
// belongs to the old one, and the new one stays.
TEST_F(VeskServiceTest, FailedDeliveryKeepsACallbackInstalledMeanwhile) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    sp<FakeCallback> gone = new FakeCallback();
    sp<FakeCallback> newer = new FakeCallback();
    gone->failure = ::android::DEAD_OBJECT;
    sp<VeskServiceImpl> servant = handle->servant();
    gone->whileDelivering = [&] { servant->setCallback(newer).isOk(); };
    EXPECT_TRUE(servant->setCallback(gone).isOk());
    const uint8_t payload[] = {9};
    EXPECT_EQ(handle->onCallback(1, 1, payload, 1), 0);
    EXPECT_EQ(servant->currentCallback(), newer);
    EXPECT_EQ(handle->onCallback(2, 2, payload, 1), 0);
    EXPECT_EQ(newer->Calls().size(), 1u);
    EXPECT_EQ(gone->Calls().size(), 1u);
}

// A callback that knows whether it still exists, holds its delivery until told to go on, and
// runs a step of the test inside it.
class ObservedCallback : public IVeskServiceCallback {
  public:
    explicit ObservedCallback(std::atomic<bool>* alive) : alive_(alive) { *alive_ = true; }
    ~ObservedCallback() override { *alive_ = false; }

    Return<void> onCallbackRaw(int32_t, int32_t, const hidl_vec<uint8_t>&) override {
        ++deliveries;
        if (whileDelivering) whileDelivering();
        std::unique_lock<std::mutex> lock(mutex_);
        inside_ = true;
        changed_.notify_all();
        changed_.wait(lock, [&] { return !hold_; });
        inside_ = false;
        return Void();
    }
    void Hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = true;
    }
    void WaitUntilInside() {
        std::unique_lock<std::mutex> lock(mutex_);
        changed_.wait(lock, [&] { return inside_; });
    }
    void LetGo() {
        std::lock_guard<std::mutex> lock(mutex_);
        hold_ = false;
        changed_.notify_all();
    }

    std::atomic<int> deliveries{0};
    std::function<void()> whileDelivering;

  private:
    std::atomic<bool>* alive_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool hold_ = false;
};

// A callback replaced while a delivery to it runs, from inside that delivery or from a binder
// thread, stays alive until the delivery ends, and is released then, not kept: a delivery takes
// no reference of its own, so this is all that keeps it.
TEST_F(VeskServiceTest, ACallbackReplacedDuringItsDeliveryLivesUntilTheDeliveryEnds) {
    enum class Replace { kFromItsOwnDelivery, kFromAnotherThread };
    enum class By { kSetCallback, kClose };
    struct Case {
        Replace where;
        By how;
    };
    for (const Case& c : {Case{Replace::kFromItsOwnDelivery, By::kSetCallback},
                          Case{Replace::kFromItsOwnDelivery, By::kClose},
                          Case{Replace::kFromAnotherThread, By::kSetCallback},
                          Case{Replace::kFromAnotherThread, By::kClose}}) {
        SCOPED_TRACE(static_cast<int>(c.where) * 2 + static_cast<int>(c.how));
        // Before the handle: the callbacks go with it, at the end of the case.
        std::atomic<bool> oldAlive{false};
        std::atomic<bool> newAlive{false};
        std::atomic<bool> aliveAfterReplacing{false};
        std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
        sp<VeskServiceImpl> servant = handle->servant();
        sp<ObservedCallback> next = new ObservedCallback(&newAlive);
        auto replace = [&] {
            if (c.how == By::kSetCallback) {
                EXPECT_TRUE(servant->setCallback(next).isOk());
            } else {
                EXPECT_TRUE(servant->close().isOk());
            }
        };
        {
            sp<ObservedCallback> old = new ObservedCallback(&oldAlive);
            ASSERT_TRUE(servant->setCallback(old).isOk());
            if (c.where == Replace::kFromItsOwnDelivery) {
                old->whileDelivering = [&] {
                    replace();
                    aliveAfterReplacing = oldAlive.load();
                };
            } else {
                old->Hold();
            }
            old = nullptr;  // the servant's reference is the only one
        }
        const uint8_t payload[] = {1};
        std::thread daemon([&] { EXPECT_EQ(handle->onCallback(1, 1, payload, 1), 0); });
        if (c.where == Replace::kFromAnotherThread) {
            // Reached through the servant only; the test's own reference is gone.
            sp<IVeskServiceCallback> current = servant->currentCallback();
            auto* old = static_cast<ObservedCallback*>(current.get());
            current = nullptr;
            old->WaitUntilInside();
            replace();  // returns without waiting for the delivery
            aliveAfterReplacing = oldAlive.load();
            old->LetGo();
        }
        daemon.join();
        EXPECT_TRUE(aliveAfterReplacing) << "released while its delivery ran";
        EXPECT_FALSE(oldAlive) << "kept after its delivery ended";
        EXPECT_EQ(servant->currentCallback(),
                  c.how == By::kSetCallback ? sp<IVeskServiceCallback>(next) : nullptr);
        EXPECT_EQ(handle->onCallback(2, 2, payload, 1), 0);
        EXPECT_EQ(next->deliveries, c.how == By::kSetCallback ? 1 : 0);
    }
}

// The handle goes while one of its notifications is being delivered: the servant, which only the
// handle held, lives until that delivery has ended, and is released then.
TEST_F(VeskServiceTest, AServantOutlivesTheDeliveriesRunningWhenItsHandleGoes) {
    auto* handle = VeskService::makeInstance("dm0", &kRecordingTable);
    ::android::wp<VeskServiceImpl> servant = handle->servant();
    std::atomic<bool> callbackAlive{false};
    sp<ObservedCallback> callback = new ObservedCallback(&callbackAlive);
    ASSERT_TRUE(handle->servant()->setCallback(callback).isOk());
    callback->Hold();
    const uint8_t payload[] = {1};
    std::thread daemon([&] { EXPECT_EQ(handle->onCallback(1, 1, payload, 1), 0); });
    callback->WaitUntilInside();
    VeskService::destroy(handle);
    EXPECT_NE(servant.promote(), nullptr) << "released while a delivery ran on it";
    callback->LetGo();
    daemon.join();
    EXPECT_EQ(servant.promote(), nullptr) << "kept after the delivery ended";
    callback = nullptr;
    EXPECT_FALSE(callbackAlive);
}

// A call that would cross a process carries at most VESK_MAX_PAYLOAD_SIZE bytes, both ways; a
// larger one fails in transport and leaves both sides as they were. Calls within the process
// carry any size.
TEST_F(VeskServiceTest, NoCallBetweenProcessesCarriesMoreThanTheBinderBuffer) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    ASSERT_EQ(handle->registerService(), ::android::OK);
    sp<IVeskService> client = IVeskService::getService("dm0");
    ASSERT_NE(client, nullptr);
    sp<FakeCallback> remote = new FakeCallback();
    ASSERT_TRUE(client->setCallback(remote).isOk());

    std::vector<uint8_t> bytes(VESK_MAX_PAYLOAD_SIZE + 1, 0x5a);
    for (size_t size : {size_t{VESK_MAX_PAYLOAD_SIZE}, size_t{VESK_MAX_PAYLOAD_SIZE} + 1}) {
        SCOPED_TRACE(size);
        const bool fits = size <= VESK_MAX_PAYLOAD_SIZE;
        hidl_vec<uint8_t> request;
        request.setToExternal(bytes.data(), size);
        {
            std::lock_guard<std::mutex> lock(g_handlerMutex);
            g_handlerCalls.clear();
        }
        Return<void> sent = client->sendRequestRaw(1, 2, request);
        EXPECT_EQ(sent.isOk(), fits);
        EXPECT_FALSE(sent.isDeadObject());
        EXPECT_EQ(HandlerCalls().size(), fits ? 1u : 0u);

        const size_t before = remote->Calls().size();
        EXPECT_EQ(handle->onCallback(3, 4, bytes.data(), static_cast<uint32_t>(size)),
                  fits ? 0 : -1);
        EXPECT_EQ(remote->Calls().size(), before + (fits ? 1 : 0));
        EXPECT_NE(handle->servant()->currentCallback(), nullptr);  // not taken for dead

        // The servant called in this process, and a callback of this process, see any size.
        EXPECT_TRUE(handle->servant()->sendRequestRaw(5, 6, request).isOk());
        EXPECT_EQ(HandlerCalls().back().size, size);
    }
    const uint8_t small[] = {1};
    EXPECT_EQ(handle->onCallback(7, 8, small, 1), 0);
    EXPECT_EQ(remote->Calls().back().a, 7);
    sp<FakeCallback> local = new FakeCallback();
    EXPECT_TRUE(handle->servant()->setCallback(local).isOk());
    EXPECT_EQ(handle->onCallback(9, 9, bytes.data(), static_cast<uint32_t>(bytes.size())), 0);
    EXPECT_EQ(local->Calls().size(), 1u);
}

TEST_F(VeskServiceTest, EmptyCallbackClearsLikeClose) {
    std::unique_ptr<VeskService> handle(VeskService::makeInstance("dm0", &kRecordingTable));
    sp<FakeCallback> callback = new FakeCallback();
    const uint8_t payload[] = {9};
    for (bool useClose : {false, true}) {
        EXPECT_TRUE(handle->servant()->setCallback(callback).isOk());
        LogCapture log;
        if (useClose) {
            EXPECT_TRUE(handle->servant()->close().isOk());
        } else {
            EXPECT_TRUE(handle->servant()->setCallback(nullptr).isOk());
        }
        EXPECT_THAT(log.lines(), ElementsAre(Debug(useClose ? "close" : "setCallback")));
        EXPECT_EQ(handle->onCallback(0, 0, payload, 1), 0);
    }
    EXPECT_THAT(callback->Calls(), IsEmpty());
}

// A handler that sends a request to its own service, while the daemon's thread waits to
// release that service, must not queue behind the release: the release waits for it.
std::atomic<VeskServiceImpl*> g_reenteredServant{nullptr};
std::atomic<bool> g_outerRequestRunning{false};
std::atomic<bool> g_releaseStarted{false};

int32_t ReenteringHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    RecordingHandler(a, b, data, size);
    if (a != 1) return 0;
    g_outerRequestRunning = true;
    while (!g_releaseStarted) std::this_thread::yield();
    // Give the release time to reach its wait; wherever it is, the nested request goes through.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    g_reenteredServant.load()->sendRequestRaw(2, 0, hidl_vec<uint8_t>{2}).isOk();
    return 0;
}

TEST_F(VeskServiceTest, HandlerMaySendToItsOwnServiceWhileAReleaseWaits) {
    const VESK_ServiceFunctions table = {ReenteringHandler};
    VeskService* handle = VeskService::makeInstance("dm0", &table);
    sp<VeskServiceImpl> servant = handle->servant();
    g_reenteredServant = servant.get();
    std::thread binder([&] { servant->sendRequestRaw(1, 0, hidl_vec<uint8_t>{1}).isOk(); });
    while (!g_outerRequestRunning) std::this_thread::yield();
    std::thread daemon([&] {
        g_releaseStarted = true;
        VeskService::destroy(handle);
    });
    binder.join();
    daemon.join();
    const std::vector<HandlerCall> calls = HandlerCalls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].a, 1);
    EXPECT_EQ(calls[1].a, 2);
    // Released now: a request from outside is dropped.
    EXPECT_TRUE(servant->sendRequestRaw(3, 0, hidl_vec<uint8_t>{3}).isOk());
    EXPECT_EQ(HandlerCalls().size(), 2u);
}

// A callback that notices being called after the servant let go of it.
class LifetimeCheckingCallback : public IVeskServiceCallback {
  public:
    explicit LifetimeCheckingCallback(std::atomic<int>* violations) : violations_(violations) {}
    ~LifetimeCheckingCallback() override { alive_ = false; }
    Return<void> onCallbackRaw(int32_t, int32_t, const hidl_vec<uint8_t>& data) override {
        if (!alive_ || data.size() == 0) ++*violations_;
        return Void();
    }

  private:
    std::atomic<bool> alive_{true};
    std::atomic<int>* violations_;
};

// The daemon answers requests at once by notifying the same service from inside its handler,
// and checks that its handle still exists whenever a handler runs.
std::atomic<VeskService*> g_liveHandle{nullptr};
std::atomic<bool> g_handleDestroyed{false};
std::atomic<int> g_handlerViolations{0};
std::atomic<int> g_handlerRuns{0};

int32_t AnsweringHandler(int32_t, int32_t, const uint8_t* data, uint32_t size) {
    ++g_handlerRuns;
    // Linger, so that a destructor that does not wait for us would finish meanwhile.
    std::this_thread::sleep_for(std::chrono::microseconds(20));
    if (g_handleDestroyed) {
        ++g_handlerViolations;  // still running after its handle's destructor returned
        return 0;
    }
    g_liveHandle.load()->onCallback(0, 0, data, size);
    return 0;
}

TEST_F(VeskServiceTest, BinderThreadsAndDaemonThreadShareHandlesSafely) {
    const VESK_ServiceFunctions table = {AnsweringHandler};
    std::atomic<int> callbackViolations{0};
    std::atomic<bool> stop{false};
    std::mutex servantMutex;
    sp<VeskServiceImpl> servant;

    auto currentServant = [&] {
        std::lock_guard<std::mutex> lock(servantMutex);
        return servant;
    };

    std::vector<std::thread> binderThreads;
    for (int t = 0; t < 4; ++t) {
        binderThreads.emplace_back([&, t] {
            const hidl_vec<uint8_t> request = {1, 2, 3};
            for (int i = 0; !stop; ++i) {
                sp<VeskServiceImpl> s = currentServant();
                if (s == nullptr) continue;
                switch ((i + t) % 3) {
                    case 0:
                        s->sendRequestRaw(0, 1, request).isOk();
                        break;
                    case 1:
                        s->setCallback(new LifetimeCheckingCallback(&callbackViolations)).isOk();
                        break;
                    default:
                        s->close().isOk();
                        break;
                }
            }
        });
    }

    // The daemon's thread makes, notifies and destroys handles over and over.
    const uint8_t payload[] = {7, 7};
    for (int round = 0; round < 300; ++round) {
        auto* handle = VeskService::makeInstance("dm0", &table);
        g_liveHandle = handle;
        g_handleDestroyed = false;
        {
            std::lock_guard<std::mutex> lock(servantMutex);
            servant = handle->servant();
        }
        // Let requests reach this handle before it goes.
        const int runs = g_handlerRuns;
        while (g_handlerRuns == runs) std::this_thread::yield();
        for (int i = 0; i < 20; ++i) handle->onCallback(1, 2, payload, sizeof(payload));
        // The destructor waits for running handlers; once it returns, none may start.
        delete handle;
        g_handleDestroyed = true;
    }
    stop = true;
    for (auto& thread : binderThreads) thread.join();

    EXPECT_EQ(callbackViolations, 0);
    EXPECT_EQ(g_handlerViolations, 0);
}

// The lock between the binder threads' raw requests (readers) and the daemon's thread that
// links or clears a servant's handler (writer): readers run side by side, a writer excludes
// them, waits for the running ones, and is never starved by a stream of overlapping ones.
using SharedLock = WriterPreferringSharedMutex::SharedLock;

// What the host tools' observer of client-side objects sees: each request a client sends through
// one, with the name the client looked up, before the servant does; nothing else.
struct ObservedRequest {
    std::string instance;
    int32_t a;
    int32_t b;
    const uint8_t* data;
    size_t size;
    size_t handler_calls_before;  // how many requests the daemon's handler had received then
};
std::vector<ObservedRequest> g_observed;  // the observer runs on the sending thread: this one

void ObserveRequest(const std::string& instance, int32_t a, int32_t b, const uint8_t* data,
                    size_t size) {
    g_observed.push_back({instance, a, b, data, size, HandlerCalls().size()});
}

TEST_F(VeskServiceTest, AnObserverSeesWhatClientSideObjectsHandOver) {
    std::unique_ptr<VeskService> dm0(VeskService::makeInstance("dm0", &kRecordingTable));
    std::unique_ptr<VeskService> radio(VeskService::makeInstance("radio1", &kRecordingTable));
    ASSERT_EQ(dm0->registerService(), ::android::OK);
    ASSERT_EQ(radio->registerService(), ::android::OK);
    sp<IVeskService> dm0_client = IVeskService::getService("dm0");
    sp<IVeskService> radio_client = IVeskService::tryGetService("radio1");
    ASSERT_NE(dm0_client, nullptr);
    ASSERT_NE(radio_client, nullptr);
    g_observed.clear();
    host::SetVeskServiceRequestObserver(&ObserveRequest);

    hidl_vec<uint8_t> request = {0x7f, 0x0a, 0x00, 0x7e};
    EXPECT_TRUE(dm0_client->sendRequestRaw(-1, 2, request).isOk());
    EXPECT_TRUE(radio_client->sendRequestRaw(3, 4, request).isOk());
    // Neither a call on the servant itself nor one too large to cross a process is seen.
    EXPECT_TRUE(dm0->servant()->sendRequestRaw(5, 6, request).isOk());
    std::vector<uint8_t> large(VESK_MAX_PAYLOAD_SIZE + 1);
    hidl_vec<uint8_t> too_large;
    too_large.setToExternal(large.data(), large.size());
    EXPECT_FALSE(dm0_client->sendRequestRaw(7, 8, too_large).isOk());
    host::SetVeskServiceRequestObserver(nullptr);
    EXPECT_TRUE(dm0_client->sendRequestRaw(9, 10, request).isOk());

    ASSERT_EQ(g_observed.size(), 2u);
    EXPECT_EQ(g_observed[0].instance, "dm0");
    EXPECT_EQ(g_observed[0].a, -1);
    EXPECT_EQ(g_observed[0].b, 2);
    EXPECT_EQ(g_observed[0].data, request.data());  // lent, as to the servant
    EXPECT_EQ(g_observed[0].size, 4u);
    EXPECT_EQ(g_observed[0].handler_calls_before, 0u);
    EXPECT_EQ(g_observed[1].instance, "radio1");
    EXPECT_EQ(g_observed[1].a, 3);
    EXPECT_EQ(g_observed[1].handler_calls_before, 1u);
    EXPECT_EQ(HandlerCalls().size(), 4u);  // the observer takes nothing from the servant
}

TEST(WriterPreferringSharedMutexTest, ReadersHoldItTogether) {
    WriterPreferringSharedMutex mutex;
    std::atomic<int> inside{0};
    std::atomic<int> most{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            SharedLock lock(mutex);
            int now = ++inside;
            for (int seen = most; seen < now && !most.compare_exchange_weak(seen, now);) {
            }
            // Stay until every reader is in: with a lock that admits one reader at a time they
            // never are, and the test times out.
            while (most < 4) std::this_thread::yield();
            --inside;
        });
    }
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(most, 4);
}

TEST(WriterPreferringSharedMutexTest, WriterWaitsForRunningReaders) {
    WriterPreferringSharedMutex mutex;
    std::atomic<bool> readerIn{false};
    std::atomic<bool> readerDone{false};
    std::atomic<bool> release{false};
    std::thread reader([&] {
        SharedLock lock(mutex);
        readerIn = true;
        while (!release) std::this_thread::yield();
        readerDone = true;
    });
    while (!readerIn) std::this_thread::yield();

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        std::unique_lock<WriterPreferringSharedMutex> lock(mutex);
        writerIn = true;
        // The reader left before the writer got in.
        EXPECT_TRUE(readerDone);
    });
    EXPECT_FALSE(mutex.try_lock());  // held shared: no writer may enter
    // Give the writer time to reach its wait; whenever it gets there, it must not pass before
    // the reader leaves.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    release = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(writerIn);
    EXPECT_TRUE(mutex.try_lock());
    mutex.unlock();
}

// Readers that keep overlapping would hold a reader-preferring lock forever; here each writer
// gets in. A starved writer shows as the test's timeout.
TEST(WriterPreferringSharedMutexTest, OverlappingReadersCannotStarveAWriter) {
    WriterPreferringSharedMutex mutex;
    std::atomic<bool> stop{false};
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t) {
        readers.emplace_back([&] {
            while (!stop) {
                SharedLock lock(mutex);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    for (int round = 0; round < 50; ++round) {
        std::lock_guard<WriterPreferringSharedMutex> lock(mutex);
    }
    stop = true;
    for (auto& reader : readers) reader.join();
}

// A writer changes two values that readers must never see apart; many threads, on any
// processors, moving between them while they hold the lock. The writer starts once every reader
// has read: on a loaded machine it could otherwise make all its changes before any reader got
// in, check nothing, and fail the count of reads.
TEST(WriterPreferringSharedMutexTest, WritersExcludeReaders) {
    constexpr int kReaders = 24;
    constexpr int kRounds = 2000;
    WriterPreferringSharedMutex mutex;
    long first = 0;   // guarded by mutex
    long second = 0;  // guarded by mutex, always equal to first outside a writer
    std::atomic<bool> stop{false};
    std::atomic<long> mismatches{0};
    std::atomic<long> reads{0};
    std::atomic<int> readersIn{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < kReaders; ++t) {
        readers.emplace_back([&] {
            for (bool counted = false; !stop;) {
                SharedLock lock(mutex);
                if (first != second) ++mismatches;
                if (!counted) {
                    ++readersIn;
                    counted = true;
                }
                if ((++reads & 63) == 0) std::this_thread::yield();  // invite a move
            }
        });
    }
    while (readersIn < kReaders) std::this_thread::yield();
    for (int round = 0; round < kRounds; ++round) {
        std::lock_guard<WriterPreferringSharedMutex> lock(mutex);
        ++first;
        std::this_thread::yield();
        ++second;
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(first, kRounds);
    EXPECT_GE(reads, kReaders);
}

}  // namespace
}  // namespace quelt_modem
