#include "MaskListSyntax.h"

#include <algorithm>

#include "MaskMessages.h"

namespace quelt_modem {
namespace dovrin {
namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool IsValidMaskName(std::string_view word) {
    if (word.empty() || word.size() > kMaxMaskNameLength) return false;
    if (!(kMaskNameClasses.of[static_cast<unsigned char>(word.front())] & kMaskNameStart))
        return false;
    for (char c : word) {
        if (!(kMaskNameClasses.of[static_cast<unsigned char>(c)] & kMaskNameChar)) return false;
    }
    return true;
}

IdentifierParse ParseMaskIdentifier(std::string_view token, uint32_t max, uint32_t* value) {
    const bool hex = token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X');
    const std::string_view digits = hex ? token.substr(2) : token;
    if (digits.empty()) return IdentifierParse::kNotANumber;
    // Saturate above max instead of overflowing; every digit is still checked.
    uint64_t result = 0;
    const uint64_t saturated = uint64_t{max} + 1;
    if (hex) {
        for (char c : digits) {
            const int digit = HexDigit(c);
            if (digit < 0) return IdentifierParse::kNotANumber;
            result = std::min<uint64_t>(result * 16 + static_cast<uint64_t>(digit), saturated);
        }
    } else {
        for (char c : digits) {
            const unsigned digit = static_cast<unsigned char>(c) - static_cast<unsigned>('0');
            if (digit > 9) return IdentifierParse::kNotANumber;
            result = std::min<uint64_t>(result * 10 + digit, saturated);
        }
    }
    if (result > max) return IdentifierParse::kOutOfRange;
    *value = static_cast<uint32_t>(result);
    return IdentifierParse::kOk;
}

namespace {

// One word of an identifier list, with every problem it may have.
template <ProblemMessages kMessages>
bool ParseListWord(std::string_view token, const IdentifierListKinds& kinds, size_t line,
                   IdentifierSet* set, MaskProblems* problems) {
    const uint32_t max = set->bits() - 1;
    const size_t dash = token.find('-');
    const std::string_view low_text = token.substr(0, dash);
    const std::string_view high_text =
            dash == std::string_view::npos ? token : token.substr(dash + 1);
    uint32_t low = 0;
    uint32_t high = 0;
    const IdentifierParse low_result = ParseMaskIdentifier(low_text, max, &low);
    const IdentifierParse high_result = dash == std::string_view::npos
                                                ? low_result
                                                : ParseMaskIdentifier(high_text, max, &high);
    if (dash == std::string_view::npos) high = low;
    if (low_result == IdentifierParse::kNotANumber || high_result == IdentifierParse::kNotANumber) {
        AddProblem<kMessages>(problems, line, kinds.not_a_number,
                              [&] { return NotAnIdentifierOrRangeMessage(kinds.what, token); });
        return false;
    }
    if (low_result != IdentifierParse::kOk || high_result != IdentifierParse::kOk) {
        const std::string_view bad = low_result != IdentifierParse::kOk ? low_text : high_text;
        AddProblem<kMessages>(problems, line, kinds.out_of_range, [&] {
            return DescribeBadIdentifier(kinds.what, bad, IdentifierParse::kOutOfRange, max);
        });
        return false;
    }
    if (low > high) {
        AddProblem<kMessages>(problems, line, MaskProblemKind::kBackwardsRange,
                              [&] { return BackwardsRangeMessage(token); });
        return false;
    }
    const int64_t taken = set->FirstIn(low, high);
    if (taken >= 0) {
        // The identifiers before the one listed twice count as listed.
        if (taken > low) set->AddRange(low, static_cast<uint32_t>(taken - 1));
        AddProblem<kMessages>(problems, line, kinds.twice, [&] {
            return ListedTwiceMessage(kinds.what, static_cast<uint32_t>(taken));
        });
        return false;
    }
    set->AddRange(low, high);
    return true;
}

}  // namespace

template <ProblemMessages kMessages>
bool ParseMaskIdentifierList(MaskWords words, const IdentifierListKinds& kinds, size_t line,
                             IdentifierSet* set, MaskProblems* problems) {
    const uint64_t limit = set->bits();
    // Most words are a decimal number or a range of two, new to the list: those are taken in
    // the one look that finds their end, their digits going into a register as they pass.
    // Anything else, and every problem, takes the full path with the whole word.
    const std::string_view rest = words.Rest();
    const char* p = rest.data();
    const char* const end = p + rest.size();
    const auto is_space = [](char c) { return c == ' ' || c == '\t'; };
    const auto number = [&p, end, limit] {
        uint64_t value = 0;
        for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
            value = std::min<uint64_t>(value * 10 + digit, limit);
        }
        return value;
    };
    while (p != end) {
        const char* const start = p;
        const uint64_t low = number();
        bool plain = p != start;
        bool range = false;
        uint64_t high = low;
        if (plain && p != end && *p == '-') {
            const char* const second = ++p;
            high = number();
            plain = p != second;
            range = true;
        }
        bool taken = false;
        if (plain && (p == end || is_space(*p))) {
            if (!range && low < limit && !set->test(static_cast<uint32_t>(low))) {
                set->set(static_cast<uint32_t>(low));
                taken = true;
            } else if (range && low <= high && high < limit &&
                       set->FirstIn(static_cast<uint32_t>(low), static_cast<uint32_t>(high)) < 0) {
                set->AddRange(static_cast<uint32_t>(low), static_cast<uint32_t>(high));
                taken = true;
            }
        }
        if (!taken) {
            while (p != end && !is_space(*p)) ++p;
            if (!ParseListWord<kMessages>(std::string_view(start, static_cast<size_t>(p - start)),
                                          kinds, line, set, problems)) {
                return false;
            }
        }
        while (p != end && is_space(*p)) ++p;
    }
    return true;
}

template bool ParseMaskIdentifierList<ProblemMessages::kMade>(MaskWords, const IdentifierListKinds&,
                                                              size_t, IdentifierSet*, MaskProblems*);
template bool ParseMaskIdentifierList<ProblemMessages::kNone>(MaskWords, const IdentifierListKinds&,
                                                              size_t, IdentifierSet*, MaskProblems*);

// Byte by byte, unlike the trace groups' identifiers: a list's numbers are mostly of one width
// and one space apart, so the branches here are foreseen, and the eight-byte readers' fixed
// cost made a list of a thousand numbers half as slow again. A number of more than seven digits
// (leading zeros) takes the general path, so that no digit needs a check of its own for
// overflow.
bool TakePlainIdentifierList(const char** at, const char* end, IdentifierSet* set) {
    constexpr ptrdiff_t kMaxDigits = 7;
    const uint32_t limit = set->bits();
    const char* p = *at;
    // The number at p, or limit when there is none or it is too long.
    const auto number = [&p, end, limit] {
        const char* const start = p;
        uint32_t value = 0;
        for (unsigned digit; p != end && (digit = static_cast<unsigned char>(*p) - '0') <= 9; ++p) {
            value = value * 10 + digit;
        }
        return p == start || p - start > kMaxDigits ? limit : value;
    };
    for (;;) {
        while (p != end && (*p == ' ' || *p == '\t')) ++p;
        if (p == end || *p == '\n') break;
        const uint32_t low = number();
        if (low >= limit) return false;
        if (p != end && *p == '-') {
            ++p;
            const uint32_t high = number();
            if (high >= limit || low > high || set->FirstIn(low, high) >= 0) return false;
            set->AddRange(low, high);
        } else if (!set->TrySet(low)) {
            return false;
        }
        if (p != end && *p != ' ' && *p != '\t' && *p != '\n') return false;
    }
    *at = p;
    return true;
}

}  // namespace dovrin
}  // namespace quelt_modem
