// The simulated modem: the raw request handlers vesk-host hands to registerService. Every
// request is decoded and recorded with the name of the service it reached.
#pragma once

#include <libveskservice.h>

#include <cstddef>
#include <string>

namespace vesk_host {

// How many ranges of selected identifiers a decoded selection request lists.
void SetModemListLimit(size_t max_ranges);

// The handler table for service name: each name gets its own handler, so the modem knows which
// service a request came through. Null when every handler is taken (kMaxServices names).
const VESK_ServiceFunctions* ModemFunctionsFor(const std::string& name);

// How many malformed requests the modem has received.
size_t MalformedRequestCount();

}  // namespace vesk_host
