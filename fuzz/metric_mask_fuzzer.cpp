// The metric file parser on arbitrary files: the text parser directly, and the same bytes through
// DmMetricMask::tryCreate from a file, which must agree with it and build the requests the file
// says, in its order.
#include <DmMetricMask.h>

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
#include "MetricMaskParser.h"

using namespace quelt_modem::dovrin;

namespace {

// Parses the input as a metric file, checks the limits on what was accepted, then compares that
// content with two other routes: the general line-by-line path and a mask built from a file of the
// same bytes. The content of the first parse is the reference for both. Identifier lists go
// through one helper that starts an empty set on each call, so a repeat counts only within a
// single list.
void CheckRange(const std::vector<uint16_t>& ids, uint32_t max) {
    std::set<uint16_t> seen;
    for (uint16_t id : ids) {
        if (id > max) vesk_fuzz::Fail("identifier out of range");
        if (!seen.insert(id).second) vesk_fuzz::Fail("identifier listed twice");
    }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vesk_fuzz::QuietLogging();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    MetricMaskContent content;
    MaskProblems problems;
    const bool ok = ParseMetricMask(text, &content, &problems);
    vesk_fuzz::CheckProblems(ok, problems, "metric file", "fuzz.metric");
    // Limits are checked on accepted content only; after a rejection nothing is assumed about what
    // the parser left there.
    if (ok) {
        if (content.groups.size() > kMaxMetricGroups) vesk_fuzz::Fail("too many groups");
        std::set<std::string> names;
        for (const MetricGroup& group : content.groups) {
            std::string why;
            if (!IsValidMaskName(group.name, &why)) vesk_fuzz::Fail("invalid name accepted");
            // The set spans the whole file, so two groups may not share a name even when they are
            // far apart.
            if (!names.insert(group.name).second) vesk_fuzz::Fail("group listed twice");
            // Each group is checked by itself: metric 5 may stand in two groups, but not twice in
            // one.
            CheckRange(group.metrics, kMaxMetricIdentifier);
        }
        // The extended and internal lists share one upper limit yet are checked apart, so the same
        // identifier may be in both.
        CheckRange(content.extended, kMaxExMetricIdentifier);
        CheckRange(content.internal, kMaxExMetricIdentifier);
    }

    // Read line by line on the general path, the text says the same.
    vesk_fuzz::CheckTheGeneralPathAgrees(
            text, ok, content, ParseMetricMask,
            [](const MetricMaskContent& a, const MetricMaskContent& b) {
                // The source line is compared too, so both paths must also agree on where each
                // group was found.
                const auto same_group = [](const MetricGroup& x, const MetricGroup& y) {
                    return x.name == y.name && x.id == y.id && x.metrics == y.metrics &&
                           x.line == y.line;
                };
                // With both end iterators given, std::equal returns false for lists of different
                // length instead of reading past the shorter one.
                return a.extended == b.extended && a.internal == b.internal &&
                       std::equal(a.groups.begin(), a.groups.end(), b.groups.begin(),
                                  b.groups.end(), same_group);
            });

    // Through the file only what the text parser accepted: a rejected file goes through the
    // same parser after a read that adds nothing.
    if (!ok) return 0;
    const std::unique_ptr<DmMetricMask> mask =
            DmMetricMask::tryCreate(vesk_fuzz::Scratch().Write(data, size));
    if (mask == nullptr) vesk_fuzz::Fail("the file was refused, its text accepted");
    const auto requests = mask->getDmMetricSelectRequests();
    // The counts must match before the loop, which uses one index for both the requests and the
    // parsed groups.
    if (requests.size() != content.groups.size()) vesk_fuzz::Fail("one request per group");
    for (size_t i = 0; i < requests.size(); ++i) {
        vesk_fuzz::CheckSelectRequest(requests[i], DmMetricMask::kMetricSelectRequestSize,
                                      kMetricSelectCommand, content.groups[i].metrics);
        // The group identifier is stored low byte first: 0x34 followed by 0x12 reads as 0x1234.
        const uint16_t group = static_cast<uint16_t>(requests[i][kSelectHeaderOffset] |
                                                     requests[i][kSelectHeaderOffset + 1] << 8);
        if (group != content.groups[i].id) vesk_fuzz::Fail("request of the wrong group");
    }
    // Both settings run on the same mask. Disabled, a request keeps its size and command but must
    // select nothing; enabled, it must select exactly the parsed list.
    for (bool enable : {false, true}) {
        const std::vector<uint16_t> none;
        vesk_fuzz::CheckSelectRequest(mask->getDmExMetricSelectRequest(enable),
                                      DmMetricMask::kExMetricSelectRequestSize,
                                      kExMetricSelectCommand, enable ? content.extended : none);
        vesk_fuzz::CheckSelectRequest(mask->getDmExMetricInternalSelectRequest(enable),
                                      DmMetricMask::kExMetricSelectRequestSize,
                                      kExMetricInternalSelectCommand,
                                      enable ? content.internal : none);
    }
    return 0;
}
