// The built libveskservice.so as a vendor daemon and its clients meet it: loaded with dlopen,
// driven only through its three C entry points, and reached by clients only through the HIDL
// and binder service managers. Each test runs in a process of its own, so each loads the
// library afresh.
#include <Hex.h>
#include <TestFiles.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android-base/properties.h>
#include <android/binder_manager.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <libveskservice.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;
using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;
using vesk_test::Hex;
using vesk_test::WriteFile;

const std::string kControlService =
        "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default";

// What reached the daemon's handler, or a client's callback.
struct Delivery {
    int32_t a;
    int32_t b;
    std::vector<uint8_t> bytes;
    const void* data;  // where the bytes were when they arrived

    bool operator==(const Delivery& other) const {
        return a == other.a && b == other.b && bytes == other.bytes;
    }
};

std::ostream& operator<<(std::ostream& os, const Delivery& d) {
    os << "(" << d.a << ", " << d.b << ",";
    for (uint8_t byte : d.bytes) os << " " << std::hex << int(byte) << std::dec;
    return os << ")";
}

Delivery D(int32_t a, int32_t b, const std::string& hex) {
    return {a, b, Hex(hex), nullptr};
}

std::mutex g_mutex;
std::vector<Delivery> g_requests;

// The daemon's raw request handler: the modem of these tests.
int32_t ModemHandler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_requests.push_back({a, b, std::vector<uint8_t>(data, data + size), data});
    return 0;
}

std::vector<Delivery> TakeRequests() {
    std::lock_guard<std::mutex> lock(g_mutex);
    std::vector<Delivery> taken;
    taken.swap(g_requests);
    return taken;
}

class RecordingCallback : public IVeskServiceCallback {
  public:
    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        std::lock_guard<std::mutex> lock(mutex_);
        deliveries_.push_back({a, b, std::vector<uint8_t>(data.begin(), data.end()), data.data()});
        return Void();
    }
    std::vector<Delivery> deliveries() {
        std::lock_guard<std::mutex> lock(mutex_);
        return deliveries_;
    }

  private:
    std::mutex mutex_;
    std::vector<Delivery> deliveries_;
};

class EndToEndTest : public testing::Test {
  protected:
    void SetUp() override {
        library_ = dlopen(VESK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library_, nullptr) << dlerror();
        registerService_ =
                reinterpret_cast<decltype(registerService_)>(dlsym(library_, "registerService"));
        releaseService_ =
                reinterpret_cast<decltype(releaseService_)>(dlsym(library_, "releaseService"));
        notifyCallback_ =
                reinterpret_cast<decltype(notifyCallback_)>(dlsym(library_, "notifyCallback"));
        ASSERT_NE(registerService_, nullptr);
        ASSERT_NE(releaseService_, nullptr);
        ASSERT_NE(notifyCallback_, nullptr);
        functions_.rawRequestHandler = ModemHandler;
    }

    static std::shared_ptr<ILibveskserviceProxy> ControlService() {
        ::ndk::SpAIBinder binder(AServiceManager_getService(kControlService.c_str()));
        return ILibveskserviceProxy::fromBinder(binder);
    }

    void* library_ = nullptr;  // never closed: the library's exit handlers run at exit
    decltype(&::registerService) registerService_ = nullptr;
    decltype(&::releaseService) releaseService_ = nullptr;
    decltype(&::notifyCallback) notifyCallback_ = nullptr;
    VESK_ServiceFunctions functions_{};
};

TEST_F(EndToEndTest, RegisteringDm0PublishesItAndTheControlService) {
    EXPECT_EQ(IVeskService::tryGetService("dm0"), nullptr);
    EXPECT_EQ(AServiceManager_checkService(kControlService.c_str()), nullptr);

    VESK_HANDLE dm0 = registerService_("dm0", &functions_);
    ASSERT_NE(dm0, nullptr);
    EXPECT_NE(ControlService(), nullptr);

    // A client's raw request reaches the handler as sent, in the client's own buffer.
    sp<IVeskService> client = IVeskService::getService("dm0");
    ASSERT_NE(client, nullptr);
    hidl_vec<uint8_t> bytes(std::vector<uint8_t>{1, 2, 3});
    ASSERT_TRUE(client->sendRequestRaw(-5, 9, bytes).isOk());
    const auto requests = TakeRequests();
    ASSERT_EQ(requests, std::vector<Delivery>{D(-5, 9, "01 02 03")});
    EXPECT_EQ(requests[0].data, bytes.data());

    // The same name again: the same handle, and the control service is still there.
    EXPECT_EQ(registerService_("dm0", &functions_), dm0);
    EXPECT_NE(ControlService(), nullptr);
    releaseService_(dm0);
}

TEST_F(EndToEndTest, OtherNamesPublishNoControlService) {
    for (const char* name : {"DM0", "dm0x", "radio"}) {
        ASSERT_NE(registerService_(name, &functions_), nullptr) << name;
        EXPECT_NE(IVeskService::getService(name), nullptr) << name;
    }
    EXPECT_EQ(AServiceManager_checkService(kControlService.c_str()), nullptr);
    EXPECT_EQ(registerService_("", &functions_), nullptr);
    EXPECT_EQ(registerService_(nullptr, &functions_), nullptr);
    EXPECT_EQ(registerService_("x", nullptr), nullptr);
}

TEST_F(EndToEndTest, NotificationsReachTheClientCallbackWithoutACopy) {
    VESK_HANDLE radio = registerService_("radio", &functions_);
    ASSERT_NE(radio, nullptr);
    const uint8_t payload[] = {0xCA, 0xFE, 0x00};
    EXPECT_EQ(notifyCallback_(radio, 1, 2, payload, sizeof(payload)), 0);  // nowhere to go

    sp<IVeskService> client = IVeskService::getService("radio");
    ASSERT_NE(client, nullptr);
    sp<RecordingCallback> callback = new RecordingCallback();
    ASSERT_TRUE(client->setCallback(callback).isOk());
    EXPECT_EQ(notifyCallback_(radio, 7, -8, payload, sizeof(payload)), 0);
    EXPECT_EQ(notifyCallback_(radio, 7, -8, payload, 0), -1);
    EXPECT_EQ(notifyCallback_(radio, 7, -8, nullptr, 3), -1);
    EXPECT_EQ(notifyCallback_(nullptr, 7, -8, payload, sizeof(payload)), 0);
    const auto deliveries = callback->deliveries();
    ASSERT_EQ(deliveries, std::vector<Delivery>{D(7, -8, "CA FE 00")});
    EXPECT_EQ(deliveries[0].data, payload);

    ASSERT_TRUE(client->close().isOk());
    EXPECT_EQ(notifyCallback_(radio, 1, 1, payload, sizeof(payload)), 0);
    EXPECT_EQ(callback->deliveries().size(), 1u);
    releaseService_(radio);
}

TEST_F(EndToEndTest, AReleasedServiceStaysPublishedButReachesNoHandler) {
    VESK_HANDLE radio = registerService_("radio", &functions_);
    ASSERT_NE(radio, nullptr);
    sp<IVeskService> old_client = IVeskService::getService("radio");
    releaseService_(radio);

    ASSERT_NE(IVeskService::getService("radio"), nullptr);
    ASSERT_TRUE(old_client->sendRequestRaw(0, 0, hidl_vec<uint8_t>(std::vector<uint8_t>{1})).isOk());
    EXPECT_TRUE(TakeRequests().empty());

    // Registered afresh, the name works again through a new servant.
    ASSERT_NE(registerService_("radio", &functions_), nullptr);
    sp<IVeskService> client = IVeskService::getService("radio");
    ASSERT_TRUE(client->sendRequestRaw(4, 4, hidl_vec<uint8_t>(std::vector<uint8_t>{2})).isOk());
    EXPECT_EQ(TakeRequests(), std::vector<Delivery>{D(4, 4, "02")});
}

TEST_F(EndToEndTest, TheControlServiceDrivesTheModemThroughDm0) {
    TemporaryDir dir;
    const std::string vendor = WriteFile(dir, "vendor.cfg", "vesk_logging start -i 1 -n 12 -o /l\n");
    const std::string trace = WriteFile(dir, "t.mask", "trace_start deferred\nA 3 on\n");
    const std::string metric = WriteFile(dir, "m.metric", "");
    const std::string custom = WriteFile(dir, "custom.cfg", "vesk_logging start\n");
    ASSERT_NE(registerService_("dm0", &functions_), nullptr);
    std::shared_ptr<ILibveskserviceProxy> proxy = ControlService();
    ASSERT_NE(proxy, nullptr);

    // A vendor default mask: the DMD mode command and the logging-setup frame only.
    ASSERT_TRUE(proxy->applyLogMask("/none", "/none", vendor).isOk());
    EXPECT_EQ(TakeRequests(),
              (std::vector<Delivery>{
                      D(0, 0, "02 00 00 00"),
                      D(0, 1, "7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 01 76 65 5A 7E"),
              }));
    ASSERT_TRUE(proxy->startModemLogging().isOk());
    EXPECT_EQ(
            TakeRequests(),
            (std::vector<Delivery>{D(0, 1, "7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 01 7E")}));
    EXPECT_EQ(android::base::GetProperty("vendor.sys.modem.logging.status", ""), "true");
    EXPECT_EQ(android::base::GetProperty("vendor.sys.modem.logging.log_count", ""), "12");
    EXPECT_EQ(android::base::GetProperty("vendor.sys.modem.logging.log_path", ""), "/l");

    // Custom masks: everything after the set-up, here with a mask of one trace group and an
    // empty metric file; then start sends the deferred second trace start frame.
    ASSERT_TRUE(proxy->applyLogMask(trace, metric, custom).isOk());
    const auto requests = TakeRequests();
    ASSERT_EQ(requests.size(), 8u);
    EXPECT_EQ(requests[0], D(0, 0, "02 00 00 00"));
    EXPECT_EQ(requests[1], D(0, 1, "7F 12 00 00 0F 00 00 00 A0 00 00 00 00 00 00 FF 76 65 5A 7E"));
    EXPECT_EQ(requests[2], D(0, 1, "7F 10 00 00 0D 00 00 00 A0 00 06 00 00 00 00 05 00 7E"));
    ASSERT_EQ(requests[3].bytes.size(), 1941u);
    EXPECT_EQ(std::vector<uint8_t>(requests[3].bytes.begin(), requests[3].bytes.begin() + 16),
              Hex("7F 93 07 00 90 07 00 00 A0 00 30 01 00 00 00 08"));  // identifier 3
    for (size_t i : {4, 5}) {
        ASSERT_EQ(requests[i].bytes.size(), 1941u);
        EXPECT_EQ(requests[i].bytes[10], i == 4 ? 0x60 : 0x61);
        EXPECT_EQ(requests[i].bytes[11], 0x00);  // nothing selected: the flags are off
    }
    EXPECT_EQ(requests[6], D(0, 1, "7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 00 00 00 00 7E"));
    EXPECT_EQ(requests[7], D(0, 1, "7F 12 00 00 0F 00 00 00 A0 00 F0 00 00 00 00 25 49 4E 40 7E"));
    ASSERT_TRUE(proxy->startModemLogging().isOk());
    EXPECT_EQ(TakeRequests(),
              (std::vector<Delivery>{D(0, 1, "7F 0F 00 00 0C 00 00 00 A0 00 50 00 00 00 00 01 7E"),
                                     D(0, 1, "7F 0E 00 00 0B 00 00 00 A0 00 72 00 00 00 00 7E")}));

    // A missing configuration: status -22 as a failed transaction, nothing sent.
    const ::ndk::ScopedAStatus missing =
            proxy->applyLogMask(trace, metric, std::string(dir.path) + "/no");
    EXPECT_EQ(missing.getExceptionCode(), EX_TRANSACTION_FAILED);
    EXPECT_EQ(missing.getStatus(), -22);
    EXPECT_TRUE(TakeRequests().empty());
}

}  // namespace
