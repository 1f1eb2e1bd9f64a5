// Host stand-in for the HIDL thread pool. Calls between a client and a servant in this process go
// straight to the servant on the caller's thread, so no thread has to wait for them: the pool's
// size is taken and forgotten, and a joining thread stays parked until the process ends, as a
// daemon's main thread does on a device.
#include <hidl/HidlTransportSupport.h>
#include <unistd.h>

namespace android {
namespace hardware {

void configureRpcThreadpool(size_t /*maxThreads*/, bool /*callerWillJoin*/) {}

void joinRpcThreadpool() {
    for (;;) pause();  // a handled signal wakes it; park again
}

}  // namespace hardware
}  // namespace android
