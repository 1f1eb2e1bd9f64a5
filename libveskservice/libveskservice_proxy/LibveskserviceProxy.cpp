#define LOG_TAG "libveskservice_proxy"

#include "LibveskserviceProxy.h"

#include <AndroidPropertyManagerImpl.h>
#include <ClockManagerImpl.h>
#include <android-base/logging.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>

#include <string>

#include "VeskServiceProviderImpl.h"

// Whether the process's binder thread pool runs: libbinder_ndk has it from Android 14 on (its
// LIBBINDER_NDK34 section); the vendor stubs of 12L and 13 lack it and their headers do not declare
// it. A weak reference links against every release's stub and is null where the running platform
// has no such function, so one build of the library serves them all. A compile-time check cannot
// do that: every release compiles a vendor module for the "future" API level (__ANDROID_API__ is
// 10000 outside the SDK), and only the build of Android 15 and later sets __ANDROID_VENDOR_API__,
// so neither tells a 13 tree from a 14 one. Declared here as well as in the header of Android 14
// and later, which declares it without the attribute.
extern "C" bool ABinderProcess_isThreadPoolStarted(void) __attribute__((weak));

namespace quelt_modem {
namespace dovrin {
namespace {

// The process-wide collaborators, made on first use and never destroyed: at exit a binder
// thread may still be inside a start or a stop and call them, so they must outlive every
// exit-time handler.
ClockManager& ProcessClockManager() {
    static ClockManagerImpl& clock_manager = *new ClockManagerImpl();
    return clock_manager;
}
AndroidPropertyManager& ProcessPropertyManager() {
    static AndroidPropertyManagerImpl& property_manager = *new AndroidPropertyManagerImpl();
    return property_manager;
}
VeskServiceProvider& ProcessServiceProvider() {
    static VeskServiceProviderImpl& service_provider = *new VeskServiceProviderImpl();
    return service_provider;
}

}  // namespace

LibveskserviceProxy::LibveskserviceProxy(ClockManager& clock_manager,
                                         AndroidPropertyManager& property_manager,
                                         VeskServiceProvider& service_provider)
    : clock_manager_(clock_manager),
      property_manager_(property_manager),
      service_provider_(service_provider) {}

// The members go in reverse order of declaration: configuration, masks, then "dm0".
LibveskserviceProxy::~LibveskserviceProxy() = default;

std::shared_ptr<LibveskserviceProxy> LibveskserviceProxy::CreateAndRegister() {
    // Kept until the process exits, published or not: there is one instance per process.
    static std::shared_ptr<LibveskserviceProxy> instance;
    if (instance != nullptr) {
        LOG(INFO) << "LibveskserviceProxy has already been registered.";
        return instance;
    }
    LOG(INFO) << "About to start creating libveskservice instance.";
    instance = ::ndk::SharedRefBase::make<LibveskserviceProxy>(
            ProcessClockManager(), ProcessPropertyManager(), ProcessServiceProvider());
    const std::string name = std::string(descriptor) + "/default";
    const binder_exception_t error =
            AServiceManager_addService(instance->asBinder().get(), name.c_str());
    if (error != EX_NONE) {
        LOG(ERROR) << "Unable to register libveskservice_proxy with error code: " << error;
        return nullptr;
    }
    LOG(INFO) << "Successfully registered libveskservice_proxy. Now creating thread pool...";
    // Lowering the maximum of a started pool aborts the process (since Android 12), and starting
    // a started pool does nothing. So a daemon that already runs its binder thread pool keeps it as
    // it is; a pool not yet started gets at most one thread and is started.
    if (ABinderProcess_isThreadPoolStarted == nullptr) {
        // The platform cannot tell whether the pool runs: the maximum is left alone, as setting 1
        // could lower a running pool's; the pool is started all the same, since the service needs
        // a thread to answer on and a running pool ignores the call. Unstarted, it then has the
        // platform's default maximum.
        ABinderProcess_startThreadPool();
    } else if (!ABinderProcess_isThreadPoolStarted()) {
        ABinderProcess_setThreadPoolMaxThreadCount(1);
        ABinderProcess_startThreadPool();
    }
    return instance;
}

bool LibveskserviceProxy::GetVeskService() {
    auto service = service_provider_.GetService();
    if (!service.ok()) return false;
    vesk_service_ = *service;
    return true;
}

::ndk::ScopedAStatus LibveskserviceProxy::dumpLogBuffer(const std::string& /*text*/) {
    return ::ndk::ScopedAStatus::ok();
}

}  // namespace dovrin
}  // namespace quelt_modem
