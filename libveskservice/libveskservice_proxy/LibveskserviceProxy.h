#pragma once

#include <AndroidPropertyManager.h>
#include <ClockManager.h>
#include <DmLogMask.h>
#include <DmMetricMask.h>
#include <LoggingConfig.h>
#include <VeskServiceProvider.h>
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/BnLibveskserviceProxy.h>
#include <android-base/thread_annotations.h>
#include <android/binder_status.h>
#include <utils/Mutex.h>
#include <utils/StrongPointer.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DmFrames.h"

namespace quelt_modem {
namespace dovrin {

using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;

// The logging control service: starts and stops on-device modem logging and applies trace and
// metric masks, by sending DM requests to the modem through the "dm0" service. One instance per
// process, made and published by CreateAndRegister.
class LibveskserviceProxy
    : public ::aidl::com::zorvex::quelt::modem::logmasklibrary::BnLibveskserviceProxy {
  public:
    // The collaborators are not owned and must outlive the service.
    LibveskserviceProxy(ClockManager& clock_manager, AndroidPropertyManager& property_manager,
                        VeskServiceProvider& service_provider);
    ~LibveskserviceProxy() override;

    // Makes the process's instance on the first call and publishes it, then starts the binder
    // thread pool with at most one thread, unless the pool already runs; where the platform cannot
    // tell (before Android 14), it starts the pool and leaves its maximum alone. Returns the
    // instance, or null when its publication failed; later calls return the instance made by the
    // first, published or not. Not safe to call concurrently.
    static std::shared_ptr<LibveskserviceProxy> CreateAndRegister();

    // Each takes mutex_ for the whole call.
    ::ndk::ScopedAStatus startModemLogging() EXCLUDES(mutex_) override;
    ::ndk::ScopedAStatus stopModemLogging() EXCLUDES(mutex_) override;
    ::ndk::ScopedAStatus applyLogMask(const std::string& log_mask_path,
                                      const std::string& metric_path,
                                      const std::string& config_path) EXCLUDES(mutex_) override;
    ::ndk::ScopedAStatus dumpLogBuffer(const std::string& text) override;

    // Looks "dm0" up afresh; true when vesk_service_ now holds it.
    bool GetVeskService() REQUIRES(mutex_);

    // The senders: each sends its requests through vesk_service_.
    bool SetupDMD() REQUIRES(mutex_);
    bool SendModemCommand(std::vector<uint8_t> frame) REQUIRES(mutex_);
    bool RequestUpdatePeriod() REQUIRES(mutex_);
    bool RequestTraceSelections() REQUIRES(mutex_);
    bool RequestMetricsSelection() REQUIRES(mutex_);
    bool RequestExtendedMetrics() REQUIRES(mutex_);
    bool RequestExtendedMetricsSymbols() REQUIRES(mutex_);
    bool RequestTraceStart() REQUIRES(mutex_);
    // Sends the first length bytes of a request the mask library built; a shorter one would be
    // a malformed frame, so it is refused: nothing is sent and the result is false.
    bool SendFixedLength(const std::vector<uint8_t>& request, size_t length) REQUIRES(mutex_);

    // The loaders: each replaces its member with what it read.
    bool CreateConfig(const std::string& path) REQUIRES(mutex_);
    bool CreateTraceMask(const std::string& path) REQUIRES(mutex_);
    bool CreateMetricMask(const std::string& path) REQUIRES(mutex_);

    // Read-only views of the state, for inspection between operations.
    const LoggingConfig* config() const REQUIRES(mutex_) { return config_.get(); }
    const DmLogMask* log_mask() const REQUIRES(mutex_) { return log_mask_.get(); }
    const DmMetricMask* metric_mask() const REQUIRES(mutex_) { return metric_mask_.get(); }
    const ::android::sp<IVeskService>& vesk_service() const REQUIRES(mutex_) {
        return vesk_service_;
    }
    ClockManager& clock_manager() const { return clock_manager_; }
    AndroidPropertyManager& property_manager() const { return property_manager_; }
    VeskServiceProvider& service_provider() const { return service_provider_; }

  private:
    // Sends size bytes at data with the integer pair; true when the call went through.
    bool Send(RequestPair pair, const uint8_t* data, size_t size) REQUIRES(mutex_);
    bool Send(RequestPair pair, const std::vector<uint8_t>& request) REQUIRES(mutex_) {
        return Send(pair, request.data(), request.size());
    }

    // The mask library's masks of the files, or null with the reason logged. The trace mask
    // is built against vesk_service_.
    std::unique_ptr<DmLogMask> BuildTraceMask(const std::string& path) REQUIRES(mutex_);
    static std::unique_ptr<DmMetricMask> BuildMetricMask(const std::string& path);

    // Held for the whole of every operation of a client, stop's settling time included.
    ::android::Mutex mutex_;
    ::android::sp<IVeskService> vesk_service_ GUARDED_BY(mutex_);
    ClockManager& clock_manager_;
    AndroidPropertyManager& property_manager_;
    VeskServiceProvider& service_provider_;
    std::unique_ptr<DmLogMask> log_mask_ GUARDED_BY(mutex_);
    std::unique_ptr<DmMetricMask> metric_mask_ GUARDED_BY(mutex_);
    std::unique_ptr<LoggingConfig> config_ GUARDED_BY(mutex_);
};

}  // namespace dovrin
}  // namespace quelt_modem
