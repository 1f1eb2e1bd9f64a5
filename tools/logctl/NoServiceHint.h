// What vesk-logctl adds when the control service is not found: where to look, which differs
// between a handset and the host build.
#pragma once

namespace vesk_logctl {

// The rest of the "was not found" line, its line end included; it may add lines of its own.
const char* NoServiceHint();

}  // namespace vesk_logctl
