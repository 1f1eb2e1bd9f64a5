#pragma once

#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <libveskservice.h>
#include <utils/StrongPointer.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <mutex>

#include "WriterPreferringSharedMutex.h"

namespace quelt_modem {

using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;

// The servant published for one service name: hands each raw request to the daemon's handler
// and keeps the callback that the service's client installed.
//
// Two things are shared between the binder threads and the daemon's thread, each under a lock
// of its own so that neither path can block the other:
//  - callback: a delivery copies the strong reference under callbackMutex and calls it with the
//    lock released, so a concurrent setCallback or close cannot free the callback in use, and a
//    client that calls back into the servant from its callback cannot deadlock;
//  - handlerSlot: requests hold handlerMutex shared while the daemon's handler runs, and the
//    handle clears the slot under it exclusively before it is freed, so the handle outlives
//    every running handler while concurrent requests still run side by side. A handle being
//    released holds back new requests, so a stream of them cannot delay it forever.
class VeskServiceImpl : public IVeskService {
  public:
    VeskServiceImpl() = default;
    ~VeskServiceImpl() override;

    ::android::hardware::Return<void> sendRequestRaw(
            int32_t a, int32_t b, const ::android::hardware::hidl_vec<uint8_t>& data) override;
    ::android::hardware::Return<void> setCallback(
            const ::android::sp<IVeskServiceCallback>& callback) override;
    ::android::hardware::Return<void> close() override;

    // Marks result as checked; a failed delivery means the client is gone, so its callback is
    // forgotten.
    void checkReturnStatus(::android::hardware::Return<void>& result);

    // The installed callback, as a strong reference of the caller's own.
    ::android::sp<IVeskServiceCallback> currentCallback();

    // Stores handler in *slot (a field of the owning handle) and routes requests through it.
    void linkHandler(VESK_RawRequestHandler* slot, VESK_RawRequestHandler handler);

    // Detaches the owning handle; returns once no request is running its handler.
    void clearHandlerSlot();

  private:
    // Each lock with what it guards on a cache line of its own: the daemon's notifications
    // write callbackMutex, the binder threads' requests write handlerMutex, and sharing a line
    // would make each path stall the other although they never wait for each other.
    alignas(64) std::mutex callbackMutex;
    ::android::sp<IVeskServiceCallback> callback;  // guarded by callbackMutex

    alignas(64) WriterPreferringSharedMutex handlerMutex;
    VESK_RawRequestHandler* handlerSlot = nullptr;  // guarded by handlerMutex
};

}  // namespace quelt_modem
