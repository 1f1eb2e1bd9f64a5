// vesk-decode: says what the modem reads in DM requests captured anywhere (a daemon's log of
// what its handler received, on a handset or on a desk, or vesk-host --json), with the simulated
// modem's own decoder.

#include <fcntl.h>
#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "LineReader.h"
#include "ModemDecoder.h"
#include "RequestInput.h"
#include "RequestJoiner.h"
#include "ToolText.h"
#include "VeskToolsVersion.h"

namespace {

using vesk_decode::CapturedRequest;
using vesk_decode::LineReader;
using vesk_decode::ParseRequestLine;
using vesk_decode::RequestJoiner;
using vesk_decode::RequestLine;
using vesk_tools::EscapeText;
using vesk_tools::JsonString;
using vesk_tools::NotUtf8;

constexpr char kProgram[] = "vesk-decode";
// How many ranges of selected identifiers a line lists without --full, as vesk-host.
constexpr size_t kShortRangeList = 12;
// Longer than the hex of the largest request a binder transaction carries, as vesk-host --json
// writes it; a log line is far shorter.
constexpr size_t kMaxLineLength = 4 << 20;

constexpr char kUsage[] =
        "Usage: vesk-decode [--full] [--json] [FILE...]\n"
        "       vesk-decode --help | --version\n"
        "\n"
        "Prints what the modem reads in each DM request of the FILEs (standard input when\n"
        "there is none, or for -), in the words vesk-host uses, and what is wrong with a\n"
        "malformed one.\n"
        "\n"
        "  --full      list every selected range, not only the first 12\n"
        "  --json      one JSON object a line (below) instead of the text\n"
        "  -h, --help  show this help\n"
        "  --version   show the version\n"
        "\n"
        "One request a line, either\n"
        "  HEX         the request's bytes as hex digits, blanks allowed between bytes\n"
        "  A,B: HEX    the same after the integer pair the request came with (decimal, or\n"
        "              0x hex), as the daemon's request handler receives them\n"
        "or a line of vesk-host --json: its request events are decoded, its other events\n"
        "skipped. Blank lines and lines starting with '#' are skipped. Without its pair,\n"
        "a request is read with the pair the modem takes it with: (0,0) for a 4-byte DMD\n"
        "mode command, (1,0) for the DM stop frame, (0,1) for other frames.\n"
        "\n"
        "Captured log output is read as it is: adb logcat in its threadtime or brief\n"
        "format (-v threadtime, -v brief), or what a daemon run on the desk writes on\n"
        "standard error through liblog. Of its lines, those whose message is a daemon's\n"
        "request line are decoded and the rest skipped:\n"
        "  request N (SIZE bytes) A,B: HEX                   a whole request\n"
        "  request N (SIZE bytes, part K of PARTS) A,B: HEX  a part of a longer one\n"
        "  request N (SIZE bytes, cut to KEPT) A,B: HEX      its first KEPT bytes only\n"
        "A request's parts are joined, whatever lines come between them. One that the\n"
        "daemon cut, that the log cut short, or whose parts are not all in the capture\n"
        "is named as such and not decoded.\n"
        "\n"
        "Each request prints as\n"
        "  FILE:LINE: [SERVICE ][request N ](A,B) SIZE bytes  MEANING\n"
        "the pair only when the line gave it, LINE the line of its last part; a joined\n"
        "one says from which lines. A MEANING that starts with \"malformed: \" says what is\n"
        "wrong with the request; one that starts with \"cut: \", \"cut short: \" or\n"
        "\"incomplete: \" what the capture lacks of it. With --json, each request is\n"
        "  {\"event\":\"request\",\"file\":F,\"line\":N,\"a\":A,\"b\":B,\"size\":N,\"kind\":K,\n"
        "   \"meaning\":M,\"hex\":H}\n"
        "with \"service\", \"request\" (N), \"first_line\" and \"lines\" when known, and\n"
        "\"pair\":\"expected\" when the line gave none; a request that is not whole has the\n"
        "event \"cut\", \"cut-short\" or \"incomplete\", a \"why\", and the bytes the capture\n"
        "holds; a line or file that cannot be read is {\"event\":\"problem\",\"file\":F,\n"
        "\"line\":N,\"problem\":TEXT}, line 0 for the whole file. The request events read\n"
        "back into vesk-decode as vesk-host's do.\n"
        "\n"
        "Exit status: 0 when every request was whole and decoded and none is malformed;\n"
        "1 when one is malformed or not whole, a line is not a request (FILE:LINE:\n"
        "problem, on standard error), or a file cannot be read; 2 for bad usage.\n";

int Usage(const std::string& problem) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, EscapeText(problem).c_str(), kProgram);
    return 2;
}

// A message on standard error; names and words of the input in it are shown escaped.
void Problem(const std::string& problem) {
    fprintf(stderr, "%s: %s\n", kProgram, EscapeText(problem).c_str());
}

// The errno of the first failed write, or 0.
int output_error = 0;

void WriteOut(const std::string& text) {
    errno = 0;
    if (fputs(text.c_str(), stdout) == EOF && output_error == 0) {
        output_error = errno != 0 ? errno : EIO;
    }
}

int FinishOutput() {
    errno = 0;
    if (fflush(stdout) != 0 || ferror(stdout) || output_error != 0) {
        const int error = output_error != 0 ? output_error : errno != 0 ? errno : EIO;
        Problem(std::string("cannot write the output: ") + strerror(error));
        return 1;
    }
    return 0;
}

struct Settings {
    size_t max_ranges = kShortRangeList;
    bool json = false;
};

struct Totals {
    size_t requests = 0;
    size_t malformed = 0;
    size_t not_whole = 0;
    size_t bad_lines = 0;
    bool unreadable = false;
};

std::string Bytes(size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

std::string Plural(size_t count, const char* one) {
    return std::to_string(count) + " " + one + (count == 1 ? "" : "s");
}

// What is wrong with a line (number > 0) or a whole file (0).
void ReportProblem(const Settings& settings, const std::string& label, size_t number,
                   const std::string& problem) {
    if (settings.json) {
        WriteOut("{\"event\":\"problem\",\"file\":" + JsonString(label, NotUtf8::kEscapeBytes) +
                 ",\"line\":" + std::to_string(number) +
                 ",\"problem\":" + JsonString(problem, NotUtf8::kEscapeBytes) + "}\n");
    } else {
        Problem(label + (number > 0 ? ":" + std::to_string(number) : "") + ": " + problem);
    }
}

const char* NotWholeWord(CapturedRequest::State state, bool json) {
    switch (state) {
        case CapturedRequest::State::kCut:
            return "cut";
        case CapturedRequest::State::kCutShort:
            return json ? "cut-short" : "cut short";
        default:
            return "incomplete";
    }
}

void PrintRequest(const Settings& settings, const std::string& label,
                  const CapturedRequest& captured, Totals* totals) {
    const RequestLine& line = captured.request;
    const bool whole = captured.state == CapturedRequest::State::kWhole;
    const uint32_t size = line.logged ? line.log.size : static_cast<uint32_t>(line.bytes.size());
    vesk_host::RequestPair pair{line.a, line.b};
    if (!line.has_pair) pair = vesk_host::ExpectedPair(line.bytes.data(), line.bytes.size());
    vesk_host::DecodedRequest decoded;
    if (whole) {
        decoded = vesk_host::DecodeRequest(pair.a, pair.b, line.bytes.data(), line.bytes.size(),
                                           settings.max_ranges);
    }
    ++totals->requests;
    if (!whole) ++totals->not_whole;
    if (whole && decoded.malformed()) ++totals->malformed;
    const bool joined = captured.lines > 1;

    if (settings.json) {
        std::string out = std::string("{\"event\":\"") +
                          (whole ? "request" : NotWholeWord(captured.state, true)) +
                          "\",\"file\":" + JsonString(label, NotUtf8::kEscapeBytes) +
                          ",\"line\":" + std::to_string(captured.line);
        if (joined) {
            out += ",\"first_line\":" + std::to_string(captured.first_line) +
                   ",\"lines\":" + std::to_string(captured.lines);
        }
        if (line.logged) out += ",\"request\":" + std::to_string(line.log.number);
        if (!line.service.empty()) {
            out += ",\"service\":" + JsonString(line.service, NotUtf8::kEscapeBytes);
        }
        out += ",\"a\":" + std::to_string(pair.a) + ",\"b\":" + std::to_string(pair.b);
        if (!line.has_pair) out += ",\"pair\":\"expected\"";
        out += ",\"size\":" + std::to_string(size);
        if (whole) {
            out += ",\"kind\":" + JsonString(RequestKindName(decoded.kind), NotUtf8::kReplace) +
                   ",\"meaning\":" + JsonString(decoded.meaning, NotUtf8::kReplace);
        } else {
            out += ",\"why\":" + JsonString(captured.why, NotUtf8::kReplace);
        }
        WriteOut(out + ",\"hex\":\"" + vesk_tools::HexBytes(line.bytes) + "\"}\n");
        return;
    }

    std::string out = label + ":" + std::to_string(captured.line) + ": ";
    if (!line.service.empty()) out += line.service + " ";
    if (line.logged) out += "request " + std::to_string(line.log.number) + " ";
    if (line.has_pair) out += "(" + std::to_string(line.a) + "," + std::to_string(line.b) + ") ";
    out += Bytes(size);
    if (joined) {
        out += ", joined from " + std::to_string(captured.lines) + " lines (" +
               std::to_string(captured.first_line) + " to " + std::to_string(captured.line) + ")";
    }
    out += "  ";
    out += whole ? decoded.meaning
                 : std::string(NotWholeWord(captured.state, false)) + ": " + captured.why +
                           "; not decoded";
    WriteOut(EscapeText(out) + "\n");
}

void DecodeFile(const std::string& path, const Settings& settings, Totals* totals) {
    const bool standard_input = path == "-";
    const std::string label = standard_input ? "<stdin>" : path;
    const int fd = standard_input ? STDIN_FILENO : open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        ReportProblem(settings, label, 0, strerror(errno));
        totals->unreadable = true;
        return;
    }
    LineReader reader(fd, kMaxLineLength);
    RequestJoiner joiner;
    std::vector<CapturedRequest> done;
    std::string text;
    size_t number = 0;
    while (true) {
        const LineReader::Result result = reader.Next(&text);
        if (result == LineReader::Result::kEnd) break;
        if (result == LineReader::Result::kError) {
            ReportProblem(settings, label, 0, strerror(reader.error()));
            totals->unreadable = true;
            break;
        }
        ++number;
        if (result == LineReader::Result::kTooLong) {
            ReportProblem(settings, label, number,
                          "longer than " + std::to_string(kMaxLineLength) +
                                  " bytes, more than any request line; the rest of the input is "
                                  "not read");
            totals->unreadable = true;
            break;
        }
        const RequestLine line = ParseRequestLine(text);
        if (line.type == RequestLine::Type::kNothing) continue;
        if (line.type == RequestLine::Type::kError) {
            ReportProblem(settings, label, number, line.error);
            ++totals->bad_lines;
            continue;
        }
        joiner.Add(line, number, &done);
        for (const CapturedRequest& request : done) PrintRequest(settings, label, request, totals);
        done.clear();
    }
    joiner.Finish(&done);
    for (const CapturedRequest& request : done) PrintRequest(settings, label, request, totals);
    if (!standard_input) close(fd);
}

int Run(int argc, char** argv) {
    enum { kOptionFull = 1000, kOptionJson, kOptionVersion };
    static const option kOptions[] = {
            {"full", no_argument, nullptr, kOptionFull},
            {"json", no_argument, nullptr, kOptionJson},
            {"help", no_argument, nullptr, 'h'},
            {"version", no_argument, nullptr, kOptionVersion},
            {nullptr, 0, nullptr, 0},
    };
    Settings settings;
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
        switch (option) {
            case kOptionFull:
                settings.max_ranges = std::numeric_limits<size_t>::max();
                break;
            case kOptionJson:
                settings.json = true;
                break;
            case 'h':
                WriteOut(kUsage);
                return FinishOutput();
            case kOptionVersion:
                WriteOut(std::string(kProgram) + " " + vesk_tools::kToolsVersion + "\n");
                return FinishOutput();
            default:
                return Usage(std::string("unknown option ") + argv[optind - 1]);
        }
    }
    std::vector<std::string> paths(argv + optind, argv + argc);
    if (paths.empty()) paths.push_back("-");
    for (const std::string& path : paths) {
        if (path.empty()) return Usage("an empty file name");
    }

    Totals totals;
    for (const std::string& path : paths) DecodeFile(path, settings, &totals);

    if (FinishOutput() != 0) return 1;
    if (!settings.json && totals.malformed > 0) {
        Problem(Plural(totals.malformed, "malformed request") + " of " +
                std::to_string(totals.requests));
    }
    if (!settings.json && totals.not_whole > 0) {
        Problem(Plural(totals.not_whole, "request") + " of " + std::to_string(totals.requests) +
                " not whole in the capture (cut, or parts missing)");
    }
    return totals.malformed > 0 || totals.not_whole > 0 || totals.bad_lines > 0 || totals.unreadable
                   ? 1
                   : 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Memory is bounded by the line limit and the requests waiting for their parts; should even
    // that be refused, the run fails with a message instead of dying.
    try {
        return Run(argc, argv);
    } catch (const std::bad_alloc&) {
        Problem("out of memory");
        return 1;
    }
}
