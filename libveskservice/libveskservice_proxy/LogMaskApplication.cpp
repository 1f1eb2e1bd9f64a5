// Applying a logging configuration and, unless it names a vendor default mask, custom trace and
// metric masks.
#define LOG_TAG "libveskservice_proxy"

#include <android-base/logging.h>
#include <android/binder_status.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string_view>
#include <utility>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"
#include "LoggingConfigFile.h"

namespace quelt_modem {
namespace dovrin {
bool LibveskserviceProxy::CreateConfig(const std::string& path) {
    std::string text;
    if (!ReadLoggingConfigFile(path, &text)) {
        const int error = errno;
        // "Errorno", with its line break, is kept as the log readers expect it.
        LOG(ERROR) << "Could not read contents from config file: " << path
                   << ".\n Errorno is: " << strerror(error);
        return false;
    }
    config_ = LoggingConfig::Create(std::string_view(text.c_str()));
    return config_ != nullptr;
}

std::unique_ptr<DmLogMask> LibveskserviceProxy::BuildTraceMask(const std::string& path) {
    std::unique_ptr<DmLogMask> mask = DmLogMask::tryCreate(path.c_str(), vesk_service_);
    if (mask == nullptr) LOG(ERROR) << "Failed to parse log mask file: " << path;
    return mask;
}

std::unique_ptr<DmMetricMask> LibveskserviceProxy::BuildMetricMask(const std::string& path) {
    std::unique_ptr<DmMetricMask> mask = DmMetricMask::tryCreate(path.c_str());
    if (mask == nullptr) LOG(ERROR) << "Failed to parse metric file: " << path;
    return mask;
}

bool LibveskserviceProxy::CreateTraceMask(const std::string& path) {
    log_mask_ = BuildTraceMask(path);
    return log_mask_ != nullptr;
}

bool LibveskserviceProxy::CreateMetricMask(const std::string& path) {
    metric_mask_ = BuildMetricMask(path);
    return metric_mask_ != nullptr;
}

::ndk::ScopedAStatus LibveskserviceProxy::applyLogMask(const std::string& log_mask_path,
                                                       const std::string& metric_path,
                                                       const std::string& config_path) {
    LOG(INFO) << "applyLogMask";
    ::android::Mutex::Autolock lock(mutex_);
    if (!CreateConfig(config_path)) {
        LOG(ERROR) << "Invalid Logging Config. Will not attempt to apply any log mask.";
        return ::ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE);
    }
    if (!GetVeskService()) {
        LOG(ERROR) << "Failed to connect to VESK Service";  // no full stop, as the readers expect
        return ::ndk::ScopedAStatus::fromStatus(STATUS_UNKNOWN_ERROR);
    }
    const bool vendor_default = IsVendorDefaultMask(config_->logging_index);
    // Both masks are built before anything is sent, so that a rejected file leaves the modem
    // as it was. They replace the members only where they would have before: a rejected file
    // at once, good ones once the DMD set-up went through.
    std::unique_ptr<DmLogMask> log_mask;
    std::unique_ptr<DmMetricMask> metric_mask;
    if (!vendor_default) {
        log_mask = BuildTraceMask(log_mask_path);
        if (log_mask == nullptr) {
            log_mask_.reset();
            LOG(ERROR) << "Could not properly parse files. Aborting mask change.";
            return ::ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE);
        }
        metric_mask = BuildMetricMask(metric_path);
        if (metric_mask == nullptr) {
            log_mask_ = std::move(log_mask);
            metric_mask_.reset();
            LOG(ERROR) << "Could not properly parse files. Aborting mask change.";
            return ::ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE);
        }
    }
    if (!SetupDMD()) {
        LOG(ERROR) << "Could not prepare DMD for incoming mask changes.";
        return ::ndk::ScopedAStatus::fromStatus(STATUS_UNKNOWN_ERROR);
    }
    if (vendor_default) {
        LOG(DEBUG) << "Currently applying a vendor default mask, so will skip custom mask "
                      "creation and transmission.";
        return ::ndk::ScopedAStatus::ok();
    }
    log_mask_ = std::move(log_mask);
    metric_mask_ = std::move(metric_mask);
    if (!RequestUpdatePeriod()) {
        // No full stop, as the log readers expect it.
        LOG(ERROR) << "Could not get update period. Aborting mask change";
        return ::ndk::ScopedAStatus::fromStatus(STATUS_PERMISSION_DENIED);
    }
    if (!RequestTraceSelections()) {
        LOG(ERROR) << "Could not properly apply selections. Aborting mask change.";
        return ::ndk::ScopedAStatus::fromStatus(STATUS_UNKNOWN_ERROR);
    }
    RequestMetricsSelection();
    return ::ndk::ScopedAStatus::ok();
}

}  // namespace dovrin
}  // namespace quelt_modem
