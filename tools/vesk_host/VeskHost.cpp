// vesk-host: plays the vendor daemon and the modem on a Linux host. It loads libveskservice.so,
// registers services through its entry points with a simulated modem as their request handler,
// and runs a scenario as a client of the services the library publishes.

#include <getopt.h>
#include <host/HidlServiceManager.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <map>
#include <set>
#include <string>

#include "DaemonChannel.h"
#include "DaemonRun.h"
#include "DeviceManifest.h"
#include "EventPrinter.h"
#include "InputFile.h"
#include "LogTap.h"
#include "ModemDecoder.h"
#include "RegularFileReader.h"
#include "Scenario.h"
#include "ScenarioRunner.h"
#include "SimulatedModem.h"
#include "ToolText.h"
#include "VeskLibrary.h"
#include "VeskToolsVersion.h"

namespace {

using namespace vesk_host;

constexpr char kProgram[] = "vesk-host";
// Found through vesk-host's run path: the build's library folder, or the install's lib/.
constexpr char kDefaultLibrary[] = "libveskservice.so";
constexpr size_t kMaxScenarioSize = 1 << 20;
// How many ranges of selected identifiers a human line lists without --full.
constexpr size_t kShortRangeList = 12;
// The interface whose instances the daemon registers.
constexpr char kVeskServiceDescriptor[] =
        "vendor.trellan.telephony.hardware.veskservice@1.0::IVeskService";

// Declares exactly the manifest's instances: an interface it does not list has none.
void DeclareManifestInstances(const ManifestParse& manifest) {
    std::map<std::string, std::set<std::string>> declared = manifest.instances;
    declared[kVeskServiceDescriptor];
    for (const auto& [descriptor, instances] : declared) {
        host::DeclareHidlInstances(descriptor, {instances.begin(), instances.end()});
    }
}

// The usage text; the values of a request's "kind" come from the decoder itself.
std::string UsageText() {
    std::string kinds;
    std::string line;
    for (RequestKind kind : kAllRequestKinds) {
        const std::string name = RequestKindName(kind);
        if (!line.empty() && line.size() + 2 + name.size() > 76) {
            kinds += line + ",\n";
            line.clear();
        }
        line += (line.empty() ? "    " : ", ") + name;
    }
    kinds += line;
    return std::string(
                   "Usage: vesk-host [--json] [--full] [--verbose] [--strict] [--manifest FILE]\n"
                   "                 [--library PATH] SCENARIO\n"
                   "       vesk-host --daemon PROGRAM [--timeout S] [--json] [--full] [--verbose]\n"
                   "                 [--strict] [--manifest FILE] SCENARIO [-- ARGS...]\n"
                   "       vesk-host --help | --version\n"
                   "\n"
                   "Plays the vendor daemon and the modem: loads libveskservice.so, registers\n"
                   "services through registerService with a simulated modem as their request\n"
                   "handler, and runs the steps of SCENARIO as a client of the published HIDL and\n"
                   "binder services. The modem decodes every request it receives and reports a\n"
                   "malformed one.\n"
                   "\n"
                   "With --daemon, PROGRAM is the daemon instead: a daemon built against the\n"
                   "library (linked or loaded with dlopen) runs with ARGS and with vesk-host's\n"
                   "client library preloaded (LD_PRELOAD), which runs the scenario's client steps\n"
                   "inside PROGRAM's process, where its services are. It waits until PROGRAM has\n"
                   "published what the steps use (\"dm0\" and the logging control service for\n"
                   "apply, start, stop and dump; NAME for callback NAME), then prints the same\n"
                   "events as a run without --daemon: the requests are those that PROGRAM's\n"
                   "handlers received, and the log lines PROGRAM's own and the library's.\n"
                   "PROGRAM's standard output goes to standard error. When the scenario ends,\n"
                   "PROGRAM is ended (SIGTERM, then SIGKILL); it never outlives vesk-host.\n"
                   "\n"
                   "  SCENARIO         a scenario file, or - for standard input\n"
                   "  --library PATH   the library to load (default: libveskservice.so, from the\n"
                   "                   build's or the install's library folder); a PATH\n"
                   "                   without '/' is found as dlopen finds libraries\n"
                   "  --daemon PROGRAM run the client steps inside PROGRAM (found in PATH when\n"
                   "                   it has no '/'); the scenario may hold no daemon step\n"
                   "                   (register, release, notify): PROGRAM does those itself\n"
                   "  --timeout S      with --daemon: how long to wait for PROGRAM to publish\n"
                   "                   what the steps use, in seconds (default 10)\n"
                   "  --manifest FILE  a device manifest fragment (XML): only the HIDL instances\n"
                   "                   it declares may register, as on a handset; registerService\n"
                   "                   of any other name returns NULL. It lists instances as\n"
                   "                   <hal format=\"hidl\"><name>PACKAGE</name>\n"
                   "                   <transport>hwbinder</transport>\n"
                   "                   <fqname>@1.0::IVeskService/NAME</fqname></hal>\n"
                   "                   (without it, every name is declared); with --daemon, in\n"
                   "                   PROGRAM's process, before its main runs\n"
                   "  --json           one JSON object a line, every byte of every request and\n"
                   "                   notification, and the library's log lines\n"
                   "  --full           human output: every byte of a request and every selected\n"
                   "                   range, not only the first 32 bytes and 12 ranges\n"
                   "  --verbose        human output: the library's log lines too\n"
                   "  --strict         exit 1 when any call returned a failure status\n"
                   "  -h, --help       show this help\n"
                   "  --version        show the version\n"
                   "\n"
                   "Scenario steps, one a line; '#' starts a comment (except in dump's TEXT):\n"
                   "  register NAME            registerService(NAME) with the simulated modem\n"
                   "  release NAME             releaseService of NAME's handle\n"
                   "  callback NAME            install a callback on the HIDL service NAME that\n"
                   "                           prints the notifications it receives\n"
                   "  notify NAME A B HEX      notifyCallback(NAME's handle, A, B, the bytes of "
                   "HEX)\n"
                   "  apply MASK METRIC CONFIG applyLogMask; relative paths start at the\n"
                   "                           scenario's directory (the current directory for -)\n"
                   "  start | stop             startModemLogging | stopModemLogging (stop takes 5 "
                   "s)\n"
                   "  dump TEXT                dumpLogBuffer(TEXT), TEXT the rest of the line\n"
                   "A and B are 32-bit integers (decimal, or 0x hex); HEX is an even number of "
                   "hex\n"
                   "digits. release and notify need a name registered earlier in the scenario. "
                   "The\n"
                   "whole scenario is checked before anything runs.\n"
                   "\n"
                   "Each step prints its line, then its requests, notifications and log lines in\n"
                   "the order they happen, then the logging properties it changed, then its\n"
                   "status. JSON events:\n"
                   "  {\"event\":\"step\",\"line\":N,\"step\":TEXT}\n"
                   "  {\"event\":\"request\",\"service\":S,\"a\":N,\"b\":N,\"size\":N,"
                   "\"kind\":K,\"meaning\":M,\"hex\":H}\n"
                   "  {\"event\":\"notification\",\"service\":S,\"a\":N,\"b\":N,\"size\":N,"
                   "\"hex\":H}\n"
                   "  {\"event\":\"log\",\"priority\":\"DEBUG\"|\"INFO\"|...,\"tag\":T,"
                   "\"message\":M}\n"
                   "  {\"event\":\"property\",\"name\":K,\"value\":V,\"previous\":V}\n"
                   "  {\"event\":\"status\",\"line\":N,\"call\":C,\"status\":N[,\"note\":TEXT]}\n"
                   "A request's kind K is what the modem read in it, one of:\n") +
           kinds +
           "\n"
           "(\"malformed\" when it is not a request the modem takes; M then says why).\n"
           "Status: registerService 0, or -1 for a NULL handle; releaseService and\n"
           "setCallback 0, or -1 when there was nothing to call; notifyCallback its result;\n"
           "the binder calls 0 for OK, else the status code (-22 bad value, -1 permission\n"
           "denied, -2147483648 unknown error; -2 when the control service is not\n"
           "published).\n"
           "\n"
           "Exit status: 0 when the scenario ran, whatever the calls returned (with\n"
           "--strict, only when every call returned 0); 1 for a scenario or manifest that\n"
           "cannot be read or is wrong (nothing runs), a library that cannot be loaded, a\n"
           "malformed request received by the modem, output that cannot be written, or with\n"
           "--strict a failed call; with --daemon also for a PROGRAM that cannot be run,\n"
           "that does not publish what the steps use within --timeout, or that exits or\n"
           "crashes before the scenario ends; 2 for bad usage.\n";
}

// The messages below quote file names, words and lines of the input, which may hold any byte;
// they reach the terminal escaped, whole messages at once.
int Usage(const std::string& problem) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, vesk_tools::EscapeText(problem).c_str(),
            kProgram);
    return 2;
}

int Fail(const std::string& problem) {
    fprintf(stderr, "%s: %s\n", kProgram, vesk_tools::EscapeText(problem).c_str());
    return 1;
}

void Warn(const std::string& warning) {
    fprintf(stderr, "%s: %s\n", kProgram, vesk_tools::EscapeText(warning).c_str());
}

// The errno of the first failed write of the help or the version, or 0.
int output_error = 0;

void WriteOut(const std::string& text) {
    errno = 0;
    if (fputs(text.c_str(), stdout) == EOF && output_error == 0) {
        output_error = errno != 0 ? errno : EIO;
    }
}

// Standard output as it stands: 0, or 1 with a message when anything written to it was lost.
// write_error: the first error a writer saw, if any.
int FinishOutput(int write_error = 0) {
    if (write_error == 0) write_error = output_error;
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout) || write_error != 0) {
        const int error = write_error != 0 ? write_error : errno != 0 ? errno : EIO;
        return Fail(std::string("cannot write the output: ") + strerror(error));
    }
    return 0;
}

// The scenario from standard input, at most kMaxScenarioSize bytes.
bool ReadStandardInput(std::string* text, std::string* error) {
    if (quelt_modem::dovrin::ReadToLimit(STDIN_FILENO, kMaxScenarioSize, text)) return true;
    const int failure = errno;
    *error = failure == EFBIG
                     ? "<stdin>: larger than " + std::to_string(kMaxScenarioSize) + " bytes"
                     : std::string("<stdin>: ") + strerror(failure);
    return false;
}

// The exit status of a run whose output is all written.
int Verdict(size_t malformed, bool strict, size_t failed_calls) {
    if (malformed > 0) {
        return Fail("the modem received " + std::to_string(malformed) + " malformed request" +
                    (malformed == 1 ? "" : "s"));
    }
    if (strict && failed_calls > 0) {
        return Fail(std::to_string(failed_calls) + " call" + (failed_calls == 1 ? "" : "s") +
                    " returned a failure status (--strict)");
    }
    return 0;
}

// Seconds as --timeout takes them: a positive number, at most a day, to the millisecond.
bool ParseTimeout(const std::string& text, int64_t* ms) {
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string::npos) return false;
    char* end = nullptr;
    const double seconds = strtod(text.c_str(), &end);
    if (end == nullptr || *end != '\0' || !(seconds > 0) || seconds > 86400) return false;
    *ms = static_cast<int64_t>(seconds * 1000 + 0.5);
    return *ms > 0;
}

// Under --daemon the daemon is PROGRAM: a step of its own in the scenario is refused, as any bad
// line is. Empty when there is none.
std::string DaemonStepError(const std::vector<Step>& steps, const std::string& label) {
    for (const Step& step : steps) {
        if (step.kind == StepKind::kRegister || step.kind == StepKind::kRelease ||
            step.kind == StepKind::kNotify) {
            return label + ":" + std::to_string(step.line) + ": " + StepWord(step.kind) +
                   " is a daemon step; with --daemon, PROGRAM registers, releases and notifies "
                   "by itself";
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    enum {
        kOptionLibrary = 1000,
        kOptionManifest,
        kOptionJson,
        kOptionFull,
        kOptionVerbose,
        kOptionStrict,
        kOptionVersion,
        kOptionDaemon,
        kOptionTimeout,
    };
    static const option kOptions[] = {
            {"library", required_argument, nullptr, kOptionLibrary},
            {"manifest", required_argument, nullptr, kOptionManifest},
            {"json", no_argument, nullptr, kOptionJson},
            {"full", no_argument, nullptr, kOptionFull},
            {"verbose", no_argument, nullptr, kOptionVerbose},
            {"strict", no_argument, nullptr, kOptionStrict},
            {"help", no_argument, nullptr, 'h'},
            {"version", no_argument, nullptr, kOptionVersion},
            {"daemon", required_argument, nullptr, kOptionDaemon},
            {"timeout", required_argument, nullptr, kOptionTimeout},
            {nullptr, 0, nullptr, 0},
    };
    PrintOptions print;
    std::string library_path = kDefaultLibrary;
    bool have_library = false;
    DaemonCommand daemon;
    bool have_daemon = false;
    int64_t timeout_ms = 10 * 1000;
    bool have_timeout = false;
    std::string manifest_path;
    bool have_manifest = false;
    bool strict = false;
    opterr = 0;
    int option;
    // '+': options end at the scenario; ':': a missing value is told apart from a bad option.
    while ((option = getopt_long(argc, argv, "+:h", kOptions, nullptr)) != -1) {
        switch (option) {
            case kOptionLibrary:
                library_path = optarg;
                have_library = true;
                if (library_path.empty()) return Usage("--library: an empty path");
                break;
            case kOptionDaemon:
                daemon.program = optarg;
                have_daemon = true;
                if (daemon.program.empty()) return Usage("--daemon: an empty program");
                break;
            case kOptionTimeout:
                if (!ParseTimeout(optarg, &timeout_ms)) {
                    return Usage(std::string("--timeout: not a number of seconds from 0.001 to "
                                             "86400: ") +
                                 optarg);
                }
                have_timeout = true;
                break;
            case kOptionManifest:
                manifest_path = optarg;
                have_manifest = true;
                if (manifest_path.empty()) return Usage("--manifest: an empty path");
                break;
            case kOptionJson:
                print.json = true;
                break;
            case kOptionFull:
                print.full = true;
                break;
            case kOptionVerbose:
                print.verbose = true;
                break;
            case kOptionStrict:
                strict = true;
                break;
            case 'h':
                WriteOut(UsageText());
                return FinishOutput();
            case kOptionVersion:
                WriteOut(std::string(kProgram) + " " + vesk_tools::kToolsVersion + "\n");
                return FinishOutput();
            case ':':
                return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc == 1) {
        // The synopsis, not a run: there is no scenario to assume.
        const std::string usage = UsageText();
        fprintf(stderr, "%s\nTry '%s --help'.\n", usage.substr(0, usage.find("\n\n")).c_str(),
                kProgram);
        return 2;
    }
    if (optind == argc) return Usage("no scenario (give a file, or - for standard input)");
    if (have_daemon) {
        if (have_library) return Usage("--library has no use with --daemon: PROGRAM loads its own");
        // PROGRAM's arguments follow the scenario, after "--".
        if (argc - optind > 1) {
            if (std::string(argv[optind + 1]) != "--") {
                return Usage(std::string("after the scenario, '--' and PROGRAM's arguments, not ") +
                             argv[optind + 1]);
            }
            daemon.args.assign(argv + optind + 2, argv + argc);
        }
    } else {
        if (have_timeout) return Usage("--timeout needs --daemon");
        if (argc - optind > 1) return Usage("at most one scenario");
    }
    const std::string scenario_path = argv[optind];
    if (scenario_path.empty()) return Usage("an empty scenario path");

    // Bad input runs nothing: the scenario and the manifest are read and checked before the
    // library is loaded.
    std::string text;
    std::string error;
    const bool read = scenario_path == "-"
                              ? ReadStandardInput(&text, &error)
                              : ReadRegularFile(scenario_path, kMaxScenarioSize, &text, &error);
    if (!read) return Fail(error);
    const std::string label = scenario_path == "-" ? "<stdin>" : scenario_path;
    ScenarioParse parse = ParseScenario(text, label);
    if (!parse.ok()) return Fail(parse.error);
    if (have_daemon) {
        if (const std::string refused = DaemonStepError(parse.steps, label); !refused.empty()) {
            return Fail(refused);
        }
    }
    const std::string base_dir =
            scenario_path == "-" ? "" : std::filesystem::path(scenario_path).parent_path().string();

    ManifestParse manifest;
    if (have_manifest) {
        std::string manifest_text;
        if (!ReadRegularFile(manifest_path, kMaxScenarioSize, &manifest_text, &error)) {
            return Fail(error);
        }
        manifest = ParseDeviceManifest(manifest_text, manifest_path);
        if (!manifest.ok()) return Fail(manifest.error);
        for (const std::string& warning : manifest.warnings) Warn(warning);
    }
    // The default is found on vesk-host's own run path, as the loader would find it.
    if (!have_library) {
        if (const std::string found = FindOnProgramSearchPath(kDefaultLibrary); !found.empty()) {
            library_path = found;
        }
    }
    // dlopen opens the file itself; a path that is not a library name is looked at first.
    if (library_path.find('/') != std::string::npos && !CheckRegularFile(library_path, &error)) {
        return Fail(error);
    }

    const size_t list_limit =
            print.full || print.json ? std::numeric_limits<size_t>::max() : kShortRangeList;
    if (have_daemon) {
        const std::string client = FindClientLibrary();
        if (client.empty()) {
            return Fail(std::string("cannot find ") + kClientLibraryName +
                        " beside vesk-host or in the install's lib/");
        }
        ClientSetup setup;
        setup.scenario = text;
        setup.label = label;
        setup.base_dir = base_dir;
        setup.timeout_ms = timeout_ms;
        setup.declare_manifest = have_manifest;
        if (have_manifest) {
            setup.instances = manifest.instances;
            setup.instances[kVeskServiceDescriptor];
        }
        daemon.keep_stdin = scenario_path != "-";
        EventPrinter printer(stdout, print);
        const DaemonOutcome outcome =
                RunDaemon(daemon, client, setup, parse.steps, printer, list_limit);
        if (const int status = FinishOutput(printer.write_error()); status != 0) return status;
        if (!outcome.error.empty()) return Fail(outcome.error);
        return Verdict(outcome.malformed_requests, strict, outcome.failed_calls);
    }

    InstallLogTap();
    SetModemListLimit(list_limit);
    if (have_manifest) DeclareManifestInstances(manifest);
    VeskLibrary library;
    if (!LoadVeskLibrary(library_path, &library, &error)) return Fail(error);

    EventPrinter printer(stdout, print);
    ScenarioRunner runner(library, printer, base_dir);
    runner.Run(parse.steps);

    if (const int status = FinishOutput(printer.write_error()); status != 0) return status;
    return Verdict(MalformedRequestCount(), strict, runner.failed_calls());
}
