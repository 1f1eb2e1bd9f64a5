// vesk-logctl: drives the logging control service from a shell on the handset.
#pragma once

#include <android/binder_auto_utils.h>

#include <chrono>
#include <iosfwd>

namespace vesk_logctl {

// The binder service that vesk-logctl calls.
constexpr char kControlServiceName[] =
        "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default";

// How long vesk-logctl waits for the service unless --timeout says otherwise.
constexpr std::chrono::seconds kDefaultTimeout{5};

// Looks name up until it is published or timeout has passed (zero looks once). Empty when it
// was not found in time.
::ndk::SpAIBinder WaitForService(const char* name, std::chrono::milliseconds timeout);

// The whole program, run on its command line: writes its results to out and its errors to
// err, and returns the exit status: 0 when the call returned OK, 1 when the service was not
// found or the call failed, 2 for bad usage.
int VeskLogctlMain(int argc, char** argv, std::ostream& out, std::ostream& err);

}  // namespace vesk_logctl
