// Checks shared by the two mask fuzzers: the problems of a file agree with the verdict, and a
// selection request says exactly what the file said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "DmSelectFrames.h"
#include "FuzzSupport.h"
#include "MaskProblems.h"

namespace vesk_fuzz {

// The parse succeeded exactly when it found no problem, kept no more problems than its limit,
// and gave each a kind: the log line names a problem by its kind alone. Then describes the file
// as the log would, which must not fail either.
inline void CheckProblems(bool ok, const quelt_modem::dovrin::MaskProblems& problems,
                          const char* what, const char* path) {
    using namespace quelt_modem::dovrin;
    if (ok != problems.empty()) Fail("result and problems disagree");
    if (problems.kept().size() > MaskProblems::kMaxKept) Fail("problems hoarded");
    for (const MaskProblem& problem : problems.kept()) {
        if (problem.kind == MaskProblemKind::kOther) Fail("a problem without its kind");
    }
    DescribeUnusableFile(what, path, problems);
}

// The request has its length, its flags, its command, and in its bitmap exactly the bits of ids.
inline void CheckSelectRequest(const std::vector<uint8_t>& request, size_t size, uint8_t command,
                               const std::vector<uint16_t>& ids) {
    using namespace quelt_modem::dovrin;
    if (request.size() != size) Fail("request of the wrong length");
    if (request.front() != 0x7F || request.back() != 0x7E) Fail("request without its flags");
    if (request[10] != command) Fail("request with the wrong command");
    const std::set<uint16_t> expected(ids.begin(), ids.end());
    std::set<uint16_t> found;
    for (size_t byte = kSelectBitmapOffset; byte + 1 < request.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if (request[byte] & (1u << bit)) {
                found.insert(static_cast<uint16_t>((byte - kSelectBitmapOffset) * 8 + bit));
            }
        }
    }
    if (found != expected) Fail("request bitmap differs from the file");
}

// The text with a '#' at the end of every line (before the carriage return of a CR LF end, or of
// a last line), which sends each line down the parsers' general path without changing what it
// says: the parse of it must find the same entries as the parse of text, whose plain lines were
// read in one pass. Empty when a line would then be too long.
inline std::optional<std::string> WithACommentOnEveryLine(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8 + 1);
    while (!text.empty()) {
        const size_t feed = text.find('\n');
        std::string_view line = text.substr(0, feed);
        text.remove_prefix(feed == std::string_view::npos ? text.size() : feed + 1);
        const bool cr = !line.empty() && line.back() == '\r';
        if (cr) line.remove_suffix(1);
        if (line.size() >= 4000) return std::nullopt;
        out.append(line);
        out += '#';
        if (cr) out += '\r';
        if (feed != std::string_view::npos) out += '\n';
    }
    return out;
}

// The text read line by line on the general path (WithACommentOnEveryLine) gets the verdict ok
// that parse gave text, and when usable the same entries: same(general, content).
template <typename Content, typename Parse, typename Same>
void CheckTheGeneralPathAgrees(std::string_view text, bool ok, const Content& content, Parse parse,
                               Same same) {
    const std::optional<std::string> commented = WithACommentOnEveryLine(text);
    if (!commented) return;
    Content general;
    quelt_modem::dovrin::MaskProblems problems;
    if (parse(*commented, &general, &problems) != ok) {
        Fail("plain and general paths disagree on the verdict");
    }
    if (ok && !same(general, content)) Fail("plain and general paths read the entries differently");
}

}  // namespace vesk_fuzz
