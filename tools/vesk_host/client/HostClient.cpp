// The host client library: vesk-host --daemon preloads it into a user's daemon, whose process
// holds the only service managers the daemon's services are in. It reads the setup vesk-host
// handed over, waits on a thread of its own until the daemon has published what the scenario's
// steps use, runs the client steps there, and writes every event back to vesk-host in the --json
// form. The DM requests that reach the daemon's handlers are seen where the stand-ins'
// client-side objects hand them over; the library and the daemon know nothing of this.
#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <host/BinderServiceManager.h>
#include <host/HidlServiceManager.h>
#include <host/VeskServiceClients.h>
#include <unistd.h>
#include <vendor/trellan/telephony/hardware/veskservice/1.0/IVeskService.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DaemonChannel.h"
#include "EventPrinter.h"
#include "HostEvents.h"
#include "LogTap.h"
#include "ModemDecoder.h"
#include "Scenario.h"
#include "ScenarioRunner.h"
#include "VeskLibrary.h"

namespace vesk_host {
namespace {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;
using ::vendor::trellan::telephony::hardware::veskservice::V1_0::IVeskService;

constexpr auto kPollInterval = std::chrono::milliseconds(10);

[[noreturn]] void Abandon(const std::string& why) {
    fprintf(stderr, "vesk-host client: %s\n", why.c_str());
    _exit(1);
}

// The request as the daemon's handler receives it, with the name the client looked up.
void ObserveRequest(const std::string& instance, int32_t a, int32_t b, const uint8_t* data,
                    size_t size) {
    HostEvent event(HostEvent::Type::kRequest);
    event.service = instance;
    event.a = a;
    event.b = b;
    if (data != nullptr) event.bytes.assign(data, data + size);
    event.decoded = DecodeRequest(a, b, event.bytes.data(), event.bytes.size());
    Recorder().Add(std::move(event));
}

// What the steps look up: the HIDL instances and the binder services.
struct Needs {
    std::set<std::string> hidl;
    std::set<std::string> binder;
};

Needs NeedsOf(const std::vector<Step>& steps) {
    Needs needs;
    for (const Step& step : steps) {
        switch (step.kind) {
            case StepKind::kCallback:
                needs.hidl.insert(step.name);
                break;
            case StepKind::kApply:
            case StepKind::kStart:
            case StepKind::kStop:
            case StepKind::kDump:
                // The control service sends through "dm0", and is published a moment after it.
                needs.hidl.insert("dm0");
                needs.binder.insert(std::string(ILibveskserviceProxy::descriptor) + "/default");
                break;
            default:
                break;  // daemon steps, refused by vesk-host before the daemon starts
        }
    }
    return needs;
}

// What of needs is not published yet, as a person reads it; empty when everything is.
std::string Missing(const Needs& needs) {
    const std::vector<std::string> hidl = host::ListHidlInstances(IVeskService::descriptor);
    const std::vector<std::string> binder = host::ListBinderServices();
    std::string missing;
    auto add = [&missing](const std::string& what) {
        missing += (missing.empty() ? "" : ", ") + what;
    };
    for (const std::string& name : needs.hidl) {
        if (std::find(hidl.begin(), hidl.end(), name) == hidl.end()) {
            add("IVeskService \"" + name + "\"");
        }
    }
    for (const std::string& name : needs.binder) {
        if (std::find(binder.begin(), binder.end(), name) == binder.end()) add(name);
    }
    return missing;
}

void WriteLine(FILE* out, const std::string& line) {
    fprintf(out, "%s\n", line.c_str());
    fflush(out);
}

void RunClient(ClientSetup setup, std::vector<Step> steps, FILE* out) {
    const Needs needs = NeedsOf(steps);
    const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(setup.timeout_ms);
    std::string missing;
    while (!(missing = Missing(needs)).empty()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            WriteLine(out, ControlLine(ClientControl::kExpired, missing));
            return;  // vesk-host ends the daemon
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    WriteLine(out, ControlLine(ClientControl::kReady));

    PrintOptions options;
    options.json = true;
    EventPrinter printer(out, options);
    const VeskLibrary no_library;  // the daemon's steps are the daemon's own
    ScenarioRunner runner(no_library, printer, setup.base_dir);
    runner.Run(steps);
    // What was logged after the last step's status still belongs to the run.
    for (const HostEvent& event : Recorder().Take()) printer.Print(event);
    WriteLine(out, ControlLine(ClientControl::kEnd));
}

// The whole setup file, from its start whatever an earlier image of this process read of it.
bool ReadAll(int fd, std::string* text) {
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = pread(fd, buffer, sizeof(buffer), static_cast<off_t>(text->size()));
        if (got == 0) return true;
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        text->append(buffer, static_cast<size_t>(got));
    }
}

// Runs when the library is loaded, before the daemon's main: the manifest is declared and the
// log lines are caught before the daemon registers anything.
__attribute__((constructor)) void StartClient() {
    const char* channel = getenv(kClientChannelVariable);
    if (channel == nullptr) return;  // not started by vesk-host --daemon
    int setup_fd = -1;
    int events_fd = -1;
    int pid = -1;
    char end = 0;
    if (sscanf(channel, "%d,%d,%d%c", &setup_fd, &events_fd, &pid, &end) != 3 || setup_fd < 0 ||
        events_fd < 0) {
        Abandon(std::string("a bad ") + kClientChannelVariable + ": " + channel);
    }
    // Only the process that vesk-host started is driven: a wrapper that execs the daemon hands
    // it the same process, and the daemon's own children, which inherit the preload, stay out.
    if (getpid() != pid) return;

    std::string text;
    ClientSetup setup;
    if (!ReadAll(setup_fd, &text) || !DecodeClientSetup(text, &setup)) {
        Abandon("cannot read the setup from vesk-host");
    }
    ScenarioParse parse = ParseScenario(setup.scenario, setup.label);
    if (!parse.ok()) Abandon(parse.error);
    FILE* out = fdopen(events_fd, "w");
    if (out == nullptr) Abandon(std::string("cannot write to vesk-host: ") + strerror(errno));

    if (setup.declare_manifest) {
        for (const auto& [descriptor, names] : setup.instances) {
            host::DeclareHidlInstances(descriptor, {names.begin(), names.end()});
        }
    }
    InstallLogTap();
    host::SetVeskServiceRequestObserver(&ObserveRequest);
    WriteLine(out, ControlLine(ClientControl::kLoaded));
    // Never joined: the process ends when vesk-host ends it.
    std::thread(RunClient, std::move(setup), std::move(parse.steps), out).detach();
}

}  // namespace
}  // namespace vesk_host
