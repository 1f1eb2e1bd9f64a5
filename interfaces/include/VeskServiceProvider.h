#pragma once

#include <android-base/result.h>
#include <utils/StrongPointer.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

namespace quelt_modem {
namespace dovrin {

// Finds the modem's diagnostic-monitor service ("dm0") for the logging control service.
class VeskServiceProvider {
  public:
    virtual ~VeskServiceProvider() = default;

    virtual android::base::Result<
            android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService>>
    GetService() = 0;
};

}  // namespace dovrin
}  // namespace quelt_modem
