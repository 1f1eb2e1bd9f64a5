// Applying a logging configuration and, unless it names a vendor default mask, custom trace and
// metric masks.
#define LOG_TAG "libveskservice_proxy"

#include <android-base/logging.h>
#include <android/binder_status.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"
#include "LoggingConfigFile.h"

namespace quelt_modem {
namespace dovrin {
namespace {

// A path with a NUL byte names no file: cut at the NUL it would name another one. It is shown
// whole in the log, each NUL as "\0", since a log line ends at its first NUL.
bool HoldsNul(const std::string& path) {
    return path.find('\0') != std::string::npos;
}

std::string Printable(const std::string& path) {
    if (!HoldsNul(path)) return path;
    std::string shown;
    for (char c : path) {
        if (c == '\0') {
            shown += "\\0";
        } else {
            shown += c;
        }
    }
    return shown;
}

}  // namespace

bool LibveskserviceProxy::CreateConfig(const std::string& path) {
    std::string text;
    if (!ReadLoggingConfigFile(path, &text)) {
        const int error = errno;
        // "Errorno", with its line break, is kept as the log readers expect it.
        LOG(ERROR) << "Could not read contents from config file: " << Printable(path)
                   << ".\n Errorno is: " << strerror(error);
        return false;
    }
    config_ = LoggingConfig::Create(std::string_view(text.c_str()));
    return config_ != nullptr;
}

std::unique_ptr<DmLogMask> LibveskserviceProxy::BuildTraceMask(const std::string& path) {
    std::unique_ptr<DmLogMask> mask;
    if (!HoldsNul(path)) mask = DmLogMask::tryCreate(path.c_str(), vesk_service_);
    if (mask == nullptr) LOG(ERROR) << "Failed to parse log mask file: " << Printable(path);
    return mask;
}

std::unique_ptr<DmMetricMask> LibveskserviceProxy::BuildMetricMask(const std::string& path) {
    std::unique_ptr<DmMetricMask> mask;
    if (!HoldsNul(path)) mask = DmMetricMask::tryCreate(path.c_str());
    if (mask == nullptr) LOG(ERROR) << "Failed to parse metric file: " << Printable(path);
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
    // The modem enters the DMD logging mode before the mask files are read, and stays in it
    // whatever fails after: a rejected mask file leaves it there with the new mode word.
    if (!SetupDMD()) {
        LOG(ERROR) << "Could not prepare DMD for incoming mask changes.";
        return ::ndk::ScopedAStatus::fromStatus(STATUS_UNKNOWN_ERROR);
    }
    if (IsVendorDefaultMask(config_->logging_index)) {
        LOG(DEBUG) << "Currently applying a vendor default mask, so will skip custom mask "
                      "creation and transmission.";
        return ::ndk::ScopedAStatus::ok();
    }
    // A rejected trace mask file leaves the metric file unread and metric_mask_ as it was.
    if (!CreateTraceMask(log_mask_path) || !CreateMetricMask(metric_path)) {
        LOG(ERROR) << "Could not properly parse files. Aborting mask change.";
        return ::ndk::ScopedAStatus::fromStatus(STATUS_BAD_VALUE);
    }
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
