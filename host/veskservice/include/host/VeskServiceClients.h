// Host-only view through the client-side objects that IVeskService lookups return. A lookup
// hands out a client-side object, as to a client in another process, so it is not the servant
// itself; tests that want to know which servant it reaches ask here. Product code never
// includes this header.
#pragma once

#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

namespace host {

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
