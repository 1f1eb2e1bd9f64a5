// The trace mask parser on arbitrary files: the text parser directly, and the same bytes through
// DmLogMask::tryCreate from a file, which must agree with it and build the request the file says.
#include <DmLogMask.h>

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
    if (const auto commented = vesk_fuzz::WithACommentOnEveryLine(text)) {
        TraceMaskContent general;
        MaskProblems general_problems;
        if (ParseTraceMask(*commented, &general, &general_problems) != ok) {
            vesk_fuzz::Fail("plain and general paths disagree on the verdict");
        }
        if (ok && (general.trace_start_flag != content.trace_start_flag ||
                   general.groups.size() != content.groups.size())) {
            vesk_fuzz::Fail("plain and general paths disagree on the entries");
        }
        for (size_t i = 0; ok && i < general.groups.size(); ++i) {
            const TraceGroup& a = general.groups[i];
            const TraceGroup& b = content.groups[i];
            if (a.name != b.name || a.id != b.id || a.enabled != b.enabled || a.line != b.line) {
                vesk_fuzz::Fail("plain and general paths read a group differently");
            }
        }
    }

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
