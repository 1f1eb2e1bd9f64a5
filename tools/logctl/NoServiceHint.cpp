// On a handset the control service is in the daemon's process, reached through the vendor
// binder: when it is not published, "dm0" was not registered.
#include "NoServiceHint.h"

namespace vesk_logctl {

const char* NoServiceHint() {
    return " (is \"dm0\" registered by the daemon?)\n";
}

}  // namespace vesk_logctl
