#include "MaskFileReader.h"

#include <cerrno>
#include <cstring>

#include "RegularFileReader.h"

namespace quelt_modem {
namespace dovrin {
namespace {

// "WHAT: the system's text for error".
void AddSystemError(MaskProblemKind kind, const char* what, int error, MaskProblems* problems) {
    problems->add(0, kind, [&] { return std::string(what) + strerror(error); });
}

void AddSymbolicLink(MaskProblems* problems) {
    problems->add(0, MaskProblemKind::kSymbolicLink,
                  [] { return "is a symbolic link; mask files are not read through links"; });
}

// A file refused for what a look at it said; every message comes from its metadata.
void AddRefusal(int error, const RegularFileFacts& facts, MaskProblems* problems) {
    switch (error) {
        case ELOOP:
            AddSymbolicLink(problems);
            return;
        case EFBIG:
            problems->add(0, MaskProblemKind::kTooLarge, [&] {
                return "is " + std::to_string(facts.size) + " bytes, more than the limit of " +
                       std::to_string(kMaxMaskFileSize);
            });
            return;
        default:  // EISDIR, EINVAL
            problems->add(0, MaskProblemKind::kNotRegularFile, [&] {
                const char* kind = NotRegularFileKind(facts.mode);
                return std::string("is ") + (kind != nullptr ? kind : "not a regular file") +
                       ", not a regular file";
            });
            return;
    }
}

template <typename Text>
bool ReadInto(const char* path, Text* text, MaskProblems* problems) {
    if (path == nullptr) {
        problems->add(0, MaskProblemKind::kNoPath, [] { return "no path given"; });
        return false;
    }
    // The reader looks before it opens (a FIFO or a device could block or act on being opened),
    // sizes its one buffer by the file, and reads the file it opened: one renamed over the path
    // meanwhile is the new version of the file, and is read.
    RegularFileFacts facts;
    if (ReadRegularFile(path, kMaxMaskFileSize, SymbolicLinks::kRefuse, text, &facts)) return true;
    const int error = errno;
    using Step = RegularFileFacts::Step;
    switch (facts.step) {
        case Step::kLook:
            AddSystemError(MaskProblemKind::kCannotOpen, "cannot open: ", error, problems);
            break;
        case Step::kRefuse:
            AddRefusal(error, facts, problems);
            break;
        case Step::kOpen:
            // A link put in the file's place since the look.
            if (error == ELOOP) {
                AddSymbolicLink(problems);
            } else {
                AddSystemError(MaskProblemKind::kCannotOpen, "cannot open: ", error, problems);
            }
            break;
        case Step::kRead:
            if (error == EFBIG) {
                problems->add(0, MaskProblemKind::kGrewWhileRead, [] {
                    return "grew past the limit of " + std::to_string(kMaxMaskFileSize) +
                           " bytes while it was read";
                });
                break;
            }
            [[fallthrough]];
        case Step::kCheck:
        case Step::kDone:
            AddSystemError(MaskProblemKind::kCannotRead, "cannot read: ", error, problems);
            break;
    }
    return false;
}

}  // namespace

bool ReadMaskFile(const char* path, std::string* text, MaskProblems* problems) {
    return ReadInto(path, text, problems);
}

bool ReadMaskFile(const char* path, FileText* text, MaskProblems* problems) {
    return ReadInto(path, text, problems);
}

}  // namespace dovrin
}  // namespace quelt_modem
