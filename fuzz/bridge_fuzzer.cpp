// The bridge driven in arbitrary orders: the daemon's three entry points and the clients'
// servant operations, interleaved as the input says, with names of every length (0 to 300
// bytes, some of them alike in their first 128), null and refused arguments, refused
// publications, double releases and notifications after release, callbacks that fail or call
// back into the servant, and a daemon that answers a request by notifying from its handler.
//
// Checked beyond "no crash, no leak": the registry's answers (same handle for the same name,
// null for refused arguments and publications, -1 for a released handle), and that every raw
// request and notification arrives with exactly the bytes that were sent.
#include <android/log.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <host/HidlServiceManager.h>
#include <libveskservice.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "FuzzSupport.h"

namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;
using vesk_fuzz::Fail;

constexpr size_t kMaxNameLength = 128;  // what the registry tells names apart by
constexpr size_t kMaxOperations = 96;

// What the next raw request must carry when it reaches the daemon.
struct Expected {
    bool armed = false;
    int32_t a = 0, b = 0;
    std::vector<uint8_t> bytes;
    int calls = 0;
    bool unreached = false;  // a callback answered with a transport failure other than death
};
Expected g_request;
Expected g_notification;

// When set, the daemon answers each request by notifying this handle from inside its handler.
VESK_HANDLE g_answer = nullptr;
const uint8_t kAnswer[] = {0xA5, 0x5A};

int32_t Handler(int32_t a, int32_t b, const uint8_t* data, uint32_t size) {
    if (!g_request.armed) Fail("a raw request nobody sent");
    if (a != g_request.a || b != g_request.b || size != g_request.bytes.size() ||
        (size != 0 && std::memcmp(data, g_request.bytes.data(), size) != 0)) {
        Fail("raw request bytes differ from what the client sent");
    }
    ++g_request.calls;
    if (g_answer != nullptr) {
        // The answer's bytes are checked by the callback like any notification.
        Expected saved = g_notification;
        g_notification = {true, 77, 78, std::vector<uint8_t>(kAnswer, kAnswer + sizeof(kAnswer))};
        const int32_t result = notifyCallback(g_answer, 77, 78, kAnswer, sizeof(kAnswer));
        if (result != 0 && result != -1) Fail("notify result not 0 or -1");
        g_notification = saved;
    }
    return 0;
}

const VESK_ServiceFunctions kTable = {Handler};
const VESK_ServiceFunctions kNullHandlerTable = {nullptr};

// A client's callback: checks each notification, and may fail it or call back into its servant.
class Callback : public IVeskServiceCallback {
  public:
    enum Mode : uint8_t {
        kAccept,
        kDead,       // the client is gone
        kUnreached,  // the client is alive, the transaction failed
        kCloseFromInside,
        kReplaceFromInside,
        kModes
    };

    Callback(Mode mode, const sp<IVeskService>& servant) : mode_(mode), servant_(servant) {}

    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        if (!g_notification.armed) Fail("a notification nobody raised");
        if (a != g_notification.a || b != g_notification.b ||
            data.size() != g_notification.bytes.size() ||
            std::memcmp(data.data(), g_notification.bytes.data(), data.size()) != 0) {
            Fail("notification bytes differ from what the daemon raised");
        }
        ++g_notification.calls;
        sp<IVeskService> servant = servant_.promote();
        switch (mode_) {
            case kDead:
                return Status::fromStatusT(::android::DEAD_OBJECT);
            case kUnreached:
                g_notification.unreached = true;
                return Status::fromStatusT(::android::FAILED_TRANSACTION);
            case kCloseFromInside:
                if (servant != nullptr && !servant->close().isOk()) Fail("close failed");
                break;
            case kReplaceFromInside:
                if (servant != nullptr && !servant->setCallback(nullptr).isOk()) {
                    Fail("setCallback failed");
                }
                break;
            default:
                break;
        }
        return Void();
    }

  private:
    const Mode mode_;
    const wp<IVeskService> servant_;
};

// A name as the daemon might pass it: short ones from a small alphabet so that they repeat,
// long runs of one character so that they agree in their first 128, or any bytes at all.
std::string MakeName(FuzzedDataProvider& provider) {
    const size_t length = provider.ConsumeIntegralInRange<size_t>(0, 300);
    switch (provider.ConsumeIntegralInRange(0, 3)) {
        case 0:
            return "dm0";
        case 1: {
            static const char kAlphabet[] = "dm0Dx";
            std::string name;
            for (size_t i = 0; i < length % 8; ++i) {
                name += kAlphabet[provider.ConsumeIntegralInRange<size_t>(0, 4)];
            }
            return name;
        }
        case 2: {
            std::string name(length, provider.ConsumeBool() ? 'n' : 'm');
            if (!name.empty() && provider.ConsumeBool()) name.back() = 'z';
            return name;
        }
        default:
            return provider.ConsumeBytesAsString(length);
    }
}

// The registry's key: the name up to its terminator, at most its first 128 characters.
std::string KeyOf(const std::string& name) {
    return std::string(name.c_str(), strnlen(name.c_str(), kMaxNameLength));
}

// The registry as the daemon and its clients see it, and one step for each thing they may do.
// Each step reads its choices from the input in a fixed order, which the corpus relies on.
class Session {
  public:
    explicit Session(FuzzedDataProvider& provider) : provider_(provider) {}

    // The numbers are what the corpus's bytes mean: keep them.
    void Step(int operation) {
        switch (operation) {
            case 0:
                Register();
                break;
            case 1:
                Release();
                break;
            case 2:
                ReleaseAgain();
                break;
            case 3:
                Notify();
                break;
            case 4:
                NotifyReleased();
                break;
            case 5:
                LookUp();
                break;
            case 6:
                SendRequest();
                break;
            case 7:
                SetCallback();
                break;
            case 8:
                Close();
                break;
            case 9:
                DropClient();
                break;
            case 10:
                RefuseNextPublication();
                break;
            case 11:
                AnswerRequests();
                break;
            default:
                Ping();
                break;
        }
    }

    // Leave nothing for the next input: the daemon releases what it holds, the clients go, and
    // the service manager forgets the servants (which the bridge leaves published).
    void End() {
        g_answer = nullptr;
        for (auto& [key, handle] : live_) releaseService(handle);
        clients_.clear();
        host::ResetHidlServiceManager();
    }

  private:
    std::map<std::string, VESK_HANDLE>::iterator PickLive() {
        if (live_.empty()) return live_.end();
        auto it = live_.begin();
        std::advance(it, provider_.ConsumeIntegralInRange<size_t>(0, live_.size() - 1));
        return it;
    }

    sp<IVeskService> PickClient() {
        if (clients_.empty()) return nullptr;
        return clients_[provider_.ConsumeIntegralInRange<size_t>(0, clients_.size() - 1)];
    }

    VESK_HANDLE PickReleased() {
        auto it = released_.begin();
        std::advance(it, provider_.ConsumeIntegralInRange<size_t>(0, released_.size() - 1));
        return *it;
    }

    // The daemon registers a name.
    void Register() {
        const std::string name = MakeName(provider_);
        const int table_choice = provider_.ConsumeIntegralInRange(0, 5);
        const VESK_ServiceFunctions* table =
                table_choice == 0 ? nullptr : (table_choice == 1 ? &kNullHandlerTable : &kTable);
        const bool null_name = provider_.ConsumeIntegralInRange(0, 15) == 0;
        VESK_HANDLE handle = registerService(null_name ? nullptr : name.c_str(), table);
        const std::string key = KeyOf(name);
        if (null_name || key.empty() || table == nullptr) {
            if (handle != nullptr) Fail("refused arguments gave a handle");
        } else if (auto it = live_.find(key); it != live_.end()) {
            if (handle != it->second) Fail("a registered name gave another handle");
        } else if (refusal_pending_) {
            refusal_pending_ = false;
            if (handle != nullptr) Fail("a refused publication gave a handle");
        } else {
            if (handle == nullptr) Fail("a new name gave no handle");
            live_[key] = handle;
            released_.erase(handle);  // its address was reused
        }
    }

    // The daemon releases a handle it holds.
    void Release() {
        auto it = PickLive();
        if (it == live_.end()) return;
        releaseService(it->second);
        released_.insert(it->second);
        if (g_answer == it->second) g_answer = nullptr;
        live_.erase(it);
    }

    // ... or one it released already, or null: the library must not touch it.
    void ReleaseAgain() {
        VESK_HANDLE handle = nullptr;
        if (!released_.empty() && provider_.ConsumeBool()) handle = PickReleased();
        releaseService(handle);
    }

    // The daemon notifies a handle it holds.
    void Notify() {
        auto it = PickLive();
        if (it == live_.end()) return;
        const int32_t a = provider_.ConsumeIntegral<int32_t>();
        const int32_t b = provider_.ConsumeIntegral<int32_t>();
        const std::vector<uint8_t> bytes =
                provider_.ConsumeBytes<uint8_t>(provider_.ConsumeIntegralInRange<size_t>(0, 64));
        const bool null_data = provider_.ConsumeIntegralInRange(0, 7) == 0;
        g_notification = {true, a, b, bytes};
        const int32_t result = notifyCallback(it->second, a, b, null_data ? nullptr : bytes.data(),
                                              static_cast<uint32_t>(bytes.size()));
        const bool refusable = null_data || bytes.empty();
        // -1 only for an empty one, or for one that failed to reach a live client.
        if (result != 0 && !(result == -1 && (refusable || g_notification.unreached))) {
            Fail("notification refused");
        }
        if (g_notification.unreached && result != -1) Fail("failed delivery reported 0");
        if (refusable && g_notification.calls != 0) Fail("empty notification delivered");
        g_notification = {};
    }

    // ... or one it released, or null.
    void NotifyReleased() {
        const VESK_HANDLE handle = released_.empty() ? nullptr : PickReleased();
        const uint8_t payload[] = {1, 2, 3};
        const int32_t result = notifyCallback(handle, 1, 2, payload, sizeof(payload));
        if (handle == nullptr ? result != 0 : result != -1) {
            Fail("notification through a released handle not refused");
        }
    }

    // A client looks a service up.
    void LookUp() {
        const std::string name = MakeName(provider_);
        // The lookup that returns at once: every name is declared, so the waiting one would wait
        // for ever for a name that is not published.
        sp<IVeskService> service = IVeskService::tryGetService(
                provider_.ConsumeBool() ? KeyOf(name) : name, /*getStub=*/false);
        if (service != nullptr && clients_.size() < 16) clients_.push_back(service);
    }

    // A client sends a raw request, in a copy of its own or in the client's buffer.
    void SendRequest() {
        sp<IVeskService> service = PickClient();
        if (service == nullptr) return;
        const int32_t a = provider_.ConsumeIntegral<int32_t>();
        const int32_t b = provider_.ConsumeIntegral<int32_t>();
        std::vector<uint8_t> bytes =
                provider_.ConsumeBytes<uint8_t>(provider_.ConsumeIntegralInRange<size_t>(0, 256));
        hidl_vec<uint8_t> request;
        if (provider_.ConsumeBool()) {
            request = bytes;  // the transaction's own copy
        } else if (!bytes.empty()) {
            request.setToExternal(bytes.data(), bytes.size());
        }
        g_request = {true, a, b, bytes};
        if (!service->sendRequestRaw(a, b, request).isOk()) Fail("sendRequestRaw failed");
        if (g_request.calls > 1) Fail("one request reached the daemon twice");
        g_request = {};
    }

    // A client installs a callback, or clears it with an empty one.
    void SetCallback() {
        sp<IVeskService> service = PickClient();
        if (service == nullptr) return;
        const auto mode = static_cast<Callback::Mode>(
                provider_.ConsumeIntegralInRange<uint8_t>(0, Callback::kModes));
        sp<IVeskServiceCallback> callback =
                mode == Callback::kModes ? nullptr : new Callback(mode, service);
        if (!service->setCallback(callback).isOk()) Fail("setCallback failed");
    }

    // A client closes.
    void Close() {
        sp<IVeskService> service = PickClient();
        if (service != nullptr && !service->close().isOk()) Fail("close failed");
    }

    // A client goes away.
    void DropClient() {
        if (clients_.empty()) return;
        clients_.erase(clients_.begin() +
                       provider_.ConsumeIntegralInRange<size_t>(0, clients_.size() - 1));
    }

    // The service manager refuses the next publication.
    void RefuseNextPublication() {
        host::FailNextHidlRegistration(::android::UNKNOWN_ERROR);
        refusal_pending_ = true;
    }

    // The daemon starts or stops answering requests with notifications.
    void AnswerRequests() {
        auto it = PickLive();
        g_answer = (it == live_.end() || provider_.ConsumeBool()) ? nullptr : it->second;
    }

    // A servant whose handle is gone keeps working for its clients.
    void Ping() {
        sp<IVeskService> service = PickClient();
        if (service == nullptr) return;
        if (!service->ping().isOk()) Fail("ping failed");
    }

    FuzzedDataProvider& provider_;
    std::map<std::string, VESK_HANDLE> live_;  // by key
    std::set<VESK_HANDLE> released_;           // freed; never live again under this model
    std::vector<sp<IVeskService>> clients_;    // servants that clients hold
    bool refusal_pending_ = false;             // the next publication will be refused
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk_fuzz::QuietLogging();
    // The bridge prints its lines with liblog: built too, and dropped (this fuzzer runs on the
    // host only, with Debian's form of liblog's logger).
    __android_log_set_logger([](const __android_logger_data*, const char*) {});
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider provider(data, size);
    Session session(provider);
    for (size_t operation = 0; operation < kMaxOperations && provider.remaining_bytes() > 0;
         ++operation) {
        session.Step(provider.ConsumeIntegralInRange(0, 12));
    }
    session.End();
    return 0;
}
