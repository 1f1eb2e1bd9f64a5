#include "VeskServiceImpl.h"

#include <android/log.h>

#include <cerrno>
#include <utility>

namespace quelt_modem {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;

namespace {
constexpr char kTag[] = "libveskservice";

// Writes the line of every raw request. liblog decides with __android_log_is_loggable (at the
// default priority VERBOSE) whether a line goes out, but only after the set-up of a formatted
// print; asking it the same question first makes a filtered line several times cheaper, and the
// line is still written exactly when it would have been, as the same text, tag and priority.
void LogRawRequest() {
    const int savedErrno = errno;  // as the print itself would leave it
    const bool loggable =
            __android_log_is_loggable(ANDROID_LOG_DEBUG, kTag, ANDROID_LOG_VERBOSE) != 0;
    errno = savedErrno;
    if (loggable) __android_log_print(ANDROID_LOG_DEBUG, kTag, "sendRequestRaw");
}

struct RequestFrame;
// The requests running on this thread, innermost first.
thread_local RequestFrame* t_innermostRequest = nullptr;

// One request that holds its servant's handler lock on this thread, for as long as it runs.
// It takes the thread's list by reference: a request looks the thread's storage up once.
// This thread's list, looked up once per request: the compiler would look a thread_local up
// again at each use, and in a shared library each look-up is a call.
RequestFrame*& ThisThreadsRequests() {
    RequestFrame** list = &t_innermostRequest;
    asm("" : "+r"(list));  // the address, computed once, is used as it is from here on
    return *list;
}

struct RequestFrame {
    RequestFrame(RequestFrame*& innermost, VeskServiceImpl* servant)
        : servant(servant), outer(innermost), innermost(innermost) {
        innermost = this;
    }
    ~RequestFrame() {
        innermost = outer;
        // After the lock is let go: the release waits for other threads' running handlers.
        if (release != nullptr) release(handle);
    }
    RequestFrame(const RequestFrame&) = delete;
    RequestFrame& operator=(const RequestFrame&) = delete;

    // The request of servant that holds its lock on this thread, or null.
    static RequestFrame* find(RequestFrame* innermost, const VeskServiceImpl* servant) {
        for (RequestFrame* frame = innermost; frame != nullptr; frame = frame->outer) {
            if (frame->servant == servant) return frame;
        }
        return nullptr;
    }

    VeskServiceImpl* const servant;
    RequestFrame* const outer;
    RequestFrame*& innermost;
    // A release of the servant's handle made while this request ran, and the servant kept
    // alive until it is done.
    void (*release)(void*) = nullptr;
    void* handle = nullptr;
    sp<VeskServiceImpl> keepAlive;
};
}  // namespace

VeskServiceImpl::VeskServiceImpl(const char* name) : name(name != nullptr ? name : "") {}

VeskServiceImpl::~VeskServiceImpl() = default;

Return<void> VeskServiceImpl::sendRequestRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) {
    LogRawRequest();
    RequestFrame*& innermost = ThisThreadsRequests();
    if (RequestFrame::find(innermost, this) != nullptr) {
        // Sent from inside one of our handlers on this thread, whose request holds the lock
        // already; taking it again could wait behind a releasing thread that waits for us.
        handlerMutex.assertHeldShared();
        callHandler(a, b, data);
        return Void();
    }
    RequestFrame frame(innermost, this);  // outlives the lock: a release it carries runs after it
    WriterPreferringSharedMutex::SharedLock lock(handlerMutex);
    callHandler(a, b, data);
    return Void();
}

void VeskServiceImpl::callHandler(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) {
    // Still published, so clients still reach us; the daemon no longer listens.
    if (released.load()) return;
    if (handlerSlot != nullptr && *handlerSlot != nullptr) {
        // The handler reads the transaction's own bytes: no copy on the way into the daemon.
        (*handlerSlot)(a, b, data.data(), static_cast<uint32_t>(data.size()));
    }
}

Return<void> VeskServiceImpl::setCallback(const sp<IVeskServiceCallback>& newCallback) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "setCallback");
    replaceCallback(newCallback);
    return Void();
}

Return<void> VeskServiceImpl::close() {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "close");
    replaceCallback(nullptr);
    return Void();
}

void VeskServiceImpl::replaceCallback(sp<IVeskServiceCallback> next) {
    std::vector<sp<::android::RefBase>> done;  // released last, outside the lock
    ::android::Mutex::Autolock lock(callbackMutex);
    deliverable.store(next.get());
    std::swap(callback, next);
    if (next != nullptr) retired.push_back(std::move(next));
    takeRetiredIfIdle(&done);
}

void VeskServiceImpl::retire(sp<::android::RefBase> ref) {
    std::vector<sp<::android::RefBase>> done;  // may hold the last reference to this servant
    ::android::Mutex::Autolock lock(callbackMutex);
    retired.push_back(std::move(ref));
    takeRetiredIfIdle(&done);
}

void VeskServiceImpl::takeRetiredIfIdle(std::vector<sp<::android::RefBase>>* done) {
    if (retired.empty()) return;
    // Raised as the count is read: a delivery still counted in then sees it on its way out, and
    // one that begins now counts itself out under this lock, after the flag is lowered.
    if ((deliveryState.fetch_or(kRetiring) & kDeliveries) != 0) return;
    done->swap(retired);
    deliveryState.fetch_and(~kRetiring);
}

void VeskServiceImpl::endRetiringDelivery() {
    std::vector<sp<::android::RefBase>> done;  // may hold the last reference to this servant
    ::android::Mutex::Autolock lock(callbackMutex);
    if ((deliveryState.fetch_sub(1) & kDeliveries) != 1) return;
    done.swap(retired);
    deliveryState.fetch_and(~kRetiring);
}

int32_t VeskServiceImpl::deliver(int32_t a, int32_t b, const void* data, uint32_t size) {
    int32_t status = 0;
    // Counted in, so this callback stays alive until the delivery is counted out.
    if (IVeskServiceCallback* target = deliverable.load()) {
        if (data == nullptr || size == 0) {
            __android_log_print(ANDROID_LOG_DEBUG, kTag, "invalid data");
            status = -1;
        } else {
            // Lent, not copied: the daemon keeps the buffer valid until we return, and never
            // shares it for writing, so the const_cast only satisfies the vector's interface.
            hidl_vec<uint8_t> payload;
            payload.setToExternal(static_cast<uint8_t*>(const_cast<void*>(data)), size);
            Return<void> result = target->onCallbackRaw(a, b, payload);
            status = checkReturnStatus(result, target);
        }
    }
    // Counted out here while nothing is retired; the servant may go at once, so nothing of it
    // is touched after the exchange. Else counted out under the lock, by the last step.
    uint32_t state = deliveryState.load();
    while ((state & kRetiring) == 0) {
        if (deliveryState.compare_exchange_weak(state, state - 1)) return status;
    }
    endRetiringDelivery();
    return status;
}

int32_t VeskServiceImpl::checkReturnStatus(Return<void>& result,
                                           const IVeskServiceCallback* called) {
    if (result.isOk()) return 0;
    if (!result.isDeadObject()) {
        // The client is alive: it keeps its callback, and the daemon learns that this one
        // notification did not arrive.
        __android_log_print(ANDROID_LOG_DEBUG, kTag,
                            "checkReturnStatus: unable to call callback: %s. Callback kept.",
                            result.description().c_str());
        return -1;
    }
    // Worded as the daemon's log readers expect it.
    __android_log_print(ANDROID_LOG_DEBUG, kTag,
                        "checkReturnStatus: unable to call callback. Client may be died.");
    // Forget the callback that failed, not one that a client installed since. This delivery
    // is still counted in, so the retired callback outlives it.
    bool forgotten = false;
    {
        ::android::Mutex::Autolock lock(callbackMutex);
        if (callback.get() == called) {
            deliverable.store(nullptr);
            retired.push_back(std::move(callback));
            callback = nullptr;
            deliveryState.fetch_or(kRetiring);
            forgotten = true;
        }
    }
    if (forgotten) __android_log_print(ANDROID_LOG_DEBUG, kTag, "close");
    return 0;
}

sp<IVeskServiceCallback> VeskServiceImpl::currentCallback() {
    ::android::Mutex::Autolock lock(callbackMutex);
    return callback;
}

void VeskServiceImpl::linkHandler(VESK_RawRequestHandler* slot, VESK_RawRequestHandler handler) {
    WriterPreferringSharedMutex::ExclusiveLock lock(handlerMutex);
    *slot = handler;
    handlerSlot = slot;
}

void VeskServiceImpl::clearHandlerSlot() {
    WriterPreferringSharedMutex::ExclusiveLock lock(handlerMutex);
    handlerSlot = nullptr;
    released = true;
}

bool VeskServiceImpl::releaseAfterRunningRequest(void (*release)(void*), void* handle) {
    RequestFrame* frame = RequestFrame::find(t_innermostRequest, this);
    if (frame == nullptr) return false;
    // Requests that start from now on, on any thread, find the handler gone.
    released = true;
    frame->release = release;
    frame->handle = handle;
    frame->keepAlive = this;
    return true;
}

}  // namespace quelt_modem
