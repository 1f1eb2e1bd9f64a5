// Host-only view through the client-side objects that IVeskService lookups return. A lookup
// hands out a client-side object, as to a client in another process, so it is not the servant
// itself; tests that want to know which servant it reaches ask here. Product code never
// includes this header.
#pragma once

#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

// Sees each raw request that a client-side object hands to its servant, on the caller's thread,
// before the servant does: the instance name the client looked up, the two words and the bytes,
// lent for the call. A request that would not fit a transaction is not seen: it reaches nobody.
using VeskServiceRequestObserver = void (*)(const std::string& instance, int32_t a, int32_t b,
                                            const uint8_t* data, size_t size);

// Installs observer (null removes it) for every client-side object, old and new. For the host
// tools that run a scenario inside a daemon's own process.
void SetVeskServiceRequestObserver(VeskServiceRequestObserver observer);

// The servant behind a client-side object; any other reference (null included) as it is.
android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService> LocalVeskService(
        const android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService>&
                service);

// The client's callback behind the client-side object that a servant received.
android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback>
LocalVeskServiceCallback(
        const android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback>&
                callback);

// Makes the client that passed callback to a servant die, as far as the servant can tell:
// every call through the client-side object of callback fails with DEAD_OBJECT from now on.
// False when no servant holds callback through a client-side object.
bool KillVeskServiceCallback(
        const android::sp<vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback>&
                callback);

}  // namespace host
