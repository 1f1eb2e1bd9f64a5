// Host stand-in for the HIDL runtime: the process's hardware service manager.
#pragma once

#include <android/hidl/base/1.0/IBase.h>
#include <utils/Errors.h>

#include <string>

namespace android {
namespace hardware {
namespace details {

// Publishes service under (descriptor, instance); a later publication under the same pair
// replaces the earlier one. Returns OK, or a failure status (UNKNOWN_ERROR for an instance that
// is not declared).
status_t registerAsServiceInternal(const sp<::android::hidl::base::V1_0::IBase>& service,
                                   const std::string& descriptor, const std::string& instance);

// The instance published under (descriptor, instance). Null at once for an undeclared
// instance; for a declared one that is not published, null at once without retry, and with
// retry a wait until it is published (bounded only by the host's wait limit).
sp<::android::hidl::base::V1_0::IBase> getRawServiceInternal(const std::string& descriptor,
                                                             const std::string& instance,
                                                             bool retry, bool getStub);

}  // namespace details
}  // namespace hardware
}  // namespace android
