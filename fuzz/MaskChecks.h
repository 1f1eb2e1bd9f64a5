// Checks shared by the two mask fuzzers: the problems of a file agree with the verdict, and a
// selection request says exactly what the file said.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>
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

}  // namespace vesk_fuzz
