// Host stand-in for the code the HIDL generator makes for the veskservice@1.0 package.
//
// A client that looks a service up gets a client-side object, as a client in another process
// does on a device, and so does a servant that receives a client's callback: each call through
// one is held to what a transaction between two processes may carry (host/HidlTransport.h) and
// then reaches the object behind it on the caller's thread, its byte vector lent, not copied.
// As with the driver's proxies, one object stands for one target at a time, so the same
// callback passed twice arrives as the same reference.
#include <hidl/ServiceManagement.h>
#include <host/HidlTransport.h>
#include <host/VeskServiceClients.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <utility>

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::android::hidl::base::V1_0::IBase;

namespace vendor {
namespace trellan {
namespace telephony {
namespace hardware {
namespace veskservice {
namespace V1_0 {

namespace {

std::atomic<host::VeskServiceRequestObserver> request_observer{nullptr};

// The client-side objects of one interface, by the object they stand for.
template <typename Proxy, typename Interface>
class ProxyCache {
  public:
    static ProxyCache& instance() {
        static auto* cache = new ProxyCache();  // never destroyed, like the service manager
        return *cache;
    }

    // target itself when it is null or a client-side object already, else its proxy, made with
    // target and args when there is none.
    template <typename... Args>
    sp<Interface> wrap(const sp<Interface>& target, const Args&... args) {
        if (target == nullptr || target->isRemote()) return target;
        sp<Proxy> proxy;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            wp<Proxy>& entry = proxies_[target.get()];
            proxy = entry.promote();
            if (proxy == nullptr) {
                proxy = new Proxy(target, args...);
                entry = proxy;
            }
        }
        return proxy;  // released, if at all, outside the lock: its destructor takes it
    }

    // The proxy of target, when one exists now.
    sp<Proxy> find(const Interface* target) {
        sp<Proxy> proxy;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = proxies_.find(target);
            if (it != proxies_.end()) proxy = it->second.promote();
        }
        return proxy;
    }

    void forget(const Interface* target, const Proxy* proxy) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = proxies_.find(target);
        // A newer proxy may have taken the place of one that was being destroyed.
        if (it != proxies_.end() && it->second.unsafe_get() == proxy) proxies_.erase(it);
    }

  private:
    std::mutex mutex_;
    std::map<const Interface*, wp<Proxy>> proxies_;
};

class BpHwVeskServiceCallback : public IVeskServiceCallback {
  public:
    explicit BpHwVeskServiceCallback(const sp<IVeskServiceCallback>& target) : target_(target) {}
    ~BpHwVeskServiceCallback() override {
        ProxyCache<BpHwVeskServiceCallback, IVeskServiceCallback>::instance().forget(target_.get(),
                                                                                     this);
    }

    bool isRemote() const override { return true; }

    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        if (dead_.load()) return ::android::hardware::Status::fromStatusT(::android::DEAD_OBJECT);
        const ::android::hardware::Status fits = host::HidlTransactionStatus(data.size());
        if (!fits.isOk()) return fits;
        return target_->onCallbackRaw(a, b, data);
    }

    const sp<IVeskServiceCallback>& target() const { return target_; }
    void die() { dead_ = true; }

  private:
    const sp<IVeskServiceCallback> target_;
    std::atomic<bool> dead_{false};  // the client's process is gone
};

class BpHwVeskService : public IVeskService {
  public:
    // instance: the name the client looked the service up by.
    BpHwVeskService(const sp<IVeskService>& target, std::string instance)
        : target_(target), instance_(std::move(instance)) {}
    ~BpHwVeskService() override {
        ProxyCache<BpHwVeskService, IVeskService>::instance().forget(target_.get(), this);
    }

    bool isRemote() const override { return true; }

    Return<void> sendRequestRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        const ::android::hardware::Status fits = host::HidlTransactionStatus(data.size());
        if (!fits.isOk()) return fits;
        if (const auto observer = request_observer.load()) {
            observer(instance_, a, b, data.data(), data.size());
        }
        return target_->sendRequestRaw(a, b, data);
    }

    // The servant receives the client's callback as a client-side object of its own.
    Return<void> setCallback(const sp<IVeskServiceCallback>& callback) override {
        return target_->setCallback(
                ProxyCache<BpHwVeskServiceCallback, IVeskServiceCallback>::instance().wrap(
                        callback));
    }

    Return<void> close() override { return target_->close(); }

    const sp<IVeskService>& target() const { return target_; }

  private:
    const sp<IVeskService> target_;
    const std::string instance_;
};

}  // namespace

const char* IVeskService::descriptor =
        "vendor.trellan.telephony.hardware.veskservice@1.0::IVeskService";
const char* IVeskServiceCallback::descriptor =
        "vendor.trellan.telephony.hardware.veskservice@1.0::IVeskServiceCallback";

Return<void> IVeskService::interfaceChain(interfaceChain_cb _hidl_cb) {
    _hidl_cb({IVeskService::descriptor, IBase::descriptor});
    return Void();
}

Return<void> IVeskService::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    _hidl_cb(IVeskService::descriptor);
    return Void();
}

Return<sp<IVeskService>> IVeskService::castFrom(const sp<IBase>& parent, bool /*emitError*/) {
    return sp<IVeskService>(dynamic_cast<IVeskService*>(parent.get()));
}

namespace {
sp<IVeskService> lookUp(const std::string& serviceName, bool retry, bool getStub) {
    // The package has no passthrough implementation for a stub to come from, so a handset
    // finds none.
    if (getStub) return nullptr;
    sp<IBase> base = ::android::hardware::details::getRawServiceInternal(
            IVeskService::descriptor, serviceName, retry, getStub);
    if (base == nullptr) return nullptr;
    return ProxyCache<BpHwVeskService, IVeskService>::instance().wrap(IVeskService::castFrom(base),
                                                                      serviceName);
}
}  // namespace

sp<IVeskService> IVeskService::tryGetService(const std::string& serviceName, bool getStub) {
    return lookUp(serviceName, /*retry=*/false, getStub);
}

sp<IVeskService> IVeskService::getService(const std::string& serviceName, bool getStub) {
    return lookUp(serviceName, /*retry=*/true, getStub);
}

::android::status_t IVeskService::registerAsService(const std::string& serviceName) {
    return ::android::hardware::details::registerAsServiceInternal(this, IVeskService::descriptor,
                                                                   serviceName);
}

Return<void> IVeskServiceCallback::interfaceChain(interfaceChain_cb _hidl_cb) {
    _hidl_cb({IVeskServiceCallback::descriptor, IBase::descriptor});
    return Void();
}

Return<void> IVeskServiceCallback::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    _hidl_cb(IVeskServiceCallback::descriptor);
    return Void();
}

Return<sp<IVeskServiceCallback>> IVeskServiceCallback::castFrom(const sp<IBase>& parent,
                                                                bool /*emitError*/) {
    return sp<IVeskServiceCallback>(dynamic_cast<IVeskServiceCallback*>(parent.get()));
}

}  // namespace V1_0
}  // namespace veskservice
}  // namespace hardware
}  // namespace telephony
}  // namespace trellan
}  // namespace vendor

namespace host {

using ::vendor::trellan::telephony::hardware::veskservice::V1_0::BpHwVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::BpHwVeskServiceCallback;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::ProxyCache;

// Only the client-side objects of this file answer isRemote with true.
sp<IVeskService> LocalVeskService(const sp<IVeskService>& service) {
    if (service == nullptr || !service->isRemote()) return service;
    return static_cast<BpHwVeskService*>(service.get())->target();
}

bool KillVeskServiceCallback(const sp<IVeskServiceCallback>& callback) {
    if (callback == nullptr) return false;
    sp<BpHwVeskServiceCallback> proxy =
            ProxyCache<BpHwVeskServiceCallback, IVeskServiceCallback>::instance().find(
                    callback.get());
    if (proxy == nullptr) return false;
    proxy->die();
    return true;
}

void SetVeskServiceRequestObserver(VeskServiceRequestObserver observer) {
    ::vendor::trellan::telephony::hardware::veskservice::V1_0::request_observer = observer;
}

sp<IVeskServiceCallback> LocalVeskServiceCallback(const sp<IVeskServiceCallback>& callback) {
    if (callback == nullptr || !callback->isRemote()) return callback;
    return static_cast<BpHwVeskServiceCallback*>(callback.get())->target();
}

}  // namespace host
