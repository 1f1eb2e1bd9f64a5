// The trace mask parser on arbitrary files: the text parser directly, and the same bytes through
// DmLogMask::tryCreate from a file, which must agree with it and build the request the file says.
#include <DmLogMask.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "FuzzSupport.h"
#include "MaskChecks.h"
#include "MaskLines.h"
#include "MaskListSyntax.h"
#include "MaskMessages.h"
#include "MaskProblems.h"
#include "TraceMaskParser.h"

using namespace quelt_modem::dovrin;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk_fuzz::QuietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TraceMaskContent content;
    MaskProblems problems;
    const bool ok = ParseTraceMask(text, &content, &problems);
    vesk_fuzz::CheckProblems(ok, problems, "trace mask file", "fuzz.mask");

    std::vector<uint16_t> selected;
    if (ok) {
        std::set<std::string> names;
        std::set<uint16_t> ids;
        for (const TraceGroup& group : content.groups) {
            std::string why;
            if (!IsValidMaskName(group.name, &why)) vesk_fuzz::Fail("invalid name accepted");
            if (group.id > kMaxTraceIdentifier) vesk_fuzz::Fail("identifier out of range");
            if (!names.insert(group.name).second || !ids.insert(group.id).second) {
                vesk_fuzz::Fail("group listed twice");
            }
            if (group.enabled) selected.push_back(group.id);
        }
    }

    // Read line by line on the general path, the text says the same.
    vesk_fuzz::CheckTheGeneralPathAgrees(
            text, ok, content, ParseTraceMask,
            [](const TraceMaskContent& a, const TraceMaskContent& b) {
                const auto same_group = [](const TraceGroup& x, const TraceGroup& y) {
                    return x.name == y.name && x.id == y.id && x.enabled == y.enabled &&
                           x.line == y.line;
                };
                return a.trace_start_flag == b.trace_start_flag &&
                       std::equal(a.groups.begin(), a.groups.end(), b.groups.begin(),
                                  b.groups.end(), same_group);
            });

    // Through the file only what the text parser accepted: a rejected file goes through the
    // same parser after a read that adds nothing.
    if (!ok) return 0;
    const std::unique_ptr<DmLogMask> mask =
            DmLogMask::tryCreate(vesk_fuzz::Scratch().Write(data, size), nullptr);
    if (mask == nullptr) vesk_fuzz::Fail("the file was refused, its text accepted");
    if (mask->trace_start_flag != content.trace_start_flag) vesk_fuzz::Fail("trace start flag");
    vesk_fuzz::CheckSelectRequest(mask->getDmTraceSelectRequest(),
                                  DmLogMask::kTraceSelectRequestSize, kTraceSelectCommand, selected);
    return 0;
}
