// Host stand-in for the HIDL runtime: the process's hardware service manager.
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <utils/Errors.h>

#include <string>

namespace android {
namespace hardware {
namespace details {

// Publishes service under (descriptor, instance); a later publication under the same pair
// replaces the earlier one. Returns OK or a failure status.
status_t registerAsServiceInternal(const sp<::android::hidl::base::V1_0::IBase>& service,
                                   const std::string& descriptor, const std::string& instance);

// The instance published under (descriptor, instance), or null.
sp<::android::hidl::base::V1_0::IBase> getRawServiceInternal(const std::string& descriptor,
                                                             const std::string& instance,
                                                             bool retry, bool getStub);

}  // namespace details
}  // namespace hardware
}  // namespace android
