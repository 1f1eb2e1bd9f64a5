// What vesk-host and its client library, preloaded into a user's daemon, say to each other: the
// setup vesk-host hands over (the scenario, where its paths start, how long to wait, which
// instances a manifest declares), and the lines the client sends back, which are vesk-host's
// --json events plus a few control lines of the run itself.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>

#include "HostEvents.h"

namespace vesk_host {

// The environment variable that names the client's two descriptors and its process,
// "SETUP,EVENTS,PID": a file to read the setup from, the pipe to write the lines to, and the
// process that vesk-host started (the only one the client drives).
inline constexpr char kClientChannelVariable[] = "VESK_HOST_CLIENT_CHANNEL";

// The client library's file name, looked for beside vesk-host and in the install's lib/.
inline constexpr char kClientLibraryName[] = "libvesk_host_client.so";

struct ClientSetup {
    std::string scenario;  // the scenario's text, checked by vesk-host already
    std::string label;     // the scenario's name in messages
    std::string base_dir;  // where relative paths of apply steps start
    int64_t timeout_ms = 0;
    bool declare_manifest = false;  // declare exactly instances, as vesk-host --manifest does
    std::map<std::string, std::set<std::string>> instances;
};

std::string EncodeClientSetup(const ClientSetup& setup);
// False when text is not a setup that EncodeClientSetup wrote.
bool DecodeClientSetup(std::string_view text, ClientSetup* setup);

// The control lines. A run goes: loaded; then ready, or expired naming what never came; then,
// after the scenario's events, end.
enum class ClientControl { kLoaded, kReady, kExpired, kEnd };
std::string ControlLine(ClientControl control, const std::string& detail = "");

// One line the client sent: an event, or a control line with its detail.
struct ClientLine {
    bool is_event = false;
    HostEvent event{HostEvent::Type::kStatus};
    ClientControl control = ClientControl::kLoaded;
    std::string detail;
};

// Reads one line as EventPrinter's --json form or ControlLine writes it. A request's decoding is
// left to the reader (the bytes and the pair are all it needs). False for anything else.
bool ParseClientLine(std::string_view line, ClientLine* out);

}  // namespace vesk_host
