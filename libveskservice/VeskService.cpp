#include "VeskService.h"

#include <android/log.h>

#include <cstring>

namespace quelt_modem {

using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

namespace {
constexpr char kTag[] = "libveskservice";
}  // namespace

VeskService* VeskService::makeInstance(const char* name, const VESK_ServiceFunctions* functions) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    auto* handle = new VeskService(name);
    handle->setServiceFunction(functions);
    return handle;
}

VeskService::VeskService(const char* name) {
    if (name == nullptr) return;
    // serviceName is zeroed and one longer than the copy, so it always stays terminated.
    std::strncpy(serviceName, name, kMaxNameLength);
    serviceImpl = new VeskServiceImpl(serviceName);
}

void VeskService::destroy(VeskService* handle) {
    if (handle == nullptr) return;
    // On a thread inside this service's own handler the release cannot wait for that handler;
    // the handle is freed once the request returns.
    if (handle->serviceImpl != nullptr &&
        handle->serviceImpl->releaseAfterRunningRequest(
                [](void* deferred) { delete static_cast<VeskService*>(deferred); }, handle)) {
        return;
    }
    delete handle;
}

VeskService::~VeskService() {
    // Waits for running requests: the servant may outlive us, our handler field may not.
    if (serviceImpl != nullptr) serviceImpl->clearHandlerSlot();
}

void VeskService::setServiceFunction(const VESK_ServiceFunctions* functions) {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "[%s]setServiceFunction", serviceName);
    if (functions != nullptr && serviceImpl != nullptr) {
        serviceImpl->linkHandler(&rawRequestHandler, functions->rawRequestHandler);
    }
}

::android::status_t VeskService::registerService() {
    __android_log_print(ANDROID_LOG_DEBUG, kTag, "[%s]registerService", serviceName);
    if (serviceImpl == nullptr) return ::android::NO_INIT;
    return serviceImpl->registerAsService(serviceName);
}

int32_t VeskService::onCallback(int32_t a, int32_t b, const void* data, uint32_t size) {
    if (serviceImpl == nullptr) return 0;
    sp<IVeskServiceCallback> callback = serviceImpl->currentCallback();
    if (callback == nullptr) return 0;
    if (data == nullptr || size == 0) {
        __android_log_print(ANDROID_LOG_DEBUG, kTag, "invalid data");
        return -1;
    }
    // Lent, not copied: the daemon keeps the buffer valid until we return, and never shares it
    // for writing, so the const_cast only satisfies the vector's interface.
    hidl_vec<uint8_t> payload;
    payload.setToExternal(static_cast<uint8_t*>(const_cast<void*>(data)), size);
    Return<void> result = callback->onCallbackRaw(a, b, payload);
    return serviceImpl->checkReturnStatus(result, callback);
}

}  // namespace quelt_modem
