// vesk-host --daemon: runs a user's daemon with the client library preloaded, and prints the
// events the client sends back from inside the daemon's process as an ordinary run prints its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "DaemonChannel.h"
#include "EventPrinter.h"
#include "Scenario.h"

namespace vesk_host {

struct DaemonCommand {
    std::string program;  // run as execvp runs it: a name without '/' is looked up in PATH
    std::vector<std::string> args;
    bool keep_stdin = true;  // false when vesk-host read the scenario from its standard input
};

struct DaemonOutcome {
    std::string error;  // why the run did not end as it should, else empty
    size_t failed_calls = 0;
    size_t malformed_requests = 0;
};

// The client library beside this program (the build) or in the install's lib/ beside its bin/;
// empty when neither is there.
std::string FindClientLibrary();

// Runs command with client_library preloaded, hands it setup, and prints through printer what
// the client reports while it runs steps (the scenario setup holds, parsed). Requests are
// decoded here, listing at most max_ranges ranges. The program is ended when the scenario has
// ended or cannot go on; nothing it started through vesk-host is left running.
DaemonOutcome RunDaemon(const DaemonCommand& command, const std::string& client_library,
                        const ClientSetup& setup, const std::vector<Step>& steps,
                        EventPrinter& printer, size_t max_ranges);

}  // namespace vesk_host
