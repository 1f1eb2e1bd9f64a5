// Host stand-in for the code the HIDL generator makes for the veskservice@1.0 package.
#include <hidl/ServiceManagement.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

using ::android::sp;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::android::hidl::base::V1_0::IBase;

namespace vendor {
namespace trellan {
namespace telephony {
namespace hardware {
namespace veskservice {
namespace V1_0 {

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
    sp<IBase> base = ::android::hardware::details::getRawServiceInternal(
            IVeskService::descriptor, serviceName, retry, getStub);
    if (base == nullptr) return nullptr;
    return IVeskService::castFrom(base);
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
