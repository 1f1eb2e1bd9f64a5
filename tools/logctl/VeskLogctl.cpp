#include "VeskLogctl.h"

#include <aidl/com/zorvex/quelt/modem/logmasklibrary/ILibveskserviceProxy.h>
#include <android/binder_auto_utils.h>
#include <android/binder_manager.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "NoServiceHint.h"
#include "StatusText.h"
#include "ToolText.h"
#include "VeskToolsVersion.h"

namespace vesk_logctl {

using ::aidl::com::zorvex::quelt::modem::logmasklibrary::ILibveskserviceProxy;

namespace {

constexpr char kProgram[] = "vesk-logctl";
// Beyond a day a wait is a mistake, and the deadline arithmetic stays far from overflow.
constexpr long kMaxTimeoutSeconds = 24 * 60 * 60;
constexpr std::chrono::milliseconds kPollInterval{100};

constexpr char kUsage[] =
        R"(Usage: vesk-logctl [--timeout SECONDS] COMMAND [ARGUMENT...]

Calls the modem logging control service
"com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default" once and reports the
status it returns.

Commands:
  start                     startModemLogging: start on-device modem logging
  stop                      stopModemLogging: stop it (takes about 5 seconds)
  apply MASK METRIC CONFIG  applyLogMask: apply the logging configuration file CONFIG and,
                            unless it names a vendor default mask, the trace mask file MASK
                            and the metric file METRIC. A relative path is taken from the
                            current directory; the daemon reads the files, so it must be
                            allowed to.
  dump TEXT                 dumpLogBuffer with TEXT

Options:
  --timeout SECONDS  wait at most SECONDS (a whole number, 0 to 86400) for the service to be
                     published; 0 looks once (default 5)
  --help             show this help and exit
  --version          show the version and exit
  --                 end of the options: what follows is taken as it stands (a TEXT that
                     begins with "-")

The status is printed by name: "OK" on standard output; any other status, such as
BAD_VALUE (-22), PERMISSION_DENIED (-1) or UNKNOWN_ERROR (-2147483648), on standard error,
where the reason is then found in the device log under the tag "libveskservice_proxy".
Only applyLogMask reports a failure at the modem: start, stop and dump return OK whatever
happened there, and the device log tells.

Exit status: 0 when the call returned OK; 1 when the service was not found or the call
returned another status; 2 for bad usage.
)";

// What the control service means by the failures of applyLogMask.
const char* ApplyFailureMeaning(const ::ndk::ScopedAStatus& status) {
    if (status.getExceptionCode() != EX_TRANSACTION_FAILED) return nullptr;
    switch (status.getStatus()) {
        case STATUS_BAD_VALUE:
            return "the configuration file or a mask file was refused";
        case STATUS_PERMISSION_DENIED:
            return "the update-period frame did not reach \"dm0\"";
        case STATUS_UNKNOWN_ERROR:
            return "no \"dm0\" service, or the DMD set-up or the trace selection did not reach "
                   "it";
        default:
            return nullptr;
    }
}

struct CommandLine {
    std::chrono::seconds timeout = kDefaultTimeout;
    bool help = false;
    bool version = false;
    std::vector<std::string> words;  // the command and its arguments
};

bool ParseTimeout(const std::string& text, std::chrono::seconds* timeout) {
    if (text.empty() || text.size() > 5 ||
        !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return false;
    }
    const long seconds = std::stol(text);
    if (seconds > kMaxTimeoutSeconds) return false;
    *timeout = std::chrono::seconds(seconds);
    return true;
}

// Options go anywhere up to "--". Returns the problem with the command line, or "".
std::string Parse(int argc, char** argv, CommandLine* line) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (options_done || arg.size() < 2 || arg[0] != '-') {
            line->words.push_back(arg);
        } else if (arg == "--") {
            options_done = true;
        } else if (arg == "--help" || arg == "-h") {
            line->help = true;
        } else if (arg == "--version") {
            line->version = true;
        } else if (arg == "--timeout" || arg.rfind("--timeout=", 0) == 0) {
            std::string value;
            if (arg == "--timeout") {
                if (i + 1 >= argc) return "--timeout needs a number of seconds";
                value = argv[++i];
            } else {
                value = arg.substr(std::strlen("--timeout="));
            }
            if (!ParseTimeout(value, &line->timeout)) {
                return "--timeout: \"" + value + "\" is not a whole number of seconds from 0 to " +
                       std::to_string(kMaxTimeoutSeconds);
            }
        } else {
            return "unknown option " + arg;
        }
    }
    return "";
}

struct Command {
    const char* word;
    size_t arguments;
    const char* usage;
};

constexpr Command kCommands[] = {
        {"start", 0, "start"},
        {"stop", 0, "stop"},
        {"apply", 3, "apply MASK METRIC CONFIG"},
        {"dump", 1, "dump TEXT"},
};

// The daemon resolves a relative path from its own directory, not the caller's.
bool FromCurrentDirectory(const std::string& path, std::string* absolute) {
    if (path.empty() || path[0] == '/') {
        *absolute = path;
        return true;
    }
    std::vector<char> buffer(PATH_MAX);
    if (getcwd(buffer.data(), buffer.size()) == nullptr) return false;
    *absolute = std::string(buffer.data()) + "/" + path;
    return true;
}

int BadUsage(std::ostream& err, const std::string& problem) {
    err << kProgram << ": " << vesk_tools::EscapeText(problem) << "\n"
        << "Try '" << kProgram << " --help' for more information.\n";
    return 2;
}

}  // namespace

::ndk::SpAIBinder WaitForService(const char* name, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        ::ndk::SpAIBinder binder(AServiceManager_checkService(name));
        if (binder.get() != nullptr) return binder;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return binder;
        std::this_thread::sleep_for(
                std::min<std::chrono::steady_clock::duration>(kPollInterval, deadline - now));
    }
}

int VeskLogctlMain(int argc, char** argv, std::ostream& out, std::ostream& err) {
    CommandLine line;
    const std::string problem = Parse(argc, argv, &line);
    if (!problem.empty()) return BadUsage(err, problem);
    if (line.help) {
        out << kUsage;
        return 0;
    }
    if (line.version) {
        out << kProgram << " " << vesk_tools::kToolsVersion << " (ILibveskserviceProxy version "
            << ILibveskserviceProxy::version << ")\n";
        return 0;
    }
    if (line.words.empty()) return BadUsage(err, "no command given");

    const std::string& word = line.words[0];
    const std::vector<std::string> arguments(line.words.begin() + 1, line.words.end());
    const Command* command = nullptr;
    for (const Command& c : kCommands) {
        if (word == c.word) command = &c;
    }
    if (command == nullptr) return BadUsage(err, "unknown command \"" + word + "\"");
    if (arguments.size() != command->arguments) {
        return BadUsage(err, std::string("usage: ") + kProgram + " " + command->usage);
    }

    std::vector<std::string> paths;
    if (word == "apply") {
        for (const std::string& argument : arguments) {
            std::string path;
            if (!FromCurrentDirectory(argument, &path)) {
                const int error = errno;
                err << kProgram << ": cannot tell the current directory for "
                    << vesk_tools::EscapeText(argument) << ": " << strerror(error) << "\n";
                return 1;
            }
            paths.push_back(path);
        }
    }

    const ::ndk::SpAIBinder binder = WaitForService(kControlServiceName, line.timeout);
    if (binder.get() == nullptr) {
        err << kProgram << ": the service \"" << kControlServiceName << "\" was not found within "
            << line.timeout.count() << " s" << NoServiceHint();
        return 1;
    }
    std::shared_ptr<ILibveskserviceProxy> service = ILibveskserviceProxy::fromBinder(binder);
    if (service == nullptr) {
        err << kProgram << ": the service \"" << kControlServiceName
            << "\" is published, but not as an ILibveskserviceProxy\n";
        return 1;
    }

    const char* call = nullptr;
    ::ndk::ScopedAStatus status;
    if (word == "start") {
        call = "startModemLogging";
        status = service->startModemLogging();
    } else if (word == "stop") {
        call = "stopModemLogging";
        status = service->stopModemLogging();
    } else if (word == "apply") {
        call = "applyLogMask";
        status = service->applyLogMask(paths[0], paths[1], paths[2]);
    } else {
        call = "dumpLogBuffer";
        status = service->dumpLogBuffer(arguments[0]);
    }

    if (status.isOk()) {
        out << call << ": OK\n";
        return 0;
    }
    // The service's own words may say anything.
    err << kProgram << ": " << call << ": " << vesk_tools::EscapeText(DescribeStatus(status));
    const char* meaning = word == "apply" ? ApplyFailureMeaning(status) : nullptr;
    if (meaning != nullptr) err << ": " << meaning;
    err << "\n";
    return 1;
}

}  // namespace vesk_logctl
