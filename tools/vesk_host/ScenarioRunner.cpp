/*
 * Runs parsed steps one at a time against the library and prints what was recorded around each.
 * Run prints a heading, has Execute carry the step out, then prints the events recorded meanwhile,
 * the logging properties that changed and last the call's status. Registration, release and notify
 * go straight to the library, with the handles kept in handles_; the control calls go through an
 * AIDL proxy found by name, and callback through the HIDL service. A failed call is counted and
 * the run goes on; an output error ends it.
 */
#include "ScenarioRunner.h"

#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android-base/properties.h>
#include <android/binder_manager.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskServiceCallback.h>

#include <array>
#include <filesystem>
#include <memory>
#include <utility>

#include "HostEvents.h"
#include "SimulatedModem.h"

namespace vesk_host {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;
using ::android::sp;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskServiceCallback;

// The order and the count are shared with ReadLoggingProperties and with Run, which pairs a name
// here with the values read at the same index.
const char* const kLoggingProperties[3] = {
        "vendor.sys.modem.logging.status",
        "vendor.sys.modem.logging.log_count",
        "vendor.sys.modem.logging.log_path",
};

namespace {

// A client's callback: every notification it receives becomes an event.
class NotificationRecorder : public IVeskServiceCallback {
  public:
    // The notification's arguments do not name the service, so each recorder carries the name it
    // was set for.
    explicit NotificationRecorder(std::string service) : service_(std::move(service)) {}

    Return<void> onCallbackRaw(int32_t a, int32_t b, const hidl_vec<uint8_t>& data) override {
        HostEvent event(HostEvent::Type::kNotification);
        event.service = service_;
        event.a = a;
        event.b = b;
        // The bytes are copied because the event outlives this call, and data may refer to a
        // buffer that does not.
        event.bytes.assign(data.begin(), data.end());
        Recorder().Add(std::move(event));
        return Void();
    }

  private:
    const std::string service_;
};

const char* StatusName(int32_t status) {
    switch (status) {
        case STATUS_BAD_VALUE:
            return "STATUS_BAD_VALUE";
        case STATUS_PERMISSION_DENIED:
            return "STATUS_PERMISSION_DENIED";
        case STATUS_UNKNOWN_ERROR:
            return "STATUS_UNKNOWN_ERROR";
        case STATUS_NAME_NOT_FOUND:
            return "STATUS_NAME_NOT_FOUND";
        default:
            return "";
    }
}

// 0 for OK; the transport status of a failed transaction (what the service returns its codes
// as); the service's own error; else the exception code.
int32_t StatusCode(const ::ndk::ScopedAStatus& status) {
    if (status.isOk()) return 0;
    switch (status.getExceptionCode()) {
        // The exception code is the same for every failed transaction; getStatus() tells them
        // apart.
        case EX_TRANSACTION_FAILED:
            return status.getStatus();
        case EX_SERVICE_SPECIFIC:
            return status.getServiceSpecificError();
        default:
            return status.getExceptionCode();
    }
}

HostEvent StatusEvent(const Step& step, const char* call, int32_t status, std::string note = "") {
    HostEvent event(HostEvent::Type::kStatus);
    event.line = step.line;
    event.call = call;
    event.status = status;
    event.text = std::move(note);
    return event;
}

std::array<std::string, 3> ReadLoggingProperties() {
    std::array<std::string, 3> values;
    for (size_t i = 0; i < values.size(); ++i) {
        // An unset property reads as empty, so one that is unset and one set to nothing look
        // alike, and going between them is not shown as a change.
        values[i] = android::base::GetProperty(kLoggingProperties[i], "");
    }
    return values;
}

}  // namespace

HostEvent StepHeading(const Step& step) {
    HostEvent header(HostEvent::Type::kStep);
    header.line = step.line;
    header.text = step.text;
    header.waits_for_modem = step.kind == StepKind::kStop;
    return header;
}

ScenarioRunner::ScenarioRunner(const VeskLibrary& library, EventPrinter& printer,
                               std::string base_dir)
    : library_(library), printer_(printer), base_dir_(std::move(base_dir)) {}

void ScenarioRunner::Run(const std::vector<Step>& steps) {
    for (const Step& step : steps) {
        // Read before the step runs, to be compared with the reading after it. Changes that land
        // between one step's second reading and the next step's first are shown for neither.
        const auto before = ReadLoggingProperties();
        // Whatever was logged before the first step or between two steps (a daemon's own thread
        // may log) comes before the step, which did not cause it.
        for (const HostEvent& event : Recorder().Take()) printer_.Print(event);
        // The heading goes out before the step runs, so that a reader sees what is waiting.
        printer_.Print(StepHeading(step));
        // With the output broken the step is not run at all, so no step takes effect after its
        // heading failed to go out.
        if (printer_.write_error() != 0) return;

        HostEvent status = Execute(step);

        // The step's requests, notifications and log lines as they happened, then the
        // properties it changed, then its status.
        for (const HostEvent& event : Recorder().Take()) printer_.Print(event);
        const auto after = ReadLoggingProperties();
        // Compares the two readings, not the writes: a property set and set back within the step
        // prints nothing.
        for (size_t i = 0; i < after.size(); ++i) {
            if (after[i] == before[i]) continue;
            HostEvent property(HostEvent::Type::kProperty);
            property.name = kLoggingProperties[i];
            property.value = after[i];
            property.previous = before[i];
            printer_.Print(property);
        }
        // Steps that never reached the library or a service count too, since they come back with
        // -1 or another non-zero status.
        if (status.status != 0) ++failed_calls_;
        printer_.Print(status);
        if (printer_.write_error() != 0) return;
    }
}

std::string ScenarioRunner::Resolve(const std::string& path) const {
    // Absolute paths, and every path when there is no base directory, stay as written. With base
    // /tmp/run, masks/a.bin becomes /tmp/run/masks/a.bin; a .. in it is kept, not folded.
    if (base_dir_.empty() || std::filesystem::path(path).is_absolute()) return path;
    return (std::filesystem::path(base_dir_) / path).string();
}

// Failures come back as a status event, a missing handle or service included, so the steps after
// them still run.
HostEvent ScenarioRunner::Execute(const Step& step) {
    switch (step.kind) {
        case StepKind::kRegister: {
            const VESK_ServiceFunctions* functions = ModemFunctionsFor(step.name);
            VESK_HANDLE handle = library_.registerService(step.name.c_str(), functions);
            if (handle == nullptr) {
                return StatusEvent(step, "registerService", -1, "registerService returned NULL");
            }
            // Only a non-null handle gets here. A failed registration adds no entry, and the
            // lookups in release and notify rely on that.
            handles_[step.name] = handle;
            return StatusEvent(step, "registerService", 0);
        }
        case StepKind::kRelease: {
            // The parser has checked that a register step comes earlier, but not that it worked,
            // so the name can be missing here.
            auto it = handles_.find(step.name);
            if (it == handles_.end()) {
                return StatusEvent(step, "releaseService", -1,
                                   "not called: the registration of this name failed");
            }
            library_.releaseService(it->second);
            // Erased after the release, which still needs it->second; with the entry gone no later
            // step can pass on the released handle.
            handles_.erase(it);
            return StatusEvent(step, "releaseService", 0);
        }
        case StepKind::kNotify: {
            auto it = handles_.find(step.name);
            if (it == handles_.end()) {
                return StatusEvent(step, "notifyCallback", -1,
                                   "not called: the registration of this name failed");
            }
            const int32_t result =
                    library_.notifyCallback(it->second, step.a, step.b, step.payload.data(),
                                            static_cast<uint32_t>(step.payload.size()));
            return StatusEvent(step, "notifyCallback", result);
        }
        case StepKind::kCallback: {
            // The lookup that returns at once: a declared service that never registers would
            // keep the waiting one waiting for ever.
            sp<IVeskService> service = IVeskService::tryGetService(step.name);
            if (service == nullptr) {
                return StatusEvent(step, "setCallback", -1,
                                   "no IVeskService \"" + step.name + "\" is published");
            }
            // The recorder is reference counted and needs no delete. isOk() has to be called on
            // the result: libhidl aborts the process when a transport error is dropped unchecked.
            Return<void> result = service->setCallback(new NotificationRecorder(step.name));
            return StatusEvent(step, "setCallback", result.isOk() ? 0 : -1,
                               result.isOk() ? "" : result.description());
        }
        case StepKind::kApply:
        case StepKind::kStart:
        case StepKind::kStop:
        case StepKind::kDump:
            return CallControlService(step);
    }
    return StatusEvent(step, "?", -1);
}

HostEvent ScenarioRunner::CallControlService(const Step& step) {
    // Execute sends four kinds here, so whatever is not apply, start or stop is dump, in this
    // chain and in the default of the switch below.
    const char* call = step.kind == StepKind::kApply   ? "applyLogMask"
                       : step.kind == StepKind::kStart ? "startModemLogging"
                       : step.kind == StepKind::kStop  ? "stopModemLogging"
                                                       : "dumpLogBuffer";
    // Looked up afresh for every call, as a client that comes and goes would, with the lookup
    // that does not wait for a service that is not there.
    const std::string instance = std::string(ILibveskserviceProxy::descriptor) + "/default";
    ::ndk::SpAIBinder binder(AServiceManager_checkService(instance.c_str()));
    // binder took over the reference that AServiceManager_checkService returned, so no release is
    // needed. A missing service leaves it null, and the proxy comes out null too.
    std::shared_ptr<ILibveskserviceProxy> proxy = ILibveskserviceProxy::fromBinder(binder);
    if (proxy == nullptr) {
        return StatusEvent(step, call, STATUS_NAME_NOT_FOUND,
                           "no " + instance + " is published; register dm0 first");
    }
    ::ndk::ScopedAStatus status;
    switch (step.kind) {
        case StepKind::kApply:
            status = proxy->applyLogMask(Resolve(step.mask_path), Resolve(step.metric_path),
                                         Resolve(step.config_path));
            break;
        case StepKind::kStart:
            status = proxy->startModemLogging();
            break;
        case StepKind::kStop:
            status = proxy->stopModemLogging();
            break;
        default:
            status = proxy->dumpLogBuffer(step.dump_text);
            break;
    }
    const int32_t code = StatusCode(status);
    return StatusEvent(step, call, code, StatusName(code));
}

}  // namespace vesk_host
