#include "VeskServiceProviderImpl.h"

namespace quelt_modem {
namespace dovrin {

using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;

android::base::Result<android::sp<IVeskService>> VeskServiceProviderImpl::GetService() {
    // The lookup that does not wait: it runs with the control service's mutex held on a binder
    // thread, and a "dm0" that is declared but failed to register would otherwise block that
    // thread, and every later request, for ever. None found is the empty reference.
    android::sp<IVeskService> service = IVeskService::tryGetService("dm0", /*getStub=*/false);
    if (service == nullptr) {
        // Error() carries error number 0, so no system text is appended to the message. The
        // name's lower-case "s" is kept as the log readers expect it.
        return android::base::Error() << "Could not find an instance of IVeskservice.";
    }
    return service;
}

}  // namespace dovrin
}  // namespace quelt_modem
