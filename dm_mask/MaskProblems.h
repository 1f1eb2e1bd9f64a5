// What is wrong with a mask file: the problems found while reading and parsing it.
//
// Each problem has a kind and a message. The message may quote the file ("trace identifier
// "20000" is out of range") and is for the person who owns the file: the mask checker prints it.
// The kind's description never holds a byte of the file; the library's log line uses it, since
// the service reads files that its clients name with the daemon's rights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelt_modem {
namespace dovrin {

enum class MaskProblemKind {
    kOther,  // a problem added with a message only
    // The file as a whole.
    kNoPath,
    kCannotOpen,
    kSymbolicLink,
    kNotRegularFile,
    kTooLarge,
    kCannotRead,
    kGrewWhileRead,
    // Any line.
    kLineTooLong,
    kNulByte,
    kBadCharacter,
    kBadName,
    // Trace mask files.
    kTraceStartTwice,
    kBadTraceStart,
    kBadTraceGroup,
    kTraceIdentifierNotANumber,
    kTraceIdentifierOutOfRange,
    kBadState,
    kTraceGroupTwice,
    kTraceIdentifierTwice,
    // Metric files.
    kUnknownEntry,
    kBadMetricGroup,
    kGroupIdentifierNotANumber,
    kGroupIdentifierOutOfRange,
    kMetricGroupTwice,
    kGroupIdentifierTwice,
    kTooManyGroups,
    kNoExtendedIdentifiers,
    kMetricIdentifierNotANumber,
    kMetricIdentifierOutOfRange,
    kMetricIdentifierTwice,
    kExtendedIdentifierNotANumber,
    kExtendedIdentifierOutOfRange,
    kExtendedIdentifierTwice,
    kInternalIdentifierNotANumber,
    kInternalIdentifierOutOfRange,
    kInternalIdentifierTwice,
    kBackwardsRange,
};

// What a problem of the kind is, in words that hold nothing of the file.
const char* DescribeMaskProblemKind(MaskProblemKind kind);

struct MaskProblem {
    size_t line;  // 1-based; 0 when the problem concerns the whole file
    std::string message;
    MaskProblemKind kind = MaskProblemKind::kOther;
};

// Counts every problem and keeps the first few, so that a binary or huge file cannot make the
// parser hoard messages. A message is made only when its problem is kept: a file of a million
// bad lines costs no allocation for each.
class MaskProblems {
  public:
    static constexpr size_t kMaxKept = 100;
    // How many problems the library's own parse counts before it stops reading the file: a file
    // that is refused anyway is not read to its end for the count in the log line.
    static constexpr size_t kMaxCountedByLibrary = 1000;

    // Keeps the first kMaxKept problems with their messages.
    MaskProblems() = default;

    // What the library's log line needs: the first problem, its kind, and the count. The
    // messages of line problems are not made at all; those of whole-file problems (which come
    // from the file's metadata, never from its content) are.
    // It counts at most kMaxCountedByLibrary problems (see full()).
    static MaskProblems FirstOnly() { return MaskProblems(1, false, kMaxCountedByLibrary); }

    void add(size_t line, std::string message) {
        add(line, MaskProblemKind::kOther, [&] { return std::move(message); });
    }
    // make() returns the message; it is called only when the problem is kept with one.
    template <typename MakeMessage>
    void add(size_t line, MaskProblemKind kind, MakeMessage&& make) {
        ++count_;
        if (kept_.size() >= keep_) return;
        kept_.push_back({line, line == 0 || messages_ ? std::string(make()) : std::string(), kind});
    }
    // A problem whose message the caller does not make: for a MaskProblems made by FirstOnly.
    void add(size_t line, MaskProblemKind kind) {
        add(line, kind, [] { return std::string(); });
    }

    bool empty() const { return count_ == 0; }
    // True once the count has reached its bound: the parse may stop, and the count then says "at
    // least".
    bool full() const { return count_ >= count_limit_; }
    size_t count() const { return count_; }
    const std::vector<MaskProblem>& kept() const { return kept_; }

  private:
    MaskProblems(size_t keep, bool messages, size_t count_limit)
        : keep_(keep), messages_(messages), count_limit_(count_limit) {}

    std::vector<MaskProblem> kept_;
    size_t count_ = 0;
    size_t keep_ = kMaxKept;
    bool messages_ = true;
    size_t count_limit_ = SIZE_MAX;
};

// Whether a parse makes the messages of the problems it finds. The checker's parse does; the
// library's never keeps a message of a line, and its parse is compiled without them, so that
// the messages, which only the checker prints, stay out of the library.
enum class ProblemMessages { kMade, kNone };

// problems->add(line, kind, make), or with kNone the same problem without a message (make is
// then never called, nor compiled into the caller).
template <ProblemMessages kMessages, typename MakeMessage>
void AddProblem(MaskProblems* problems, size_t line, MaskProblemKind kind, MakeMessage&& make) {
    if constexpr (kMessages == ProblemMessages::kMade) {
        problems->add(line, kind, std::forward<MakeMessage>(make));
    } else {
        problems->add(line, kind);
    }
}

// "PATH:LINE: MESSAGE", or "PATH: MESSAGE" for a problem of the whole file.
std::string FormatMaskProblem(std::string_view path, const MaskProblem& problem);

// The one line that reports an unusable file: its kind, the path, the first problem's line and
// the description of its kind (a whole-file problem: its message), and how many more there
// are ("at least" so many when the count reached its bound). Nothing of the file's content.
std::string DescribeUnusableFile(std::string_view kind, std::string_view path,
                                 const MaskProblems& problems);

}  // namespace dovrin
}  // namespace quelt_modem
