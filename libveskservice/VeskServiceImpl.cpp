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
}  // namespace

VeskServiceImpl::~VeskServiceImpl() = default;

Return<void> VeskServiceImpl::sendRequestRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) {
    LogRawRequest();
    WriterPreferringSharedMutex::SharedLock lock(handlerMutex);
    if (handlerSlot != nullptr && *handlerSlot != nullptr) {
        // The handler reads the transaction's own bytes: no copy on the way into the daemon.
        (*handlerSlot)(a, b, data.data(), static_cast<uint32_t>(data.size()));
    }
    return Void();
}

Return<void> VeskServiceImpl::setCallback(const sp<IVeskServiceCallback>& newCallback) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "setCallback");
    sp<IVeskServiceCallback> old = newCallback;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        std::swap(callback, old);
    }
    // The old callback is released here, outside the lock.
    return Void();
}

Return<void> VeskServiceImpl::close() {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "close");
    sp<IVeskServiceCallback> old;
    {
        std::lock_guard<std::mutex> lock(callbackMutex);
        std::swap(callback, old);
    }
    return Void();
}

void VeskServiceImpl::checkReturnStatus(Return<void>& result) {
    if (!result.isOk()) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag,
                            "checkReturnStatus: unable to call callback. Client may be died.");
        close().isOk();
    }
}

sp<IVeskServiceCallback> VeskServiceImpl::currentCallback() {
    std::lock_guard<std::mutex> lock(callbackMutex);
    return callback;
}

void VeskServiceImpl::linkHandler(VESK_RawRequestHandler* slot, VESK_RawRequestHandler handler) {
    std::unique_lock<WriterPreferringSharedMutex> lock(handlerMutex);
    *slot = handler;
    handlerSlot = slot;
}

void VeskServiceImpl::clearHandlerSlot() {
    std::unique_lock<WriterPreferringSharedMutex> lock(handlerMutex);
    handlerSlot = nullptr;
}

}  // namespace quelt_modem
