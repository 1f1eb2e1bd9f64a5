// Starting and stopping on-device modem logging.
#define LOG_TAG "libveskservice_proxy"

#include <android-base/logging.h>

#include <cerrno>
#include <cstring>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr char kLoggingStatusProperty[] = "vendor.sys.modem.logging.status";
constexpr char kLogCountProperty[] = "vendor.sys.modem.logging.log_count";
constexpr char kLogPathProperty[] = "vendor.sys.modem.logging.log_path";

// Time the modem gets to settle after leaving the DMD logging mode.
constexpr uint32_t kStopSettleTime = 5;

// Sets key to value; a refusal is reported as message followed by the reason left in errno.
void SetLoggingProperty(AndroidPropertyManager& properties, const char* key,
                        const std::string& value, const char* message) {
    if (!properties.SetProperty(key, value)) {
        const int error = errno;
        LOG(ERROR) << message << strerror(error);
    }
}

constexpr char kStatusRefused[] = "Could not set logging status property with error: ";

}  // namespace

::ndk::ScopedAStatus LibveskserviceProxy::startModemLogging() {
    ::android::Mutex::Autolock lock(mutex_);
    LOG(INFO) << "startModemLogging";
    if (!GetVeskService()) {
        // With a full stop here and none in stop: both kept as the log readers expect them.
        LOG(ERROR) << "Failed to connect to VESK Service.";
        return ::ndk::ScopedAStatus::ok();
    }
    RequestTraceStart();
    SetLoggingProperty(property_manager_, kLoggingStatusProperty, "true", kStatusRefused);
    if (config_ == nullptr) {
        LOG(INFO) << "Config is not defined.";
        return ::ndk::ScopedAStatus::ok();
    }
    SetLoggingProperty(property_manager_, kLogCountProperty, std::to_string(config_->log_count),
                       "Could not set log count property with error: ");
    SetLoggingProperty(property_manager_, kLogPathProperty, config_->log_path,
                       "Could not set modem log output directory property with error: ");
    return ::ndk::ScopedAStatus::ok();
}

::ndk::ScopedAStatus LibveskserviceProxy::stopModemLogging() {
    ::android::Mutex::Autolock lock(mutex_);
    LOG(INFO) << "stopModemLogging";
    if (!GetVeskService()) {
        LOG(ERROR) << "Failed to connect to VESK Service";
        return ::ndk::ScopedAStatus::ok();
    }
    if (!Send(kDmStopPair, DmStopFrame())) {
        LOG(ERROR) << "Failed to send DmStopRequest.";
        return ::ndk::ScopedAStatus::ok();
    }
    if (!Send(kModeCommandPair, DmdModeCommand(kDmdModeExternalLogging))) {
        LOG(ERROR) << "Failed to revert DMD mode back to external logging.";
        return ::ndk::ScopedAStatus::ok();
    }
    // With the mutex held: a start or a mask change waits until the modem has settled.
    clock_manager_.Sleep(kStopSettleTime);
    SetLoggingProperty(property_manager_, kLoggingStatusProperty, "false", kStatusRefused);
    return ::ndk::ScopedAStatus::ok();
}

}  // namespace dovrin
}  // namespace quelt_modem
