// The entry points the daemon calls: register, release and notify named services.
#include <LibveskserviceProxy.h>
#include <android-base/thread_annotations.h>
#include <android/log.h>
#include <libveskservice.h>
#include <utils/Mutex.h>

#include <cstring>
#include <memory>

#include "ServiceRegistry.h"
#include "VeskService.h"
#include "VeskServiceImpl.h"

using quelt_modem::ServiceRegistry;
using quelt_modem::VeskService;
using quelt_modem::VeskServiceImpl;
using quelt_modem::dovrin::LibveskserviceProxy;

namespace {

constexpr char kTag[] = "libveskservice";
constexpr char kDiagnosticMonitorService[] = "dm0";

#define LOGD(...) __android_log_print(ANDROID_LOG_DEBUG, kTag, __VA_ARGS__)

// Destroyed in reverse order at unload: the control-service reference first, then the
// registry, which frees its names but leaves the handles alone.
ServiceRegistry g_registry;
// Held while the "dm0" hook runs, so that it never runs twice at once, and while the reference
// is emptied. Nothing under it calls a handler or waits for one.
::android::Mutex g_proxyMutex;
std::shared_ptr<LibveskserviceProxy> g_proxy GUARDED_BY(g_proxyMutex);

void RunDiagnosticMonitorHook() {
    ::android::Mutex::Autolock lock(g_proxyMutex);
    if (g_proxy != nullptr) {
        LOGD("Libveskservice proxy has already been registered.");
        return;
    }
    // The misspelt name is kept as the daemon's log readers expect it.
    LOGD("About to start registering LibvsekserviceProxy");
    g_proxy = LibveskserviceProxy::CreateAndRegister();
}

// Only this share goes; the control service itself lives on in its own holder.
void DropControlServiceReference() {
    std::shared_ptr<LibveskserviceProxy> share;
    ::android::Mutex::Autolock lock(g_proxyMutex);
    share.swap(g_proxy);
}

}  // namespace

extern "C" {

VESK_HANDLE registerService(const char* name, const VESK_ServiceFunctions* functions) {
    LOGD("registerService");
    if (name == nullptr || name[0] == '\0') {
        LOGD("invalid service name");
        return nullptr;
    }
    if (functions == nullptr) {
        LOGD("invalid param. VESK_ServiceFunctions is NULL.");
        return nullptr;
    }
    // Waits while another thread registers the same name, and then finds its handle.
    if (VeskService* existing = g_registry.findOrStartRegistering(name)) {
        LOGD("serviceName %s already existed.", name);  // wording kept for the log readers
        return existing;
    }

    VeskService* result = VeskService::makeInstance(name, functions);
    if (result == nullptr) {
        LOGD("memory allocation fail or invalid parameter");  // wording kept for the log readers
    } else if (result->registerService() != ::android::OK) {
        LOGD("failed to registerService as \"%s\"", name);
        VeskService::destroy(result);
        result = nullptr;
    } else {
        // "0x%p" prints the 0x twice; kept so, as the daemon's log readers expect.
        LOGD("registerService as \"%s\", VESK_ServiceFunctions=0x%p", name, functions);
    }
    g_registry.finishRegistering(name, result);

    // Also after a failed attempt: the control service does not depend on "dm0" being up.
    if (std::strcmp(name, kDiagnosticMonitorService) == 0) RunDiagnosticMonitorHook();
    return result;
}

void releaseService(VESK_HANDLE opaque) {
    LOGD("releaseService");
    auto* handle = static_cast<VeskService*>(opaque);
    if (handle == nullptr) {
        LOGD("invalid HANDLE");
    } else if (!g_registry.remove(handle)) {
        // Released before, or never ours: reading or freeing it would touch freed memory.
        // The doubled 0x is kept, as the log readers expect.
        LOGD("unregistered service instance, HANDLE=0x%p", opaque);
    } else {
        // Taken out by this call, so no other thread reads or frees it from here on.
        // The doubled 0x is kept, as the log readers expect.
        LOGD("HANDLE=0x%p serviceName=%s", opaque, handle->name());
        VeskService::destroy(handle);
    }
    DropControlServiceReference();
}

int32_t notifyCallback(VESK_HANDLE opaque, int32_t a, int32_t b, const void* data, uint32_t size) {
    auto* handle = static_cast<VeskService*>(opaque);
    if (handle == nullptr) return 0;
    // A release that races this one frees the handle, not the servant in use: the delivery
    // begun here keeps it, and its callback, until it ends.
    VeskServiceImpl* servant = g_registry.beginDelivery(handle);
    if (servant == nullptr) {
        // The doubled 0x is kept, as the log readers expect.
        LOGD("unregistered service instance, HANDLE=0x%p", opaque);
        return -1;
    }
    return servant->deliver(a, b, data, size);
}

}  // extern "C"
