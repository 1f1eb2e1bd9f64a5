// vesk-host: plays the vendor daemon and the modem on a Linux host. It loads libveskservice.so,
// registers services through its entry points with a simulated modem as their request handler,
// and runs a scenario as a client of the services the library publishes.

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>

#include "EventPrinter.h"
#include "LogTap.h"
#include "Scenario.h"
#include "ScenarioRunner.h"
#include "SimulatedModem.h"
#include "VeskLibrary.h"

namespace {

using namespace vesk_host;

constexpr char kProgram[] = "vesk-host";
constexpr size_t kMaxScenarioSize = 1 << 20;
// How many ranges of selected identifiers a human line lists without --full.
constexpr size_t kShortRangeList = 12;

constexpr char kUsage[] =
        "Usage: vesk-host [--json] [--full] [--verbose] [--library PATH] [SCENARIO]\n"
        "\n"
        "Plays the vendor daemon and the modem: loads libveskservice.so, registers services\n"
        "through registerService with a simulated modem as their request handler, and runs the\n"
        "steps of SCENARIO as a client of the published HIDL and binder services. The modem\n"
        "decodes every request it receives and reports a malformed one.\n"
        "\n"
        "  SCENARIO        a scenario file, or - for standard input "
        "(default: " VESK_HOST_DEFAULT_SCENARIO
        ")\n"
        "  --library PATH  the library to load (default: " VESK_HOST_DEFAULT_LIBRARY
        ")\n"
        "  --json          one JSON object a line, every byte of every request and\n"
        "                  notification, and the library's log lines\n"
        "  --full          human output: every byte of a request and every selected range,\n"
        "                  not only the first 32 bytes and 12 ranges\n"
        "  --verbose       human output: the library's log lines too\n"
        "  -h, --help      show this help\n"
        "\n"
        "Scenario steps, one a line; '#' starts a comment (except in dump's TEXT):\n"
        "  register NAME            registerService(NAME) with the simulated modem\n"
        "  release NAME             releaseService of NAME's handle\n"
        "  callback NAME            install a callback on the HIDL service NAME that prints\n"
        "                           the notifications it receives\n"
        "  notify NAME A B HEX      notifyCallback(NAME's handle, A, B, the bytes of HEX)\n"
        "  apply MASK METRIC CONFIG applyLogMask; relative paths start at the scenario's\n"
        "                           directory (the current directory for -)\n"
        "  start | stop             startModemLogging | stopModemLogging (stop takes 5 s)\n"
        "  dump TEXT                dumpLogBuffer(TEXT), TEXT the rest of the line\n"
        "A and B are 32-bit integers (decimal, or 0x hex); HEX is an even number of hex digits.\n"
        "release and notify need a name registered earlier in the scenario. The whole scenario\n"
        "is checked before anything runs.\n"
        "\n"
        "Each step prints its line, then its requests, notifications and log lines in the order\n"
        "they happen, then the logging properties it changed, then its status. JSON events:\n"
        "  {\"event\":\"step\",\"line\":N,\"step\":TEXT}\n"
        "  "
        "{\"event\":\"request\",\"service\":S,\"a\":N,\"b\":N,\"size\":N,\"kind\":K,\"meaning\":M,"
        "\"hex\":H}\n"
        "  {\"event\":\"notification\",\"service\":S,\"a\":N,\"b\":N,\"size\":N,\"hex\":H}\n"
        "  {\"event\":\"log\",\"priority\":\"DEBUG\"|\"INFO\"|...,\"tag\":T,\"message\":M}\n"
        "  {\"event\":\"property\",\"name\":K,\"value\":V,\"previous\":V}\n"
        "  {\"event\":\"status\",\"line\":N,\"call\":C,\"status\":N[,\"note\":TEXT]}\n"
        "Status: registerService 0, or -1 for a NULL handle; releaseService and setCallback 0,\n"
        "or -1 when there was nothing to call; notifyCallback its result; the binder calls 0\n"
        "for OK, else the status code (-22 bad value, -1 permission denied, -2147483648\n"
        "unknown error; -2 when the control service is not published).\n"
        "\n"
        "Exit status: 0 when the scenario ran, whatever the calls returned; 1 for a scenario\n"
        "that cannot be read or is wrong (nothing runs), a library that cannot be loaded, or a\n"
        "malformed request received by the modem; 2 for bad usage.\n";

int Usage(const std::string& problem) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

int Fail(const std::string& problem) {
    fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
    return 1;
}

// The whole of file (stdin for "-"), at most kMaxScenarioSize bytes.
bool ReadScenario(const std::string& path, std::string* text, std::string* error) {
    FILE* file = path == "-" ? stdin : fopen(path.c_str(), "rb");
    if (file == nullptr) {
        *error = "cannot read scenario " + path + ": " + strerror(errno);
        return false;
    }
    char buffer[65536];
    bool ok = true;
    while (true) {
        const size_t n = fread(buffer, 1, sizeof(buffer), file);
        text->append(buffer, n);
        if (text->size() > kMaxScenarioSize) {
            *error = "scenario " + path + " is larger than 1 MiB";
            ok = false;
            break;
        }
        if (n < sizeof(buffer)) {
            if (ferror(file)) {
                *error = "cannot read scenario " + path + ": " + strerror(errno);
                ok = false;
            }
            break;
        }
    }
    if (file != stdin) fclose(file);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    enum { kOptionLibrary = 1000, kOptionJson, kOptionFull, kOptionVerbose };
    static const option kOptions[] = {
            {"library", required_argument, nullptr, kOptionLibrary},
            {"json", no_argument, nullptr, kOptionJson},
            {"full", no_argument, nullptr, kOptionFull},
            {"verbose", no_argument, nullptr, kOptionVerbose},
            {"help", no_argument, nullptr, 'h'},
            {nullptr, 0, nullptr, 0},
    };
    PrintOptions print;
    std::string library_path = VESK_HOST_DEFAULT_LIBRARY;
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, "+h", kOptions, nullptr)) != -1) {
        switch (option) {
            case kOptionLibrary:
                library_path = optarg;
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
            case 'h':
                fputs(kUsage, stdout);
                return 0;
            case ':':
                return Usage(std::string("option ") + argv[optind - 1] + " needs a value");
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    if (argc - optind > 1) return Usage("at most one scenario");
    const std::string scenario_path = optind < argc ? argv[optind] : VESK_HOST_DEFAULT_SCENARIO;
    if (scenario_path.empty()) return Usage("an empty scenario path");

    // Bad input runs nothing: the scenario is read and checked before the library is loaded.
    std::string text;
    std::string error;
    if (!ReadScenario(scenario_path, &text, &error)) return Fail(error);
    const std::string label = scenario_path == "-" ? "<stdin>" : scenario_path;
    ScenarioParse parse = ParseScenario(text, label);
    if (!parse.ok()) return Fail(parse.error);
    const std::string base_dir =
            scenario_path == "-" ? "" : std::filesystem::path(scenario_path).parent_path().string();

    InstallLogTap();
    SetModemListLimit(print.full || print.json ? std::numeric_limits<size_t>::max()
                                               : kShortRangeList);
    VeskLibrary library;
    if (!LoadVeskLibrary(library_path, &library, &error)) return Fail(error);

    EventPrinter printer(stdout, print);
    ScenarioRunner runner(library, printer, base_dir);
    runner.Run(parse.steps);

    const size_t malformed = MalformedRequestCount();
    if (malformed > 0) {
        return Fail("the modem received " + std::to_string(malformed) + " malformed request" +
                    (malformed == 1 ? "" : "s"));
    }
    return 0;
}
