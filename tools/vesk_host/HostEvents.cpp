#include "HostEvents.h"

namespace vesk_host {

EventRecorder& Recorder() {
    // Never destroyed: the library's handlers and loggers may run until the process ends.
    static auto* recorder = new EventRecorder();
    return *recorder;
}

}  // namespace vesk_host
