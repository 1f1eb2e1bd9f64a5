#include "VeskService.h"

#include <android/log.h>

#include <cstring>

namespace quelt_modem {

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
    if (serviceImpl == nullptr) return;
    // Waits for running requests: the servant may outlive us, our handler field may not.
    serviceImpl->clearHandlerSlot();
    // A notification that found us before the release may still be delivering on the servant:
    // our reference goes once it is done.
    VeskServiceImpl* servant = serviceImpl.get();
    servant->retire(std::move(serviceImpl));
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
    serviceImpl->beginDelivery();
    return serviceImpl->deliver(a, b, data, size);
}

}  // namespace quelt_modem
