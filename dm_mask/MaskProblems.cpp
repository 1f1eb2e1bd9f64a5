/*
 * Turns recorded mask problems into text in two ways that differ in what they may reveal.
 * FormatMaskProblem prints one problem with its full message, which may quote the file.
 * DescribeUnusableFile sums up a whole MaskProblems in one line and describes a line's problem by
 * its kind alone, through the fixed texts of DescribeMaskProblemKind. In both, line number 0
 * stands for the whole file and leaves the number out.
 */
#include "MaskProblems.h"

namespace quelt_modem {
namespace dovrin {

// Returns string literals, so the caller owns nothing and the pointer stays valid. The limits are
// written into the texts as plain digits: whoever changes a limit in the parser has to change the
// words here as well. There is no default case, which lets a compiler that checks enum switches
// warn when a new kind has no text.
const char* DescribeMaskProblemKind(MaskProblemKind kind) {
    switch (kind) {
        case MaskProblemKind::kOther:
            return "the file breaks a rule of its format";
        case MaskProblemKind::kNoPath:
            return "no path given";
        case MaskProblemKind::kCannotOpen:
            return "cannot open";
        case MaskProblemKind::kSymbolicLink:
            return "is a symbolic link; mask files are not read through links";
        case MaskProblemKind::kNotRegularFile:
            return "is not a regular file";
        case MaskProblemKind::kTooLarge:
            return "is larger than the size limit";
        case MaskProblemKind::kCannotRead:
            return "cannot read";
        case MaskProblemKind::kGrewWhileRead:
            return "grew past the size limit while it was read";
        case MaskProblemKind::kLineTooLong:
            return "line is longer than the limit of 4096 bytes";
        case MaskProblemKind::kNulByte:
            return "holds a NUL byte; mask files are plain text";
        // Neither the byte nor its column appears here, since the byte would be content of the
        // file; the message made by CheckMaskLine gives both.
        case MaskProblemKind::kBadCharacter:
            return "holds a character that is not allowed outside a comment";
        case MaskProblemKind::kBadName:
            return "name is not 1 to 64 characters of letters, digits, '_', '.' and '-' starting "
                   "with a letter or '_'";
        case MaskProblemKind::kTraceStartTwice:
            return "trace_start is set twice";
        case MaskProblemKind::kBadTraceStart:
            return "trace_start takes one word: immediate or deferred";
        case MaskProblemKind::kBadTraceGroup:
            return "expected a trace group as NAME IDENTIFIER on|off";
        case MaskProblemKind::kTraceIdentifierNotANumber:
            return "trace identifier is not a number";
        case MaskProblemKind::kTraceIdentifierOutOfRange:
            return "trace identifier is out of range (0 to 15399)";
        case MaskProblemKind::kBadState:
            return "state is not on or off";
        case MaskProblemKind::kTraceGroupTwice:
            return "trace group is listed twice";
        case MaskProblemKind::kTraceIdentifierTwice:
            return "trace identifier is already used";
        case MaskProblemKind::kUnknownEntry:
            return "unknown entry; expected group, extended or internal";
        case MaskProblemKind::kBadMetricGroup:
            return "a group needs a name and an identifier: group NAME IDENTIFIER METRIC...";
        case MaskProblemKind::kGroupIdentifierNotANumber:
            return "group identifier is not a number";
        case MaskProblemKind::kGroupIdentifierOutOfRange:
            return "group identifier is out of range (0 to 65535)";
        case MaskProblemKind::kMetricGroupTwice:
            return "metric group is listed twice";
        case MaskProblemKind::kGroupIdentifierTwice:
            return "group identifier is already used";
        case MaskProblemKind::kTooManyGroups:
            return "more than 1024 metric groups";
        case MaskProblemKind::kNoExtendedIdentifiers:
            return "extended and internal need at least one metric identifier";
        // Metric, extended and internal identifiers have kinds of their own because this text must
        // say which list is meant without the help of a message.
        case MaskProblemKind::kMetricIdentifierNotANumber:
            return "metric identifier is neither a number nor a range FIRST-LAST";
        case MaskProblemKind::kMetricIdentifierOutOfRange:
            return "metric identifier is out of range (0 to 4103)";
        case MaskProblemKind::kMetricIdentifierTwice:
            return "metric identifier is listed twice";
        case MaskProblemKind::kExtendedIdentifierNotANumber:
            return "extended metric identifier is neither a number nor a range FIRST-LAST";
        case MaskProblemKind::kExtendedIdentifierOutOfRange:
            return "extended metric identifier is out of range (0 to 15399)";
        case MaskProblemKind::kExtendedIdentifierTwice:
            return "extended metric identifier is listed twice";
        case MaskProblemKind::kInternalIdentifierNotANumber:
            return "internal extended metric identifier is neither a number nor a range "
                   "FIRST-LAST";
        case MaskProblemKind::kInternalIdentifierOutOfRange:
            return "internal extended metric identifier is out of range (0 to 15399)";
        case MaskProblemKind::kInternalIdentifierTwice:
            return "internal extended metric identifier is listed twice";
        // One kind serves the lists of all three sorts, so this text does not say which one held
        // the range.
        case MaskProblemKind::kBackwardsRange:
            return "range runs backwards";
    }
    // Reached only by a value that is none of the enumerators, such as a cast integer; it gets the
    // same text as kOther.
    return "the file breaks a rule of its format";
}

std::string FormatMaskProblem(std::string_view path, const MaskProblem& problem) {
    std::string text(path);
    if (problem.line != 0) text += ":" + std::to_string(problem.line);
    text += ": ";
    text += problem.message;
    return text;
}

// Works with a MaskProblems of either sort, since it needs just the first kept problem, the count
// and whether the count reached its bound.
std::string DescribeUnusableFile(std::string_view kind, std::string_view path,
                                 const MaskProblems& problems) {
    std::string text = "Unusable " + std::string(kind) + " ";
    // front() below needs a kept problem. Without one the result is only the kind and the path.
    if (problems.empty() || problems.kept().empty()) return text + std::string(path);
    const MaskProblem& first = problems.kept().front();
    text += path;
    if (first.line != 0) {
        // A line's problem by its kind only: its message may quote the file.
        text += ":" + std::to_string(first.line) + ": ";
        text += DescribeMaskProblemKind(first.kind);
    } else {
        // A problem of the whole file comes from its metadata or the system's error text.
        text += ": ";
        // An empty message falls back to the text of the kind, so the line does not end in a bare
        // colon.
        text += first.message.empty() ? DescribeMaskProblemKind(first.kind) : first.message;
    }
    // Cannot wrap below zero: an empty MaskProblems has already returned above.
    const size_t more = problems.count() - 1;
    // Tested before the exact forms because a count at its bound may be short of the truth. With
    // the library's bound of 1000 the line ends in "at least 999 more problems"; a count of 3
    // below the bound gives "2 more problems".
    if (problems.full()) {
        text += " (and at least " + std::to_string(more) + " more problems)";
    } else if (more == 1) {
        text += " (and 1 more problem)";
    } else if (more > 1) {
        text += " (and " + std::to_string(more) + " more problems)";
    }
    return text;
}

}  // namespace dovrin
}  // namespace quelt_modem
