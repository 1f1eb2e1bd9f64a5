// What the NDK back end of the AIDL compiler makes of ILibveskserviceProxy.aidl: the binder
// class of the interface and its local glue.
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/BnLibveskserviceProxy.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <host/BinderTransport.h>

#include <functional>

namespace aidl {
namespace com {
namespace zorvex {
namespace quelt {
namespace modem {
namespace logmasklibrary {
namespace {

// One binder class per process; made on first use so that no static initialisation order
// matters.
const AIBinder_Class* LibveskserviceProxyClass() {
    static const AIBinder_Class* clazz =
            ::ndk::ICInterface::defineClass(ILibveskserviceProxy::descriptor);
    return clazz;
}

// The client side of a remote binder: each call is one transaction, whose parcel holds the
// interface token and the arguments. The object behind the binder runs it.
class BpLibveskserviceProxy : public ILibveskserviceProxy {
  public:
    explicit BpLibveskserviceProxy(const ::ndk::SpAIBinder& binder) : binder_(binder) {}

    ::ndk::SpAIBinder asBinder() override { return binder_; }
    bool isRemote() override { return true; }

    ::ndk::ScopedAStatus startModemLogging() override {
        return Call(0, [](ILibveskserviceProxy& target) { return target.startModemLogging(); });
    }
    ::ndk::ScopedAStatus stopModemLogging() override {
        return Call(0, [](ILibveskserviceProxy& target) { return target.stopModemLogging(); });
    }
    ::ndk::ScopedAStatus applyLogMask(const std::string& in_logMaskPath,
                                      const std::string& in_metricPath,
                                      const std::string& in_configPath) override {
        const size_t size = host::ParcelStringSize(in_logMaskPath) +
                            host::ParcelStringSize(in_metricPath) +
                            host::ParcelStringSize(in_configPath);
        return Call(size, [&](ILibveskserviceProxy& target) {
            return target.applyLogMask(in_logMaskPath, in_metricPath, in_configPath);
        });
    }
    ::ndk::ScopedAStatus dumpLogBuffer(const std::string& in_text) override {
        return Call(host::ParcelStringSize(in_text),
                    [&](ILibveskserviceProxy& target) { return target.dumpLogBuffer(in_text); });
    }
    ::ndk::ScopedAStatus getInterfaceVersion(int32_t* _aidl_return) override {
        return Call(0, [&](ILibveskserviceProxy& target) {
            return target.getInterfaceVersion(_aidl_return);
        });
    }
    ::ndk::ScopedAStatus getInterfaceHash(std::string* _aidl_return) override {
        return Call(0, [&](ILibveskserviceProxy& target) {
            return target.getInterfaceHash(_aidl_return);
        });
    }

  private:
    // Sends one call whose arguments take argumentsSize bytes of the parcel. A transport
    // failure comes back as a failed-transaction status carrying the transport's code.
    ::ndk::ScopedAStatus Call(size_t argumentsSize,
                              const std::function<::ndk::ScopedAStatus(ILibveskserviceProxy&)>& call) {
        const size_t size = host::ParcelInterfaceTokenSize(descriptor) + argumentsSize;
        ::ndk::ScopedAStatus result;
        const binder_status_t transport =
                host::Transact(binder_.get(), size, [&](AIBinder* local) -> binder_status_t {
                    auto target = std::static_pointer_cast<ILibveskserviceProxy>(
                            ::ndk::ICInterface::asInterface(local));
                    if (target == nullptr) return STATUS_UNKNOWN_TRANSACTION;
                    result = call(*target);
                    return STATUS_OK;
                });
        if (transport != STATUS_OK) return ::ndk::ScopedAStatus::fromStatus(transport);
        return result;
    }

    const ::ndk::SpAIBinder binder_;
};

}  // namespace

const char* ILibveskserviceProxy::descriptor =
        "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy";
// Defined here too, so that callers may bind references to it.
const int32_t ILibveskserviceProxy::version;

ILibveskserviceProxy::ILibveskserviceProxy() = default;
ILibveskserviceProxy::~ILibveskserviceProxy() = default;

std::shared_ptr<ILibveskserviceProxy> ILibveskserviceProxy::fromBinder(
        const ::ndk::SpAIBinder& binder) {
    if (!AIBinder_associateClass(binder.get(), LibveskserviceProxyClass())) return nullptr;
    if (AIBinder_isRemote(binder.get())) {
        return ::ndk::SharedRefBase::make<BpLibveskserviceProxy>(binder);
    }
    return std::static_pointer_cast<ILibveskserviceProxy>(
            ::ndk::ICInterface::asInterface(binder.get()));
}

BnLibveskserviceProxy::BnLibveskserviceProxy() = default;
BnLibveskserviceProxy::~BnLibveskserviceProxy() = default;

::ndk::ScopedAStatus BnLibveskserviceProxy::getInterfaceVersion(int32_t* _aidl_return) {
    *_aidl_return = ILibveskserviceProxy::version;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus BnLibveskserviceProxy::getInterfaceHash(std::string* _aidl_return) {
    *_aidl_return = ILibveskserviceProxy::hash;
    return ::ndk::ScopedAStatus::ok();
}

::ndk::SpAIBinder BnLibveskserviceProxy::createBinder() {
    return ::ndk::SpAIBinder(AIBinder_new(
            LibveskserviceProxyClass(), static_cast<void*>(static_cast<::ndk::ICInterface*>(this))));
}

}  // namespace logmasklibrary
}  // namespace modem
}  // namespace quelt
}  // namespace zorvex
}  // namespace com
}  // namespace aidl
