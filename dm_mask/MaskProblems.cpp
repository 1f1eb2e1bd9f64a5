#include "MaskProblems.h"

#include <utility>

namespace quelt_modem {
namespace dovrin {

void MaskProblems::add(size_t line, std::string message) {
    ++count_;
    if (kept_.size() < kMaxKept) kept_.push_back({line, std::move(message)});
}

std::string FormatMaskProblem(std::string_view path, const MaskProblem& problem) {
    std::string text(path);
    if (problem.line != 0) text += ":" + std::to_string(problem.line);
    text += ": ";
    text += problem.message;
    return text;
}

std::string DescribeUnusableFile(std::string_view kind, std::string_view path,
                                 const MaskProblems& problems) {
    std::string text = "Unusable " + std::string(kind) + " ";
    if (problems.empty()) return text + std::string(path);
    text += FormatMaskProblem(path, problems.kept().front());
    const size_t more = problems.count() - 1;
    if (more == 1) {
        text += " (and 1 more problem)";
    } else if (more > 1) {
        text += " (and " + std::to_string(more) + " more problems)";
    }
    return text;
}

}  // namespace dovrin
}  // namespace quelt_modem
