// vesk-mask-check: checks trace mask files and metric files before they go to a handset, and
// shows what they select or the requests they produce.

#include <android-base/logging.h>
#include <getopt.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "DmLogMask.h"
#include "DmMetricMask.h"
#include "DmSelectFrames.h"
#include "MaskProblems.h"
#include "MaskText.h"
#include "MetricMaskParser.h"
#include "TraceMaskParser.h"

namespace {

using namespace quelt_modem::dovrin;

constexpr char kProgram[] = "vesk-mask-check";

constexpr char kUsage[] =
        "Usage: vesk-mask-check [--dump] [--trace FILE] [--metric FILE] [FILE...]\n"
        "\n"
        "Checks trace mask files and metric files. For a usable file it prints what the file\n"
        "selects and which requests it makes; for an unusable one it prints every problem with\n"
        "its line number, on standard error.\n"
        "\n"
        "  --trace FILE   check FILE as a trace mask file\n"
        "  --metric FILE  check FILE as a metric file\n"
        "  FILE           a file named *.mask is a trace mask file, *.metric a metric file\n"
        "  --dump         instead of the summary, print every request the file produces, one\n"
        "                 a line: a label, then the bytes in hexadecimal. A metric file gives\n"
        "                 its metric selection requests in file order, then both forms (on and\n"
        "                 off) of the extended and of the internal extended selection request\n"
        "  -h, --help     show this help\n"
        "\n"
        "The formats are described in docs/mask-files.md.\n"
        "Exit status: 0 when every file is usable, 1 when one is not, 2 for bad usage.\n";

enum class Kind { kTrace, kMetric };

struct Target {
    Kind kind;
    std::string path;
};

int Usage(const std::string& problem) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string Hex(const std::vector<uint8_t>& bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}

void PrintProblems(const char* kind, const std::string& path, const MaskProblems& problems) {
    for (const MaskProblem& problem : problems.kept()) {
        fprintf(stderr, "%s\n", FormatMaskProblem(path, problem).c_str());
    }
    const size_t hidden = problems.count() - problems.kept().size();
    if (hidden > 0) fprintf(stderr, "... and %zu more problems not shown\n", hidden);
    fprintf(stderr, "%s: %s: unusable %s (%zu %s)\n", kProgram, path.c_str(), kind,
            problems.count(), problems.count() == 1 ? "problem" : "problems");
}

bool CheckTrace(const std::string& path, bool dump) {
    TraceMaskContent content;
    MaskProblems problems;
    if (!LoadTraceMask(path.c_str(), &content, &problems)) {
        PrintProblems("trace mask file", path, problems);
        return false;
    }
    if (dump) {
        // The bytes come from the library itself, exactly as the service would send them.
        const auto mask = DmLogMask::tryCreate(path.c_str(), nullptr);
        if (mask == nullptr) return false;
        printf("trace-select %s\n", Hex(mask->getDmTraceSelectRequest()).c_str());
        return true;
    }
    size_t on = 0;
    for (const TraceGroup& group : content.groups) on += group.enabled ? 1 : 0;
    printf("trace mask file %s: usable\n", path.c_str());
    printf("  trace start: %s (trace start frame 2 carries command 0x%02x)\n",
           content.trace_start_flag ? "immediate" : "deferred",
           content.trace_start_flag ? 0x70 : 0x72);
    printf("  trace groups: %zu listed, %zu on, %zu off\n", content.groups.size(), on,
           content.groups.size() - on);
    for (const TraceGroup& group : content.groups) {
        printf("    %-3s %5u  %s\n", group.enabled ? "on" : "off", group.id, group.name.c_str());
    }
    printf("  requests: 1 trace selection request (%zu bytes, command 0x%02x) selecting %zu "
           "trace identifiers\n",
           DmLogMask::kTraceSelectRequestSize, kTraceSelectCommand, on);
    return true;
}

void PrintIdentifiers(const char* what, const std::vector<uint16_t>& ids) {
    printf("  %s: %zu", what, ids.size());
    if (!ids.empty()) printf(" (%s)", DescribeIdentifiers(ids).c_str());
    printf("\n");
}

bool CheckMetric(const std::string& path, bool dump) {
    MetricMaskContent content;
    MaskProblems problems;
    if (!LoadMetricMask(path.c_str(), &content, &problems)) {
        PrintProblems("metric file", path, problems);
        return false;
    }
    if (dump) {
        const auto mask = DmMetricMask::tryCreate(path.c_str());
        if (mask == nullptr) return false;
        const auto requests = mask->getDmMetricSelectRequests();
        // The mask yields the requests in file order, as the parser listed the groups.
        for (size_t i = 0; i < requests.size() && i < content.groups.size(); ++i) {
            printf("metric-select %s %s\n", content.groups[i].name.c_str(),
                   Hex(requests[i]).c_str());
        }
        printf("ex-metric-select on %s\n", Hex(mask->getDmExMetricSelectRequest(true)).c_str());
        printf("ex-metric-select off %s\n", Hex(mask->getDmExMetricSelectRequest(false)).c_str());
        printf("ex-metric-internal-select on %s\n",
               Hex(mask->getDmExMetricInternalSelectRequest(true)).c_str());
        printf("ex-metric-internal-select off %s\n",
               Hex(mask->getDmExMetricInternalSelectRequest(false)).c_str());
        return true;
    }
    printf("metric file %s: usable\n", path.c_str());
    printf("  metric groups: %zu, one metric selection request each, in this order\n",
           content.groups.size());
    for (const MetricGroup& group : content.groups) {
        printf("    %5u  %s: %zu %s", group.id, group.name.c_str(), group.metrics.size(),
               group.metrics.size() == 1 ? "metric" : "metrics");
        if (!group.metrics.empty()) printf(" (%s)", DescribeIdentifiers(group.metrics).c_str());
        printf("\n");
    }
    PrintIdentifiers("extended metrics", content.extended);
    PrintIdentifiers("internal extended metrics", content.internal);
    printf("  requests: %zu metric selection %s (%zu bytes, command 0x%02x), then the extended "
           "(command 0x%02x) and the internal extended (command 0x%02x) metric selection "
           "requests (%zu bytes each), which select nothing when their configuration flag is "
           "off\n",
           content.groups.size(), content.groups.size() == 1 ? "request" : "requests",
           DmMetricMask::kMetricSelectRequestSize, kMetricSelectCommand, kExMetricSelectCommand,
           kExMetricInternalSelectCommand, DmMetricMask::kExMetricSelectRequestSize);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // The library reports through the log; here that is standard error.
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity, const char*,
                                const char*, unsigned int, const char* message) {
        fprintf(stderr, "%s: %s\n", kProgram, message);
    });

    static const option kOptions[] = {{"trace", required_argument, nullptr, 't'},
                                      {"metric", required_argument, nullptr, 'm'},
                                      {"dump", no_argument, nullptr, 'd'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {nullptr, 0, nullptr, 0}};
    std::vector<Target> targets;
    bool dump = false;
    opterr = 0;
    for (;;) {
        const int c = getopt_long(argc, argv, ":h", kOptions, nullptr);
        if (c == -1) break;
        switch (c) {
            case 't':
                targets.push_back({Kind::kTrace, optarg});
                break;
            case 'm':
                targets.push_back({Kind::kMetric, optarg});
                break;
            case 'd':
                dump = true;
                break;
            case 'h':
                fputs(kUsage, stdout);
                return 0;
            case ':':
                return Usage(std::string("option ") + argv[optind - 1] + " needs a file");
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i) {
        const std::string path = argv[i];
        if (EndsWith(path, ".mask")) {
            targets.push_back({Kind::kTrace, path});
        } else if (EndsWith(path, ".metric")) {
            targets.push_back({Kind::kMetric, path});
        } else {
            return Usage("cannot tell what kind of file " + path +
                         " is; name it with --trace or --metric");
        }
    }
    if (targets.empty()) return Usage("no file to check");

    bool usable = true;
    for (const Target& target : targets) {
        const bool ok = target.kind == Kind::kTrace ? CheckTrace(target.path, dump)
                                                    : CheckMetric(target.path, dump);
        usable = usable && ok;
    }
    fflush(stdout);
    return usable ? 0 : 1;
}
