// The senders of the control service: every request it sends to the modem through "dm0".
#define LOG_TAG "libveskservice_proxy"

#include <android-base/logging.h>
#include <hidl/HidlSupport.h>

#include "DmFrames.h"
#include "LibveskserviceProxy.h"

namespace quelt_modem {
namespace dovrin {

using ::android::hardware::hidl_vec;
using ::android::hardware::Return;

bool LibveskserviceProxy::Send(RequestPair pair, const uint8_t* data, size_t size) {
    if (vesk_service_ == nullptr) return false;
    // Lent to the call, not copied: the request outlives the synchronous call.
    hidl_vec<uint8_t> request;
    request.setToExternal(const_cast<uint8_t*>(data), size);
    Return<void> result = vesk_service_->sendRequestRaw(pair.a, pair.b, request);
    return result.isOk();
}

bool LibveskserviceProxy::SendFixedLength(const std::vector<uint8_t>& request, size_t length) {
    if (request.size() < length) {
        // Padded, it would reach the modem as a malformed frame; the library's fault is not
        // passed on.
        LOG(ERROR) << "Refusing a mask library request of " << request.size()
                   << " bytes, shorter than its length of " << length;
        return false;
    }
    return Send(kDmFramePair, request.data(), length);
}

bool LibveskserviceProxy::SetupDMD() {
    if (!Send(kModeCommandPair, DmdModeCommand(kDmdModeLogging))) {
        LOG(ERROR) << "Failed to set DMD logging mode correctly.";
        return false;
    }
    const int32_t logging_index = config_ != nullptr ? config_->logging_index : -1;
    if (!Send(kDmFramePair, LoggingSetupFrame(LoggingSetupModeWord(logging_index)))) {
        // The logging-setup frame is called "DmStartRequest" here, as the log readers expect it.
        LOG(ERROR) << "Failed to send DmStartRequest.";
        return false;
    }
    return true;
}

bool LibveskserviceProxy::SendModemCommand(std::vector<uint8_t> frame) {
    if (vesk_service_ == nullptr) return false;
    return Send(kDmFramePair, frame);
}

bool LibveskserviceProxy::RequestUpdatePeriod() {
    return Send(kDmFramePair, UpdatePeriodFrame());
}

bool LibveskserviceProxy::RequestTraceSelections() {
    if (log_mask_ == nullptr) return false;
    const std::vector<uint8_t> request = log_mask_->getDmTraceSelectRequest();
    return SendFixedLength(request, DmLogMask::kTraceSelectRequestSize);
}

bool LibveskserviceProxy::RequestMetricsSelection() {
    if (metric_mask_ != nullptr) {
        // Built and sent one at a time in one buffer; a rejected request does not stop the
        // others.
        std::vector<uint8_t> request;
        const size_t count = metric_mask_->getDmMetricSelectRequestCount();
        for (size_t i = 0; i < count; ++i) {
            if (metric_mask_->getDmMetricSelectRequest(i, &request)) {
                SendFixedLength(request, DmMetricMask::kMetricSelectRequestSize);
            }
        }
    }
    RequestExtendedMetrics();
    RequestExtendedMetricsSymbols();
    return true;
}

bool LibveskserviceProxy::RequestExtendedMetrics() {
    if (metric_mask_ == nullptr) return true;
    const bool enable_exmetric = config_ != nullptr && config_->enable_exmetric;
    const bool enable_internal = config_ != nullptr && config_->enable_exmetric_internal;
    // Both are built before either is sent; both go out whatever the flags say.
    const std::vector<uint8_t> exmetric = metric_mask_->getDmExMetricSelectRequest(enable_exmetric);
    const std::vector<uint8_t> internal =
            metric_mask_->getDmExMetricInternalSelectRequest(enable_internal);
    SendFixedLength(exmetric, DmMetricMask::kExMetricSelectRequestSize);
    SendFixedLength(internal, DmMetricMask::kExMetricSelectRequestSize);
    return true;
}

bool LibveskserviceProxy::RequestExtendedMetricsSymbols() {
    Send(kDmFramePair, ExtendedMetricSymbolFrame(0));
    Send(kDmFramePair, ExtendedMetricSymbolFrame(kExtendedMetricSymbolsWord));
    return true;
}

bool LibveskserviceProxy::RequestTraceStart() {
    Send(kDmFramePair, TraceStartFrame());
    // A vendor default mask brings its own trace output setting.
    if (config_ != nullptr && IsVendorDefaultMask(config_->logging_index)) return true;
    const bool immediate = log_mask_ != nullptr && log_mask_->trace_start_flag;
    Send(kDmFramePair, TraceOutputFrame(immediate ? DmCommand::kTraceOutputImmediate
                                                  : DmCommand::kTraceOutputDeferred));
    return true;
}

}  // namespace dovrin
}  // namespace quelt_modem
