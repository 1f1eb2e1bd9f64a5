// Host stand-in for the code the HIDL generator makes from IVeskServiceCallback.hal.
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>

#include <cstdint>
#include <string>

namespace vendor {
namespace trellan {
namespace telephony {
namespace hardware {
namespace veskservice {
namespace V1_0 {

struct IVeskServiceCallback : public ::android::hidl::base::V1_0::IBase {
    static const char* descriptor;

    bool isRemote() const override { return false; }

    virtual ::android::hardware::Return<void> onCallbackRaw(
            int32_t a, int32_t b, const ::android::hardware::hidl_vec<uint8_t>& data) = 0;

    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;

    static ::android::hardware::Return<::android::sp<IVeskServiceCallback>> castFrom(
            const ::android::sp<::android::hidl::base::V1_0::IBase>& parent, bool emitError = false);
};

}  // namespace V1_0
}  // namespace veskservice
}  // namespace hardware
}  // namespace telephony
}  // namespace trellan
}  // namespace vendor
