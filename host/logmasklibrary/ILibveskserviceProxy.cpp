// What the NDK back end of the AIDL compiler makes of ILibveskserviceProxy.aidl: the binder
// class of the interface and its local glue.
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/BnLibveskserviceProxy.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>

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
