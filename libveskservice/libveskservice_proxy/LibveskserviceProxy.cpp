#define LOG_TAG "libveskservice_proxy"

#include "LibveskserviceProxy.h"

#include <AndroidPropertyManagerImpl.h>
#include <ClockManagerImpl.h>
#include <android-base/logging.h>
#include <android/binder_manager.h>
#include <android/binder_process.h>

#include <string>

#include "VeskServiceProviderImpl.h"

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
    // A daemon that already runs its binder thread pool keeps it as it is: lowering the maximum
    // of a started pool aborts the process, and starting it again does nothing.
    if (!ABinderProcess_isThreadPoolStarted()) {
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
