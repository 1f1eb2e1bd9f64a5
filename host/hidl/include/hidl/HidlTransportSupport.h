// Host stand-in for the HIDL runtime: the process's thread pool for incoming HIDL calls.
#pragma once

#include <cstddef>

namespace android {
namespace hardware {

// Sets how many threads serve incoming HIDL calls, counting the caller when it will join.
void configureRpcThreadpool(size_t maxThreads, bool callerWillJoin);

// Makes the calling thread serve incoming HIDL calls; it does not return while the process runs.
void joinRpcThreadpool();

}  // namespace hardware
}  // namespace android
