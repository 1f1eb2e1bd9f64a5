// How vesk-logctl names the status of a call of the logging control service.
#pragma once

#include <android/binder_auto_utils.h>
#include <android/binder_status.h>

#include <string>

namespace vesk_logctl {

// The name of a binder status code without its STATUS_ prefix ("OK", "BAD_VALUE",
// "UNKNOWN_ERROR", ...), or null for a code that has none.
const char* StatusCodeName(binder_status_t status);

// The status of a call as one line of text: "OK"; "BAD_VALUE (-22)" for a failed transaction;
// "EX_SECURITY (exception -1)" for an exception; "EX_SERVICE_SPECIFIC (exception -8), error 7"
// for a service-specific error; a code without a name reads "status -5". A message the status
// carries follows after ": ".
std::string DescribeStatus(const ::ndk::ScopedAStatus& status);

}  // namespace vesk_logctl
