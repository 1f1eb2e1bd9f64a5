#include "VeskServiceProviderImpl.h"

namespace quelt_modem {
namespace dovrin {

using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;

android::base::Result<android::sp<IVeskService>> VeskServiceProviderImpl::GetService() {
    android::sp<IVeskService> service = IVeskService::getService("dm0", /*getStub=*/false);
    if (service == nullptr) {
        // Error() carries error number 0, so no system text is appended to the message.
        return android::base::Error() << "Could not find an instance of IVeskservice.";
    }
    return service;
}

}  // namespace dovrin
}  // namespace quelt_modem
