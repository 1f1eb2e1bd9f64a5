#include "TraceMaskParser.h"

#include <unordered_map>

#include "DmMaskNameHash.h"
#include "MaskFileReader.h"
#include "MaskLines.h"
#include "MaskListSyntax.h"
#include "MaskMessages.h"

namespace quelt_modem {
namespace dovrin {
namespace {

constexpr std::string_view kTraceStart = "trace_start";

// The groups with the lines they came from, for the messages that name the first line.
class ContentBuilder : public TraceMaskBuilder {
  public:
    ContentBuilder(TraceMaskContent* content, const MaskProblems& problems)
        : content_(content), problems_before_(problems.count()) {}

    void SetTraceStart(bool immediate) override { content_->trace_start_flag = immediate; }

    void AddGroup(std::string_view name, uint16_t id, bool enabled, size_t line,
                  MaskProblems* problems) override {
        const auto previous = line_of_name_.find(name);
        if (previous != line_of_name_.end()) {
            problems->add(line, MaskProblemKind::kTraceGroupTwice, [&] {
                return "trace group " + std::string(name) + " is listed twice (first on line " +
                       std::to_string(previous->second) + ")";
            });
            return;
        }
        if (line_of_id_.empty()) line_of_id_.assign(kTraceIdentifierCount, 0);
        if (line_of_id_[id] != 0) {
            problems->add(line, MaskProblemKind::kTraceIdentifierTwice, [&] {
                return "trace identifier " + std::to_string(id) + " of " + std::string(name) +
                       " is already used on line " + std::to_string(line_of_id_[id]);
            });
            return;
        }
        line_of_name_.emplace(name, line);
        line_of_id_[id] = line;
        // Once the file has a problem its groups are of no use; only the checks go on.
        if (problems->count() == problems_before_)
            content_->groups.push_back({std::string(name), id, enabled, line});
    }

  private:
    TraceMaskContent* content_;
    const size_t problems_before_;
    // Views into the text, in a table of the keyed hash: the checker reads hostile files too.
    std::unordered_map<std::string_view, size_t, DmMaskNameHash> line_of_name_;
    std::vector<size_t> line_of_id_;
};

// The state and line feed in the four bytes at p, "on\n" or "off\n", told apart without a branch
// on which it is: the bytes of "on" or "off", or 0 for anything else.
size_t StateAt(const char* p, bool* on) {
    uint32_t word;
    memcpy(&word, p, sizeof(word));
    const bool is_on = (word & 0xFFFFFF) == ('o' | 'n' << 8 | '\n' << 16);
    const bool is_off = word == ('o' | 'f' << 8 | 'f' << 16 | uint32_t{'\n'} << 24);
    *on = is_on;
    return is_on ? 2 : is_off ? 3 : 0;
}

// The plainest trace group line when it fits in the 32 bytes at start (the usual one): the
// bytes are classified at once into masks of name characters, spaces, digits and line feeds,
// and the line's words found by counting the bits of each run, without a branch a byte. The
// line's end comes from the line feeds' mask alone, so that the next line's reading, which
// starts there, need not wait for the words of this one: the processor runs on to it while the
// words are still being checked. False, with nothing read, for any line it does not take; the
// caller then tries TakePlainTraceGroup, which reads the same lines the same way, and longer
// ones.
inline __attribute__((always_inline)) bool TakeShortPlainTraceGroup(std::string_view* rest,
                                                                    std::string_view* name,
                                                                    uint32_t* id, bool* on) {
    constexpr size_t kBytes = 32;
    // Room for every read below: the 32 bytes, and eight from the identifier's start.
    if (rest->size() < kBytes + 8) return false;
    const char* const start = rest->data();
    MaskTextBytes v[2];
    memcpy(v, start, sizeof(v));
    // Bit i of each mask is byte i of the 32.
    const auto mask_of = [&v](auto classify) {
        return MaskBitsOf(classify(v[0])) | MaskBitsOf(classify(v[1])) << 16;
    };
    const uint32_t feeds =
            mask_of([](MaskTextBytes b) { return reinterpret_cast<MaskTextBytes>(b == '\n'); });
    if (feeds == 0) return false;
    const size_t line_size = static_cast<size_t>(__builtin_ctz(feeds));
    const uint32_t names = mask_of([](MaskTextBytes b) { return MaskNameCharBytes(b); });
    const uint32_t spaces = mask_of([](MaskTextBytes b) {
        return reinterpret_cast<MaskTextBytes>(b == ' ') |
               reinterpret_cast<MaskTextBytes>(b == '\t');
    });
    const uint32_t digits = mask_of([](MaskTextBytes b) {
        return reinterpret_cast<MaskTextBytes>(static_cast<MaskTextBytes>(b - '0') < 10);
    });
    // The length of the run of marks from bit at on; a line feed ends every run, so none goes
    // past the line, which ends within the 32 bytes.
    const auto run = [](uint32_t marks, size_t at) {
        return static_cast<size_t>(__builtin_ctz(~marks >> at));
    };
    const size_t name_size = run(names, 0);
    const size_t gap = run(spaces, name_size);
    const size_t digits_at = name_size + gap;
    const size_t digit_count = run(digits, digits_at);
    const size_t second_gap = run(spaces, digits_at + digit_count);
    const size_t state_at = digits_at + digit_count + second_gap;
    // The state's line feed is the first of the line, as no run crosses one: the line ends
    // where the line feeds' mask says.
    bool is_on = false;
    if (!(kMaskNameClasses.of[static_cast<unsigned char>(*start)] & kMaskNameStart) || gap == 0 ||
        digit_count == 0 || digit_count > 5 || second_gap == 0 ||
        StateAt(start + state_at, &is_on) == 0) {
        return false;
    }
    if (name_size == kTraceStart.size() && std::string_view(start, name_size) == kTraceStart) {
        return false;
    }
    uint64_t digit_word;
    memcpy(&digit_word, start + digits_at, sizeof(digit_word));
    const uint32_t value = MaskEightBytes::DecimalValue(digit_word, digit_count);
    if (value > kMaxTraceIdentifier) return false;
    *name = std::string_view(start, name_size);
    *id = value;
    *on = is_on;
    rest->remove_prefix(line_size + 1);
    return true;
}

// Reads a trace group line in its plainest form, in one pass: a name, spaces, a decimal
// identifier of at most five digits, spaces, on or off, and the line feed or the end of the
// text, with nothing else (no comment, no trailing space, no carriage return). False, with
// nothing read, for any other line, which the general path then reads and judges: every line
// taken here is one the general path would take as the same group.
bool TakePlainTraceGroup(std::string_view* rest, std::string_view* name, uint32_t* id, bool* on) {
    const char* const start = rest->data();
    const char* const end = start + rest->size();
    const auto& classes = kMaskNameClasses.of;
    const char* p = start;
    if (!(classes[static_cast<unsigned char>(*p)] & kMaskNameStart)) return false;
    ++p;
    p += MaskNameCharsAt(p, end);
    const size_t name_size = static_cast<size_t>(p - start);
    if (name_size > kMaxMaskNameLength || p == end || (*p != ' ' && *p != '\t')) return false;
    if (std::string_view(start, name_size) == kTraceStart) return false;
    p += MaskSpacesAt(p, end);
    // A decimal identifier; "0x" starts a hexadecimal one, left to the general path.
    uint32_t value = 0;
    const size_t digits = MaskDecimalAt(p, end, 5, &value);
    if (digits == 0 || value > kMaxTraceIdentifier) return false;
    p += digits;
    if (p == end || (*p != ' ' && *p != '\t')) return false;
    p += MaskSpacesAt(p, end);
    bool state;
    if (end - p >= 4) {
        const size_t state_size = StateAt(p, &state);
        if (state_size == 0) return false;
        p += state_size;
    } else if (end - p >= 2 && p[0] == 'o' && p[1] == 'n') {
        state = true;
        p += 2;
    } else if (end - p >= 3 && p[0] == 'o' && p[1] == 'f' && p[2] == 'f') {
        state = false;
        p += 3;
    } else {
        return false;
    }
    if (p != end && *p != '\n') return false;
    if (static_cast<size_t>(p - start) > kMaxMaskLineLength) return false;
    *name = std::string_view(start, name_size);
    *id = value;
    *on = state;
    rest->remove_prefix(static_cast<size_t>(p - start) + (p != end ? 1 : 0));
    return true;
}

}  // namespace

template <ProblemMessages kMessages>
bool ParseTraceMaskText(std::string_view text, TraceMaskBuilder* builder, MaskProblems* problems) {
    const size_t problems_before = problems->count();
    size_t trace_start_line = 0;
    // The plain lines' groups go to the builder a batch at a time, and before any line of the
    // general path, which may report a problem: every problem is still reported in line order.
    TraceGroupLine batch[TraceMaskBuilder::kMaxBatch];
    size_t batched = 0;
    const auto flush = [&] {
        if (batched == 0) return;
        builder->AddGroups(batch, batched, problems);
        batched = 0;
    };
    const auto plain = [&](size_t number, std::string_view* rest) {
        TraceGroupLine& group = batch[batched];
        uint32_t id = 0;
        if (!TakeShortPlainTraceGroup(rest, &group.name, &id, &group.enabled) &&
            !TakePlainTraceGroup(rest, &group.name, &id, &group.enabled)) {
            flush();
            return false;
        }
        group.id = static_cast<uint16_t>(id);
        group.line = number;
        if (++batched == TraceMaskBuilder::kMaxBatch) flush();
        return true;
    };
    ForEachMaskEntry<kMessages>(text, problems, plain, [&](size_t number, MaskWords& words) {
        const std::string_view first = words.Next();
        if (first == kTraceStart) {
            if (trace_start_line != 0) {
                AddProblem<kMessages>(problems, number, MaskProblemKind::kTraceStartTwice, [&] {
                    return "trace_start is set twice (first on line " +
                           std::to_string(trace_start_line) + ")";
                });
                return;
            }
            const std::string_view mode = words.Next();
            if (!words.empty() || (mode != "immediate" && mode != "deferred")) {
                AddProblem<kMessages>(problems, number, MaskProblemKind::kBadTraceStart, [&] {
                    std::string message = "trace_start takes one word: immediate or deferred";
                    if (mode.empty()) return message;
                    if (!words.empty()) {
                        return message + ", found " + std::to_string(1 + words.CountLeft()) +
                               " words";
                    }
                    // "Immediate" and "IMMEDIATE" are the usual slips.
                    return message + ", not " + QuoteToken(mode) + " (the words are case-sensitive)";
                });
                return;
            }
            trace_start_line = number;
            builder->SetTraceStart(mode == "immediate");
            return;
        }

        const std::string_view id_text = words.Next();
        const std::string_view state = words.Next();
        if (state.empty() || !words.empty()) {
            AddProblem<kMessages>(problems, number, MaskProblemKind::kBadTraceGroup, [&] {
                const size_t count =
                        1 + (id_text.empty() ? 0 : 1) + (state.empty() ? 0 : 1) + words.CountLeft();
                return "expected a trace group as NAME IDENTIFIER on|off, found " +
                       std::to_string(count) + (count == 1 ? " word" : " words");
            });
            return;
        }
        if (!IsValidMaskName(first)) {
            AddProblem<kMessages>(problems, number, MaskProblemKind::kBadName,
                                  [&] { return DescribeBadName(first); });
            return;
        }
        uint32_t id = 0;
        const IdentifierParse parsed = ParseMaskIdentifier(id_text, kMaxTraceIdentifier, &id);
        if (parsed != IdentifierParse::kOk) {
            AddProblem<kMessages>(problems, number,
                                  parsed == IdentifierParse::kOutOfRange
                                          ? MaskProblemKind::kTraceIdentifierOutOfRange
                                          : MaskProblemKind::kTraceIdentifierNotANumber,
                                  [&] {
                                      return DescribeBadIdentifier("trace identifier", id_text,
                                                                   parsed, kMaxTraceIdentifier);
                                  });
            return;
        }
        const bool on = state == "on";
        if (!on && state != "off") {
            AddProblem<kMessages>(problems, number, MaskProblemKind::kBadState, [&] {
                return "state " + QuoteToken(state) + " of " + std::string(first) +
                       " is not on or off";
            });
            return;
        }
        builder->AddGroup(first, static_cast<uint16_t>(id), on, number, problems);
    });
    flush();
    return problems->count() == problems_before;
}

template bool ParseTraceMaskText<ProblemMessages::kMade>(std::string_view, TraceMaskBuilder*,
                                                         MaskProblems*);
template bool ParseTraceMaskText<ProblemMessages::kNone>(std::string_view, TraceMaskBuilder*,
                                                         MaskProblems*);

bool ParseTraceMask(std::string_view text, TraceMaskContent* content, MaskProblems* problems) {
    TraceMaskContent result;
    ContentBuilder builder(&result, *problems);
    if (!ParseTraceMaskText<ProblemMessages::kMade>(text, &builder, problems)) return false;
    *content = std::move(result);
    return true;
}

bool LoadTraceMask(const char* path, TraceMaskContent* content, MaskProblems* problems) {
    FileText text;
    return ReadMaskFile(path, &text, problems) && ParseTraceMask(text, content, problems);
}

}  // namespace dovrin
}  // namespace quelt_modem
