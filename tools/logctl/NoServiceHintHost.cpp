// The host build's stand-ins keep their service managers in one process, with no transport to
// another: vesk-logctl can never reach a daemon's control service here, so it says where to go.
#include "NoServiceHint.h"

namespace vesk_logctl {

const char* NoServiceHint() {
    return "\n"
           "vesk-logctl: this host build has no transport between processes, so vesk-logctl\n"
           "cannot reach a daemon's service here; to drive a daemon on the host, run it under\n"
           "vesk-host --daemon PROGRAM SCENARIO\n";
}

}  // namespace vesk_logctl
