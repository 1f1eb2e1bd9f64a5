// Applying a logging configuration and, unless it names a vendor default mask, custom trace and
// metric masks.
#define LOG_TAG "libveskservice_proxy"

#include <android-base/logging.h>
#include <android-base/macros.h>
#include <android-base/unique_fd.h>
#include <android/binder_status.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"

namespace quelt_modem {
namespace dovrin {
namespace {

::ndk::ScopedAStatus StatusOf(binder_status_t status) {
    return ::ndk::ScopedAStatus(AStatus_fromStatus(status));
}

// The configuration is one command line; anything larger is not a configuration file.
constexpr off_t kMaxConfigFileSize = 64 * 1024;

// Reads the configuration file whole. Opening never blocks and never follows a symbolic link as
// the last component (ELOOP); anything but a regular file is refused before it is read: a
// directory with EISDIR, a FIFO, device or socket with EINVAL, and a file larger than
// kMaxConfigFileSize with EFBIG. On failure errno says why.
bool ReadConfigFile(const std::string& path, std::string* text) {
    android::base::unique_fd fd(TEMP_FAILURE_RETRY(
            open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY)));
    if (fd.get() < 0) return false;
    struct stat st;
    if (fstat(fd.get(), &st) != 0) return false;
    if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return false;
    }
    if (st.st_size > kMaxConfigFileSize) {
        errno = EFBIG;
        return false;
    }
    // At most one byte past the limit, so that a file growing while it is read is refused too.
    std::string content(kMaxConfigFileSize + 1, '\0');
    size_t total = 0;
    while (total < content.size()) {
        const ssize_t n =
                TEMP_FAILURE_RETRY(read(fd.get(), &content[total], content.size() - total));
        if (n < 0) return false;
        if (n == 0) break;
        total += static_cast<size_t>(n);
    }
    if (total > static_cast<size_t>(kMaxConfigFileSize)) {
        errno = EFBIG;
        return false;
    }
    content.resize(total);
    *text = std::move(content);
    return true;
}

}  // namespace

bool LibveskserviceProxy::CreateConfig(const std::string& path) {
    std::string text;
    if (!ReadConfigFile(path, &text)) {
        const int error = errno;
        LOG(ERROR) << "Could not read contents from config file: " << path
                   << ".\n Errorno is: " << strerror(error);
        return false;
    }
    config_ = LoggingConfig::Create(std::string_view(text.c_str()));
    return config_ != nullptr;
}

bool LibveskserviceProxy::CreateTraceMask(const std::string& path) {
    log_mask_ = DmLogMask::tryCreate(path.c_str(), vesk_service_);
    if (log_mask_ == nullptr) {
        LOG(ERROR) << "Failed to parse log mask file: " << path;
        return false;
    }
    return true;
}

bool LibveskserviceProxy::CreateMetricMask(const std::string& path) {
    metric_mask_ = DmMetricMask::tryCreate(path.c_str());
    if (metric_mask_ == nullptr) {
        LOG(ERROR) << "Failed to parse metric file: " << path;
        return false;
    }
    return true;
}

::ndk::ScopedAStatus LibveskserviceProxy::applyLogMask(const std::string& log_mask_path,
                                                       const std::string& metric_path,
                                                       const std::string& config_path) {
    LOG(INFO) << "applyLogMask";
    std::lock_guard<std::mutex> lock(mutex_);
    if (!CreateConfig(config_path)) {
        LOG(ERROR) << "Invalid Logging Config. Will not attempt to apply any log mask.";
        return StatusOf(STATUS_BAD_VALUE);
    }
    if (!GetVeskService()) {
        LOG(ERROR) << "Failed to connect to VESK Service";
        return StatusOf(STATUS_UNKNOWN_ERROR);
    }
    if (!SetupDMD()) {
        LOG(ERROR) << "Could not prepare DMD for incoming mask changes.";
        return StatusOf(STATUS_UNKNOWN_ERROR);
    }
    if (IsVendorDefaultMask(config_->logging_index)) {
        LOG(DEBUG) << "Currently applying a vendor default mask, so will skip custom mask "
                      "creation and transmission.";
        return ::ndk::ScopedAStatus(AStatus_newOk());
    }
    if (!CreateTraceMask(log_mask_path) || !CreateMetricMask(metric_path)) {
        LOG(ERROR) << "Could not properly parse files. Aborting mask change.";
        return StatusOf(STATUS_BAD_VALUE);
    }
    if (!RequestUpdatePeriod()) {
        LOG(ERROR) << "Could not get update period. Aborting mask change";
        return StatusOf(STATUS_PERMISSION_DENIED);
    }
    if (!RequestTraceSelections()) {
        LOG(ERROR) << "Could not properly apply selections. Aborting mask change.";
        return StatusOf(STATUS_UNKNOWN_ERROR);
    }
    RequestMetricsSelection();
    return ::ndk::ScopedAStatus(AStatus_newOk());
}

}  // namespace dovrin
}  // namespace quelt_modem
