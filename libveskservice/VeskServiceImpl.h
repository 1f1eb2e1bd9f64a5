#pragma once

#include <android-base/thread_annotations.h>
#include <hidl/HidlSupport.h>
#include <hidl/Status.h>
#include <libveskservice.h>
#include <utils/Mutex.h>
#include <utils/StrongPointer.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <atomic>
#include <cstdint>
#include <string>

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
//
// A handler may call back into the library on its own thread. A request that a handler sends
// to its own service runs under the lock its thread holds already, and a handler that releases
// its own service cannot wait for itself: the release detaches the handler at once, and the
// handle is freed when the request that holds the lock on this thread returns.
class VeskServiceImpl : public IVeskService {
  public:
    // name is the service's name as its handle keeps it, for the log.
    explicit VeskServiceImpl(const char* name);
    ~VeskServiceImpl() override;

    ::android::hardware::Return<void> sendRequestRaw(
            int32_t a, int32_t b, const ::android::hardware::hidl_vec<uint8_t>& data) override;
    ::android::hardware::Return<void> setCallback(
            const ::android::sp<IVeskServiceCallback>& callback) override;
    ::android::hardware::Return<void> close() override;

    // Marks result, the outcome of a delivery to called, as checked, and says what the
    // notification returns. A client that is gone (DEAD_OBJECT) is forgotten, unless a newer
    // callback took its place meanwhile, and the result is 0; any other transport failure (a
    // notification too large for the client's binder buffer, for one) leaves the callback
    // installed and gives -1.
    int32_t checkReturnStatus(::android::hardware::Return<void>& result,
                              const ::android::sp<IVeskServiceCallback>& called);

    // The installed callback, as a strong reference of the caller's own.
    ::android::sp<IVeskServiceCallback> currentCallback();

    // Stores handler in *slot (a field of the owning handle) and routes requests through it.
    void linkHandler(VESK_RawRequestHandler* slot, VESK_RawRequestHandler handler);

    // Detaches the owning handle; returns once no request is running its handler.
    void clearHandlerSlot();

    // For a handle released on a thread that is running this servant's handler, which cannot
    // wait for itself: detaches the handler now, so that no request reaches it any more, and
    // has release(handle) called once the request that holds the lock on this thread returns.
    // False, with nothing done, on any other thread: the caller releases at once.
    bool releaseAfterRunningRequest(void (*release)(void*), void* handle);

  private:
    void callHandler(int32_t a, int32_t b, const ::android::hardware::hidl_vec<uint8_t>& data)
            REQUIRES_SHARED(handlerMutex);

    const std::string name;

    // Each lock with what it guards on a cache line of its own: the daemon's notifications
    // write callbackMutex, the binder threads' requests write handlerMutex, and sharing a line
    // would make each path stall the other although they never wait for each other.
    alignas(64) android::Mutex callbackMutex;
    ::android::sp<IVeskServiceCallback> callback GUARDED_BY(callbackMutex);

    alignas(64) WriterPreferringSharedMutex handlerMutex;
    // The slot and the handler in it, a field of the owning handle, both under handlerMutex.
    VESK_RawRequestHandler* handlerSlot GUARDED_BY(handlerMutex)
            PT_GUARDED_BY(handlerMutex) = nullptr;
    // Set once the owning handle is released; requests are then dropped, and say so.
    std::atomic<bool> released{false};
};

}  // namespace quelt_modem
