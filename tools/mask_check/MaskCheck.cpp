// vesk-mask-check: checks trace mask files, metric files and logging configuration files before
// they go to a handset, and shows what they select or the requests they produce.

#include <android-base/file.h>
#include <android-base/logging.h>
#include <android-base/strings.h>
#include <getopt.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ConfigCheck.h"
#include "DmLogMask.h"
#include "DmMetricMask.h"
#include "DmSelectFrames.h"
#include "LoggingConfig.h"
#include "LoggingConfigFile.h"
#include "MaskFileReader.h"
#include "MaskProblems.h"
#include "MaskMessages.h"
#include "MetricMaskParser.h"
#include "RegularFileReader.h"
#include "ToolText.h"
#include "TraceMaskParser.h"
#include "VeskToolsVersion.h"

namespace {

using namespace quelt_modem::dovrin;

constexpr char kProgram[] = "vesk-mask-check";

constexpr char kUsage[] =
        "Usage: vesk-mask-check [--dump | --list | --json] [--strict]\n"
        "                       [--trace FILE] [--metric FILE] [--config FILE] [FILE...]\n"
        "\n"
        "Checks trace mask files, metric files and logging configuration files the way the\n"
        "logging control service reads them. For a usable file it prints what the file selects\n"
        "or sets; for an unusable one it prints every problem, on standard error.\n"
        "\n"
        "  --trace FILE   check FILE as a trace mask file\n"
        "  --metric FILE  check FILE as a metric file\n"
        "  --config FILE  check FILE as a logging configuration file\n"
        "  FILE           a file named *.mask is a trace mask file, *.metric a metric file,\n"
        "                 *.cfg a logging configuration file; - (with --trace, --metric or\n"
        "                 --config) reads standard input\n"
        "  --dump         instead of the summary, print every request a mask file produces, one\n"
        "                 a line: a label, then the bytes in hexadecimal. A metric file gives\n"
        "                 its metric selection requests in file order, then both forms (on and\n"
        "                 off) of the extended and of the internal extended selection request.\n"
        "                 A configuration gives every field of its record, one a line\n"
        "  --list         print what a mask file selects as identifiers, one a line, sorted, so\n"
        "                 that two files can be compared with diff; a configuration as --dump\n"
        "  --json         print one JSON object a line on standard output: problems, warnings,\n"
        "                 requests with their bytes, the configuration record, and a verdict\n"
        "                 per file\n"
        "  --strict       count warnings as problems\n"
        "  -h, --help     show this help\n"
        "  --version      show the version\n"
        "\n"
        "With several files, each line of --dump and --list starts with the file's name.\n"
        "The formats are described in docs/mask-files.md and docs/logging-config.md.\n"
        "Exit status: 0 when every file is usable, 1 when one is not (or has a warning with\n"
        "--strict, or the output cannot be written), 2 for bad usage.\n";

enum class Kind { kTrace, kMetric, kConfig };
enum class Mode { kSummary, kDump, kList, kJson };

constexpr const char* KindName(Kind kind) {
    return kind == Kind::kTrace ? "trace" : kind == Kind::kMetric ? "metric" : "config";
}

constexpr const char* KindText(Kind kind) {
    return kind == Kind::kTrace    ? "trace mask file"
           : kind == Kind::kMetric ? "metric file"
                                   : "logging configuration file";
}

struct Target {
    Kind kind;
    std::string path;
};

constexpr char kStandardInput[] = "-";

// What the checker does for every file.
struct Settings {
    Mode mode = Mode::kSummary;
    bool strict = false;
    bool label = false;  // several files: each line of --dump and --list names its file
};

// What one file came to.
struct Verdict {
    size_t problems = 0;
    size_t warnings = 0;
};

// Collects what the configuration parser logs, so that its lines do not reach the user; the
// checker says the same in its own words.
std::vector<std::string>* g_captured = nullptr;

// Output that did not reach its reader is a failure, not a result.
int FinishOutput(int status) {
    if (fflush(stdout) != 0 || ferror(stdout)) {
        const int error = errno;
        fprintf(stderr, "%s: cannot write the output: %s\n", kProgram, strerror(error));
        return 1;
    }
    return status;
}

// Every message and every echo of the input is printed through this: names and words of a file
// may hold any byte.
std::string Shown(std::string_view text) {
    return vesk_tools::EscapeText(text);
}

int Usage(const std::string& problem) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, Shown(problem).c_str(), kProgram);
    return 2;
}

// A JSON string. Text that is not UTF-8 (a path or a word of a binary file) has each byte from
// 0x80 up written as \u00XX, so the line stays valid JSON and keeps the bytes.
std::string Json(std::string_view text) {
    return vesk_tools::JsonString(text, vesk_tools::NotUtf8::kEscapeBytes);
}

const char* Bool(bool value) {
    return value ? "true" : "false";
}

// The start of every JSON object about a file.
std::string JsonFile(const Target& target) {
    return "{\"file\":" + Json(target.path) + ",\"kind\":\"" + KindName(target.kind) + "\"";
}

// A line of --dump or --list, with the file's name in front when several files are checked.
void PrintLine(const Settings& settings, const Target& target, const std::string& line) {
    if (settings.label) {
        printf("%s: %s\n", Shown(target.path).c_str(), Shown(line).c_str());
    } else {
        printf("%s\n", Shown(line).c_str());
    }
}

void PrintProblem(const Settings& settings, const Target& target, size_t line,
                  const std::string& message) {
    if (settings.mode == Mode::kJson) {
        printf("%s,\"line\":%zu,\"problem\":%s}\n", JsonFile(target).c_str(), line,
               Json(message).c_str());
    } else {
        fprintf(stderr, "%s\n", Shown(FormatMaskProblem(target.path, {line, message})).c_str());
    }
}

void PrintMaskProblems(const Settings& settings, const Target& target,
                       const MaskProblems& problems) {
    for (const MaskProblem& problem : problems.kept()) {
        PrintProblem(settings, target, problem.line, problem.message);
    }
    if (settings.mode == Mode::kJson) return;
    const size_t hidden = problems.count() - problems.kept().size();
    if (hidden > 0) fprintf(stderr, "... and %zu more problems not shown\n", hidden);
    fprintf(stderr, "%s: %s: unusable %s (%zu %s)\n", kProgram, Shown(target.path).c_str(),
            KindText(target.kind), problems.count(), problems.count() == 1 ? "problem" : "problems");
}

// The verdict word of a summary.
const char* Usable(size_t warnings) {
    return warnings == 0 ? "usable" : "usable, with warnings";
}

void PrintWarning(const Settings& settings, const Target& target, const std::string& message) {
    if (settings.mode == Mode::kJson) {
        printf("%s,\"line\":0,\"warning\":%s}\n", JsonFile(target).c_str(), Json(message).c_str());
    } else {
        fprintf(stderr, "%s: warning: %s\n", Shown(target.path).c_str(), Shown(message).c_str());
    }
}

// The library ends a mask file's lines at line feeds only. A file whose lines end in carriage
// returns alone is one line to it: when that line starts with '#', the
// whole file is a comment and selects nothing. 1 when it warned.
size_t WarnOfLoneCarriageReturns(const Settings& settings, const Target& target,
                                 std::string_view text) {
    const size_t cr = text.find('\r');
    if (text.find('\n') != std::string_view::npos || cr == std::string_view::npos ||
        cr + 1 == text.size()) {
        return 0;
    }
    PrintWarning(settings, target,
                 "its lines end in carriage returns alone, which do not end a line: the whole "
                 "file reads as one line" +
                         std::string(text.front() == '#'
                                             ? ", a comment, so the file selects nothing"
                                             : "") +
                         "; end its lines with line feeds");
    return 1;
}

// Reads standard input whole, refusing more than limit bytes as the service refuses such a file.
bool ReadStandardInput(size_t limit, std::string* text, std::string* problem) {
    if (ReadToLimit(STDIN_FILENO, limit, text)) return true;
    const int error = errno;
    *problem = error == EFBIG ? "is more than the limit of " + std::to_string(limit) + " bytes"
                              : std::string("cannot read: ") + strerror(error);
    return false;
}

// Reads a mask file the way the library does, or standard input.
bool ReadMask(const Target& target, std::string* text, MaskProblems* problems) {
    if (target.path != kStandardInput) return ReadMaskFile(target.path.c_str(), text, problems);
    std::string problem;
    if (ReadStandardInput(kMaxMaskFileSize, text, &problem)) return true;
    problems->add(0, problem);
    return false;
}

// The mask as the library itself builds it from a path, exactly as the service would: the file,
// or standard input (text) handed over in a private temporary file, removed right after. Null,
// with the problem printed, when the library refuses it or the input cannot be handed over.
template <typename Create>
auto LibraryMask(const Settings& settings, const Target& target, const std::string& text,
                 Create create) -> decltype(create("")) {
    std::optional<TemporaryFile> spool;
    const char* path = target.path.c_str();
    if (target.path == kStandardInput) {
        // An empty TMPDIR means the default, as for mktemp(1); libbase would take it as it
        // stands and make the file in the root folder.
        const char* dir = getenv("TMPDIR");
        spool.emplace(dir != nullptr && *dir != '\0' ? dir : "/tmp");
        if (spool->fd < 0 || !android::base::WriteStringToFd(text, spool->fd)) {
            const int error = errno;
            PrintProblem(settings, target, 0,
                         std::string("cannot keep standard input in a temporary file: ") +
                                 strerror(error));
            return nullptr;
        }
        path = spool->path;
    }
    auto mask = create(path);
    if (mask == nullptr) PrintProblem(settings, target, 0, "the mask library refused the file");
    return mask;
}

Verdict CheckTrace(const Settings& settings, const Target& target) {
    std::string text;
    TraceMaskContent content;
    MaskProblems problems;
    if (!ReadMask(target, &text, &problems)) {
        PrintMaskProblems(settings, target, problems);
        return {problems.count(), 0};
    }
    const size_t warnings = WarnOfLoneCarriageReturns(settings, target, text);
    if (!ParseTraceMask(text, &content, &problems)) {
        PrintMaskProblems(settings, target, problems);
        return {problems.count(), warnings};
    }
    if (settings.mode == Mode::kList) {
        PrintLine(settings, target,
                  std::string("trace_start ") +
                          (content.trace_start_flag ? "immediate" : "deferred"));
        std::vector<uint16_t> ids;
        for (const TraceGroup& group : content.groups) {
            if (group.enabled) ids.push_back(group.id);
        }
        std::sort(ids.begin(), ids.end());
        for (uint16_t id : ids) PrintLine(settings, target, "trace " + std::to_string(id));
        return {0, warnings};
    }
    if (settings.mode == Mode::kDump || settings.mode == Mode::kJson) {
        // The bytes come from the library itself, exactly as the service would send them.
        const auto mask = LibraryMask(settings, target, text, [](const char* path) {
            return DmLogMask::tryCreate(path, nullptr);
        });
        if (mask == nullptr) return {1, warnings};
        const std::string hex = vesk_tools::HexBytes(mask->getDmTraceSelectRequest());
        if (settings.mode == Mode::kDump) {
            PrintLine(settings, target, "trace-select " + hex);
        } else {
            printf("%s,\"request\":\"trace-select\",\"trace_start_flag\":%s,\"hex\":\"%s\"}\n",
                   JsonFile(target).c_str(), Bool(mask->trace_start_flag), hex.c_str());
        }
        return {0, warnings};
    }
    size_t on = 0;
    for (const TraceGroup& group : content.groups) on += group.enabled ? 1 : 0;
    printf("trace mask file %s: %s\n", Shown(target.path).c_str(), Usable(warnings));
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
    return {0, warnings};
}

void PrintIdentifiers(const char* what, const std::vector<uint16_t>& ids) {
    printf("  %s: %zu", what, ids.size());
    if (!ids.empty()) printf(" (%s)", DescribeIdentifiers(ids).c_str());
    printf("\n");
}

void ListMetric(const Settings& settings, const Target& target, const MetricMaskContent& content) {
    std::vector<const MetricGroup*> groups;
    for (const MetricGroup& group : content.groups) groups.push_back(&group);
    std::sort(groups.begin(), groups.end(),
              [](const MetricGroup* a, const MetricGroup* b) { return a->id < b->id; });
    for (const MetricGroup* group : groups) {
        const std::string id = std::to_string(group->id);
        PrintLine(settings, target, "group " + id);
        std::vector<uint16_t> metrics = group->metrics;
        std::sort(metrics.begin(), metrics.end());
        for (uint16_t metric : metrics) {
            PrintLine(settings, target, "metric " + id + " " + std::to_string(metric));
        }
    }
    for (const auto& [label, list] :
         {std::pair{"extended ", &content.extended}, std::pair{"internal ", &content.internal}}) {
        std::vector<uint16_t> ids = *list;
        std::sort(ids.begin(), ids.end());
        for (uint16_t id : ids) PrintLine(settings, target, label + std::to_string(id));
    }
}

Verdict CheckMetric(const Settings& settings, const Target& target) {
    std::string text;
    MetricMaskContent content;
    MaskProblems problems;
    if (!ReadMask(target, &text, &problems)) {
        PrintMaskProblems(settings, target, problems);
        return {problems.count(), 0};
    }
    const size_t warnings = WarnOfLoneCarriageReturns(settings, target, text);
    if (!ParseMetricMask(text, &content, &problems)) {
        PrintMaskProblems(settings, target, problems);
        return {problems.count(), warnings};
    }
    if (settings.mode == Mode::kList) {
        ListMetric(settings, target, content);
        return {0, warnings};
    }
    if (settings.mode == Mode::kDump || settings.mode == Mode::kJson) {
        const auto mask = LibraryMask(settings, target, text, [](const char* path) {
            return DmMetricMask::tryCreate(path);
        });
        if (mask == nullptr) return {1, warnings};
        const bool json = settings.mode == Mode::kJson;
        const auto requests = mask->getDmMetricSelectRequests();
        // The mask yields the requests in file order, as the parser listed the groups.
        for (size_t i = 0; i < requests.size() && i < content.groups.size(); ++i) {
            const MetricGroup& group = content.groups[i];
            if (json) {
                printf("%s,\"request\":\"metric-select\",\"group\":%s,\"group_id\":%u,"
                       "\"hex\":\"%s\"}\n",
                       JsonFile(target).c_str(), Json(group.name).c_str(), group.id,
                       vesk_tools::HexBytes(requests[i]).c_str());
            } else {
                PrintLine(settings, target,
                          "metric-select " + group.name + " " + vesk_tools::HexBytes(requests[i]));
            }
        }
        for (const bool internal : {false, true}) {
            for (const bool enable : {true, false}) {
                const std::string hex = vesk_tools::HexBytes(
                        internal ? mask->getDmExMetricInternalSelectRequest(enable)
                                 : mask->getDmExMetricSelectRequest(enable));
                const char* request = internal ? "ex-metric-internal-select" : "ex-metric-select";
                if (json) {
                    printf("%s,\"request\":\"%s\",\"enabled\":%s,\"hex\":\"%s\"}\n",
                           JsonFile(target).c_str(), request, Bool(enable), hex.c_str());
                } else {
                    PrintLine(settings, target,
                              std::string(request) + (enable ? " on " : " off ") + hex);
                }
            }
        }
        return {0, warnings};
    }
    printf("metric file %s: %s\n", Shown(target.path).c_str(), Usable(warnings));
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
    return {0, warnings};
}

// Why the service's reader refused the file, in the words of what the reader saw of it.
std::string DescribeUnreadableConfig(int error, const RegularFileFacts& facts) {
    if (error == ELOOP) {
        return "is a symbolic link; configuration files are not read through links";
    }
    if (facts.step == RegularFileFacts::Step::kRefuse) {
        if (error == EFBIG) {
            return "is " + std::to_string(facts.size) + " bytes, more than the limit of " +
                   std::to_string(kMaxLoggingConfigFileSize);
        }
        if (const char* kind = NotRegularFileKind(facts.mode)) {
            return std::string("is ") + kind + ", not a regular file";
        }
    }
    // More than stat said: it grew while it was read, or it is one of the kernel's own files.
    if (error == EFBIG) {
        return "is larger than the limit of " + std::to_string(kMaxLoggingConfigFileSize) + " bytes";
    }
    return std::string("cannot read: ") + strerror(error);
}

void PrintConfigFinding(const Settings& settings, const Target& target, const char* what,
                        const ConfigFinding& finding) {
    if (settings.mode == Mode::kJson) {
        printf("%s,\"word\":%zu,\"%s\":%s}\n", JsonFile(target).c_str(), finding.word, what,
               Json(finding.message).c_str());
    } else if (std::string_view(what) == "warning") {
        fprintf(stderr, "%s: warning: %s\n", Shown(target.path).c_str(),
                Shown(finding.message).c_str());
    } else {
        fprintf(stderr, "%s: %s\n", Shown(target.path).c_str(), Shown(finding.message).c_str());
    }
}

Verdict CheckConfig(const Settings& settings, const Target& target) {
    std::string text;
    if (target.path == kStandardInput) {
        std::string problem;
        if (!ReadStandardInput(kMaxLoggingConfigFileSize, &text, &problem)) {
            PrintConfigFinding(settings, target, "problem", {0, problem});
            return {1, 0};
        }
    } else if (RegularFileFacts facts; !ReadLoggingConfigFile(target.path, &text, &facts)) {
        const int error = errno;
        PrintConfigFinding(settings, target, "problem", {0, DescribeUnreadableConfig(error, facts)});
        return {1, 0};
    }
    // The verdict and the record are the parser's own, given the text as the service gives it:
    // up to its first NUL. The diagnosis explains them.
    std::vector<std::string> captured;
    g_captured = &captured;
    const std::unique_ptr<LoggingConfig> config = LoggingConfig::Create(text.c_str());
    g_captured = nullptr;
    ConfigDiagnosis diagnosis = DiagnoseLoggingConfig(text);
    if (config == nullptr && diagnosis.accepted) {
        // Never expected; the parser's verdict stands, in the parser's words.
        std::string message = "rejected by the parser";
        for (size_t i = 1; i < captured.size(); ++i) message += ": " + captured[i];
        diagnosis.problem = {0, message};
    }

    for (const ConfigFinding& warning : diagnosis.warnings) {
        PrintConfigFinding(settings, target, "warning", warning);
    }
    const Verdict verdict{config == nullptr ? size_t{1} : 0, diagnosis.warnings.size()};
    if (config == nullptr) {
        PrintConfigFinding(settings, target, "problem", diagnosis.problem);
        return verdict;
    }
    const LoggingConfig& c = *config;
    if (settings.mode == Mode::kJson) {
        printf("%s,\"config\":{\"enable_exmetric\":%s,\"enable_exmetric_internal\":%s,"
               "\"logging_index\":%d,\"log_count\":%d,\"log_path\":%s}}\n",
               JsonFile(target).c_str(), Bool(c.enable_exmetric), Bool(c.enable_exmetric_internal),
               c.logging_index, c.log_count, Json(c.log_path).c_str());
    } else if (settings.mode == Mode::kDump || settings.mode == Mode::kList) {
        PrintLine(settings, target, std::string("enable_exmetric ") + Bool(c.enable_exmetric));
        PrintLine(settings, target,
                  std::string("enable_exmetric_internal ") + Bool(c.enable_exmetric_internal));
        PrintLine(settings, target, "logging_index " + std::to_string(c.logging_index));
        PrintLine(settings, target, "log_count " + std::to_string(c.log_count));
        PrintLine(settings, target, "log_path " + QuoteConfigWord(c.log_path));
    } else {
        printf("logging configuration file %s: %s\n", Shown(target.path).c_str(),
               Usable(diagnosis.warnings.size()));
        if (c.logging_index >= 0 && c.logging_index <= 3) {
            printf("  masks: vendor default mask %d; the trace mask and metric files are not "
                   "read\n",
                   c.logging_index);
        } else {
            printf("  masks: custom, from the trace mask and metric files\n");
        }
        printf("  extended metrics: %s, internal extended metrics: %s\n",
               c.enable_exmetric ? "on" : "off", c.enable_exmetric_internal ? "on" : "off");
        printf("  log files: %d\n", c.log_count);
        printf("  output directory: %s\n", Shown(QuoteConfigWord(c.log_path)).c_str());
    }
    return verdict;
}

}  // namespace

int main(int argc, char** argv) {
    // The library reports through the log; here that is standard error, except for what the
    // configuration parser says while the checker explains the file itself.
    android::base::SetLogger([](android::base::LogId, android::base::LogSeverity, const char*,
                                const char*, unsigned int, const char* message) {
        if (g_captured != nullptr) {
            g_captured->push_back(message);
        } else {
            fprintf(stderr, "%s: %s\n", kProgram, Shown(message).c_str());
        }
    });

    enum { kVersionOption = 256 };
    static const option kOptions[] = {{"trace", required_argument, nullptr, 't'},
                                      {"metric", required_argument, nullptr, 'm'},
                                      {"config", required_argument, nullptr, 'c'},
                                      {"dump", no_argument, nullptr, 'd'},
                                      {"list", no_argument, nullptr, 'l'},
                                      {"json", no_argument, nullptr, 'j'},
                                      {"strict", no_argument, nullptr, 's'},
                                      {"help", no_argument, nullptr, 'h'},
                                      {"version", no_argument, nullptr, kVersionOption},
                                      {nullptr, 0, nullptr, 0}};
    std::vector<Target> targets;
    Settings settings;
    int modes = 0;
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
            case 'c':
                targets.push_back({Kind::kConfig, optarg});
                break;
            case 'd':
            case 'l':
            case 'j': {
                const Mode mode = c == 'd' ? Mode::kDump : c == 'l' ? Mode::kList : Mode::kJson;
                if (modes > 0 && settings.mode != mode) {
                    return Usage("choose one of --dump, --list and --json");
                }
                settings.mode = mode;
                ++modes;
                break;
            }
            case 's':
                settings.strict = true;
                break;
            case 'h':
                fputs(kUsage, stdout);
                return FinishOutput(0);
            case kVersionOption:
                printf("%s %s\n", kProgram, vesk_tools::kToolsVersion);
                return FinishOutput(0);
            case ':':
                return Usage(std::string("option ") + argv[optind - 1] + " needs a file");
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    for (int i = optind; i < argc; ++i) {
        const std::string path = argv[i];
        if (android::base::EndsWith(path, ".mask")) {
            targets.push_back({Kind::kTrace, path});
        } else if (android::base::EndsWith(path, ".metric")) {
            targets.push_back({Kind::kMetric, path});
        } else if (android::base::EndsWith(path, ".cfg")) {
            targets.push_back({Kind::kConfig, path});
        } else {
            return Usage("cannot tell what kind of file " + path +
                         " is; name it with --trace, --metric or --config");
        }
    }
    if (targets.empty()) return Usage("no file to check");
    size_t from_input = 0;
    for (const Target& target : targets) {
        if (target.path.empty()) return Usage("an empty file name names no file");
        from_input += target.path == kStandardInput ? 1 : 0;
    }
    if (from_input > 1) return Usage("standard input (-) can be read only once");
    settings.label = targets.size() > 1;

    bool usable = true;
    for (const Target& target : targets) {
        const Verdict verdict = target.kind == Kind::kTrace    ? CheckTrace(settings, target)
                                : target.kind == Kind::kMetric ? CheckMetric(settings, target)
                                                               : CheckConfig(settings, target);
        const bool ok = verdict.problems == 0 && !(settings.strict && verdict.warnings > 0);
        if (settings.mode == Mode::kJson) {
            printf("%s,\"usable\":%s,\"problems\":%zu,\"warnings\":%zu}\n", JsonFile(target).c_str(),
                   Bool(verdict.problems == 0), verdict.problems, verdict.warnings);
        }
        usable = usable && ok;
    }
    return FinishOutput(usable ? 0 : 1);
}
