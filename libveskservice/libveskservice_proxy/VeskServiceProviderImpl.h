#pragma once

#include <VeskServiceProvider.h>

namespace quelt_modem {
namespace dovrin {

// Finds "dm0" with the hardware service manager, without waiting for it.
class VeskServiceProviderImpl : public VeskServiceProvider {
  public:
    constexpr VeskServiceProviderImpl() = default;
    android::base::Result<
            android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService>>
    GetService() override;
};

}  // namespace dovrin
}  // namespace quelt_modem
