// vesk-decode: says what the modem reads in DM requests captured anywhere (a daemon's log of
// what its handler received, or vesk-host --json), with the simulated modem's own decoder.

#include <getopt.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "ModemDecoder.h"
#include "RequestInput.h"
#include "VeskToolsVersion.h"

namespace {

using vesk_decode::ParseRequestLine;
using vesk_decode::RequestLine;

constexpr char kProgram[] = "vesk-decode";
// How many ranges of selected identifiers a line lists without --full, as vesk-host.
constexpr size_t kShortRangeList = 12;
// Longer than the hex of the largest request a binder transaction carries.
constexpr size_t kMaxLineLength = 4 << 20;

constexpr char kUsage[] =
        "Usage: vesk-decode [--full] [FILE...]\n"
        "       vesk-decode --help | --version\n"
        "\n"
        "Prints what the modem reads in each DM request of the FILEs (standard input when\n"
        "there is none, or for -), in the words vesk-host uses, and what is wrong with a\n"
        "malformed one.\n"
        "\n"
        "  --full      list every selected range, not only the first 12\n"
        "  -h, --help  show this help\n"
        "  --version   show the version\n"
        "\n"
        "One request a line, either\n"
        "  HEX         the request's bytes as hex digits, blanks allowed between bytes\n"
        "  A,B: HEX    the same after the integer pair the request came with (decimal, or\n"
        "              0x hex), as the daemon's request handler receives them\n"
        "or a line of vesk-host --json: its request events are decoded, its other events\n"
        "skipped. Blank lines and lines starting with '#' are skipped. Without its pair, a\n"
        "request is read with the pair the modem takes it with: (0,0) for a 4-byte DMD mode\n"
        "command, (1,0) for the DM stop frame, (0,1) for other frames.\n"
        "\n"
        "Each request prints as FILE:LINE: [SERVICE ](A,B) N bytes  MEANING; the pair only\n"
        "when the line gave it. A MEANING that starts with \"malformed: \" says what is wrong.\n"
        "\n"
        "Exit status: 0 when every request was decoded and none is malformed; 1 when one is\n"
        "malformed, a line is not a request (FILE:LINE: problem, on standard error), or a\n"
        "file cannot be read; 2 for bad usage.\n";

int Usage(const std::string& problem) {
    fprintf(stderr, "%s: %s\nTry '%s --help'.\n", kProgram, problem.c_str(), kProgram);
    return 2;
}

void Problem(const std::string& problem) {
    fprintf(stderr, "%s: %s\n", kProgram, problem.c_str());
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

struct Totals {
    size_t requests = 0;
    size_t malformed = 0;
    size_t bad_lines = 0;
    bool unreadable = false;
};

std::string Bytes(size_t size) {
    return std::to_string(size) + (size == 1 ? " byte" : " bytes");
}

void DecodeLine(const std::string& label, size_t number, const std::string& text, size_t max_ranges,
                Totals* totals) {
    const std::string where = label + ":" + std::to_string(number) + ": ";
    const RequestLine line = ParseRequestLine(text);
    if (line.type == RequestLine::Type::kNothing) return;
    if (line.type == RequestLine::Type::kError) {
        Problem(where + line.error);
        ++totals->bad_lines;
        return;
    }
    vesk_host::RequestPair pair{line.a, line.b};
    if (!line.has_pair) pair = vesk_host::ExpectedPair(line.bytes.data(), line.bytes.size());
    const vesk_host::DecodedRequest decoded = vesk_host::DecodeRequest(
            pair.a, pair.b, line.bytes.data(), line.bytes.size(), max_ranges);
    ++totals->requests;
    if (decoded.malformed()) ++totals->malformed;
    std::string out = where;
    if (!line.service.empty()) out += line.service + " ";
    if (line.has_pair) out += "(" + std::to_string(line.a) + "," + std::to_string(line.b) + ") ";
    out += Bytes(line.bytes.size()) + "  " + decoded.meaning;
    WriteOut(out + "\n");
}

void DecodeFile(const std::string& path, size_t max_ranges, Totals* totals) {
    const bool standard_input = path == "-";
    const std::string label = standard_input ? "<stdin>" : path;
    FILE* file = standard_input ? stdin : fopen(path.c_str(), "re");
    if (file == nullptr) {
        Problem(label + ": " + strerror(errno));
        totals->unreadable = true;
        return;
    }
    char* buffer = nullptr;
    size_t capacity = 0;
    size_t number = 0;
    while (true) {
        errno = 0;
        const ssize_t length = getline(&buffer, &capacity, file);
        if (length < 0) break;
        ++number;
        std::string text(buffer, static_cast<size_t>(length));
        if (!text.empty() && text.back() == '\n') text.pop_back();
        if (text.size() > kMaxLineLength) {
            Problem(label + ":" + std::to_string(number) + ": a line of " +
                    std::to_string(text.size()) + " characters; a request is at most " +
                    std::to_string(kMaxLineLength) + " characters of hex");
            ++totals->bad_lines;
            continue;
        }
        DecodeLine(label, number, text, max_ranges, totals);
    }
    if (ferror(file)) {
        Problem(label + ": " + strerror(errno != 0 ? errno : EIO));
        totals->unreadable = true;
    }
    free(buffer);
    if (!standard_input) fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    enum { kOptionFull = 1000, kOptionVersion };
    static const option kOptions[] = {
            {"full", no_argument, nullptr, kOptionFull},
            {"help", no_argument, nullptr, 'h'},
            {"version", no_argument, nullptr, kOptionVersion},
            {nullptr, 0, nullptr, 0},
    };
    bool full = false;
    opterr = 0;
    int option;
    while ((option = getopt_long(argc, argv, ":h", kOptions, nullptr)) != -1) {
        switch (option) {
            case kOptionFull:
                full = true;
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
    const size_t max_ranges = full ? std::numeric_limits<size_t>::max() : kShortRangeList;
    for (const std::string& path : paths) DecodeFile(path, max_ranges, &totals);

    if (FinishOutput() != 0) return 1;
    if (totals.malformed > 0) {
        Problem(std::to_string(totals.malformed) + " malformed request" +
                (totals.malformed == 1 ? "" : "s") + " of " + std::to_string(totals.requests));
    }
    return totals.malformed > 0 || totals.bad_lines > 0 || totals.unreadable ? 1 : 0;
}
