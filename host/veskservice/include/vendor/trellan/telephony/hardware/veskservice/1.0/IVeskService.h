// Host stand-in for the code the HIDL generator makes from IVeskService.hal.
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <utils/Errors.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

#include <cstdint>
#include <string>

namespace vendor {
namespace trellan {
namespace telephony {
namespace hardware {
namespace veskservice {
namespace V1_0 {

struct IVeskService : public ::android::hidl::base::V1_0::IBase {
    static const char* descriptor;

    bool isRemote() const override { return false; }

    virtual ::android::hardware::Return<void> sendRequestRaw(
            int32_t a, int32_t b, const ::android::hardware::hidl_vec<uint8_t>& data) = 0;
    virtual ::android::hardware::Return<void> setCallback(
            const ::android::sp<IVeskServiceCallback>& callback) = 0;
    virtual ::android::hardware::Return<void> close() = 0;

    ::android::hardware::Return<void> interfaceChain(interfaceChain_cb _hidl_cb) override;
    ::android::hardware::Return<void> interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) override;

    static ::android::hardware::Return<::android::sp<IVeskService>> castFrom(
            const ::android::sp<::android::hidl::base::V1_0::IBase>& parent, bool emitError = false);

    // The published instance, or null at once when there is none.
    static ::android::sp<IVeskService> tryGetService(const std::string& serviceName = "default",
                                                     bool getStub = false);
    static ::android::sp<IVeskService> tryGetService(const char serviceName[],
                                                     bool getStub = false) {
        std::string str(serviceName != nullptr ? serviceName : "");
        return tryGetService(str, getStub);
    }
    // The published instance; waits while a declared instance is not published yet. Null at
    // once for an instance the manifest does not declare.
    static ::android::sp<IVeskService> getService(const std::string& serviceName = "default",
                                                  bool getStub = false);
    static ::android::sp<IVeskService> getService(const char serviceName[], bool getStub = false) {
        std::string str(serviceName != nullptr ? serviceName : "");
        return getService(str, getStub);
    }

    // Publishes this servant with the hardware service manager; OK (0) on success.
    __attribute__((warn_unused_result)) ::android::status_t registerAsService(
            const std::string& serviceName = "default");
};

}  // namespace V1_0
}  // namespace veskservice
}  // namespace hardware
}  // namespace telephony
}  // namespace trellan
}  // namespace vendor
