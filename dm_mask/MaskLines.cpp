#include "MaskLines.h"

#include "MaskMessages.h"

namespace quelt_modem {
namespace dovrin {
namespace {

bool IsForbidden(unsigned char c) {
    return c != '\t' && (c < 0x20 || c > 0x7E);
}

// Whether any of the eight bytes of word is below 0x20 or above 0x7E. May say yes for a word
// that holds only allowed bytes when it holds a tab; the caller then looks byte by byte.
bool MayHoldForbidden(uint64_t word) {
    constexpr uint64_t kOnes = 0x0101010101010101ull;
    constexpr uint64_t kHighs = 0x8080808080808080ull;
    const uint64_t below_space = (word - kOnes * 0x20) & ~word & kHighs;
    const uint64_t above_tilde = ((word + kOnes * 0x01) | word) & kHighs;
    return (below_space | above_tilde) != 0;
}

}  // namespace

size_t FindForbiddenCharacter(std::string_view content) {
    size_t i = 0;
    // Eight bytes at a time while they are all plain; byte by byte around a suspect word.
    for (; i + 8 <= content.size(); i += 8) {
        uint64_t word;
        memcpy(&word, content.data() + i, sizeof(word));
        if (!MayHoldForbidden(word)) continue;
        for (size_t k = i; k < i + 8; ++k) {
            if (IsForbidden(static_cast<unsigned char>(content[k]))) return k;
        }
    }
    for (; i < content.size(); ++i) {
        if (IsForbidden(static_cast<unsigned char>(content[i]))) return i;
    }
    return std::string_view::npos;
}

namespace {

constexpr uint64_t kOnes = 0x0101010101010101ull;
constexpr uint64_t kHighs = 0x8080808080808080ull;

// Whether any byte of word is zero (exact for the question whether there is one).
constexpr uint64_t HasZeroByte(uint64_t word) {
    return (word - kOnes) & ~word & kHighs;
}

// Whether any of the eight bytes may end the plain part of a line: a control character (the
// line feed and the tab among them), a byte above 0x7E, or '#'.
bool MayBeSpecial(uint64_t word) {
    return MayHoldForbidden(word) || HasZeroByte(word ^ (kOnes * '#')) != 0;
}

}  // namespace

MaskTextLine NextMaskLine(std::string_view* rest) {
    const char* const start = rest->data();
    const char* const end = start + rest->size();
    const char* p = start;
    for (;;) {
        while (end - p >= 8) {
            uint64_t word;
            memcpy(&word, p, sizeof(word));
            if (MayBeSpecial(word)) break;
            p += 8;
        }
        if (p == end) break;
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c <= 0x7E && c != '#') {
            ++p;
            continue;
        }
        if (c == '\t') {
            ++p;
            continue;
        }
        break;
    }
    // p is at the end of the text, or at the first byte that is not plain.
    const char* feed = nullptr;
    bool checked = true;
    const char* content_end = p;
    if (p == end) {
        // the last line, without a line end
    } else if (*p == '\n') {
        feed = p;
    } else if (*p == '\r' && p + 1 < end && p[1] == '\n') {
        feed = p + 1;
    } else {
        // A comment, or a byte that is not allowed: the line's end is further on.
        feed = static_cast<const char*>(memchr(p, '\n', static_cast<size_t>(end - p)));
        const char* line_end = feed != nullptr ? feed : end;
        if (*p == '#') {
            // Comments may hold anything but NUL.
            checked = memchr(p, '\0', static_cast<size_t>(line_end - p)) == nullptr;
        } else {
            checked = false;
        }
    }
    const char* line_end = feed != nullptr ? feed : end;
    std::string_view line(start, static_cast<size_t>(line_end - start));
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxMaskLineLength) checked = false;
    rest->remove_prefix(feed != nullptr ? static_cast<size_t>(feed + 1 - start) : rest->size());
    return {std::string_view(start, static_cast<size_t>(content_end - start)), checked, line};
}

template <ProblemMessages kMessages>
bool CheckMaskLine(std::string_view line, size_t number, MaskProblems* problems) {
    if (line.size() > kMaxMaskLineLength) {
        AddProblem<kMessages>(problems, number, MaskProblemKind::kLineTooLong,
                              [&] { return LineTooLongMessage(line.size()); });
        return false;
    }
    if (memchr(line.data(), '\0', line.size()) != nullptr) {
        AddProblem<kMessages>(problems, number, MaskProblemKind::kNulByte,
                              [] { return NulByteMessage(); });
        return false;
    }
    const void* hash = memchr(line.data(), '#', line.size());
    const std::string_view content =
            hash == nullptr
                    ? line
                    : line.substr(
                              0, static_cast<size_t>(static_cast<const char*>(hash) - line.data()));
    const size_t bad = FindForbiddenCharacter(content);
    if (bad != std::string_view::npos) {
        AddProblem<kMessages>(problems, number, MaskProblemKind::kBadCharacter, [&] {
            return BadCharacterMessage(static_cast<unsigned char>(content[bad]), bad + 1);
        });
        return false;
    }
    return true;
}

template bool CheckMaskLine<ProblemMessages::kMade>(std::string_view, size_t, MaskProblems*);
template bool CheckMaskLine<ProblemMessages::kNone>(std::string_view, size_t, MaskProblems*);

}  // namespace dovrin
}  // namespace quelt_modem
