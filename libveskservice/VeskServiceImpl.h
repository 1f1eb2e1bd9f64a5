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
#include <vector>

#include "WriterPreferringSharedMutex.h"

namespace quelt_modem {

using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;

// The servant published for one service name: hands each raw request to the daemon's handler
// and keeps the callback that the service's client installed.
//
// Two things are shared between the binder threads and the daemon's threads, each guarded on
// its own so that neither path can block the other:
//  - callback: a notification is a delivery, counted in deliveryState from beginDelivery to the end
//    of deliver, and calls the callback through a plain pointer that it reads once counted in.
//    A callback that setCallback, close or a dead client replaces is not released at once: it
//    is retired, and released as soon as no delivery runs (by the replacing thread when none
//    does, else by the delivery that ends last). The count and a retiring flag share one atomic
//    word, deliveryState. The replacing thread stores the new pointer, then raises the flag and
//    reads the count in one operation; a delivery counts itself in, then reads the pointer, and
//    on its way out counts itself out only if the flag is down, in one compare-and-swap. With
//    the flag up it counts itself out under callbackMutex instead, and releases what is retired
//    when it is the last: a delivery never touches the servant once it is counted out, so
//    whoever releases the servant's last reference (the handle retires its reference to the
//    servant the same way) cannot pull it from under a delivery's last steps. All of these are
//    sequentially consistent, so a delivery that may still hold the old pointer is either seen
//    by the replacing thread or sees the flag itself: a callback in use is never released, a
//    notification takes no reference and no lock, and a callback may replace itself from inside
//    its own delivery.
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

    // Counts a delivery in. The caller holds a reference to the servant (the registry's entry,
    // through the handle), and must end the delivery with deliver.
    void beginDelivery() { deliveryState.fetch_add(1); }

    // Ends a delivery begun with beginDelivery: passes the notification to the installed callback
    // without copying data, and says what notifyCallback returns: 0 when delivered, when no
    // callback is installed, or when the client is gone (its callback is then forgotten); -1 for
    // null data or size 0 with a callback installed, and for any other failure of the transport
    // (the callback stays). May release this servant, when the handle retired it meanwhile.
    int32_t deliver(int32_t a, int32_t b, const void* data, uint32_t size);

    // Releases ref, a reference that a delivery may be using (the handle's to this servant),
    // once no delivery runs.
    void retire(::android::sp<::android::RefBase> ref);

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

    // After a failed delivery: the client is gone (DEAD_OBJECT) and is forgotten, unless a newer
    // callback took its place meanwhile (0), or it is alive and keeps its callback (-1).
    int32_t checkReturnStatus(::android::hardware::Return<void>& result,
                              const IVeskServiceCallback* called);

    // Installs next (null clears) and retires the callback it replaces.
    void replaceCallback(::android::sp<IVeskServiceCallback> next);

    // Hands what is retired to *done (released by the caller, outside the lock) when no
    // delivery runs; else leaves it for the delivery that ends last.
    void takeRetiredIfIdle(std::vector<::android::sp<::android::RefBase>>* done)
            REQUIRES(callbackMutex);

    // The end of a delivery that found something retired: counts it out under the lock and, when
    // it was the last, releases what is retired (which may include this servant).
    void endRetiringDelivery();

    const std::string name;

    // Each lock with what it guards on a cache line of its own: the daemon's notifications
    // write deliveryState, the binder threads' requests write handlerMutex, and sharing a line
    // would make each path stall the other although they never wait for each other.
    //
    // The deliveries running (the low bits) and kRetiring, raised while something is retired so
    // that the delivery that ends last releases it.
    static constexpr uint32_t kRetiring = uint32_t{1} << 31;
    static constexpr uint32_t kDeliveries = kRetiring - 1;
    alignas(64) std::atomic<uint32_t> deliveryState{0};
    // The installed callback, for deliveries; the reference to it is callback's.
    std::atomic<IVeskServiceCallback*> deliverable{nullptr};

    alignas(64) android::Mutex callbackMutex;
    ::android::sp<IVeskServiceCallback> callback GUARDED_BY(callbackMutex);
    // Replaced callbacks (and the handle's reference to this servant) that a running delivery
    // may still be using.
    std::vector<::android::sp<::android::RefBase>> retired GUARDED_BY(callbackMutex);

    alignas(64) WriterPreferringSharedMutex handlerMutex;
    // The slot and the handler in it, a field of the owning handle, both under handlerMutex.
    VESK_RawRequestHandler* handlerSlot GUARDED_BY(handlerMutex)
            PT_GUARDED_BY(handlerMutex) = nullptr;
    // Set once the owning handle is released; requests are then dropped.
    std::atomic<bool> released{false};
};

}  // namespace quelt_modem
