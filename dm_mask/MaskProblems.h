// What is wrong with a mask file: the problems found while reading and parsing it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelt_modem {
namespace dovrin {

struct MaskProblem {
    size_t line;  // 1-based; 0 when the problem concerns the whole file
    std::string message;
};

// Keeps the first kMaxKept problems and counts the rest, so that a binary or huge file cannot
// make the parser hoard messages.
class MaskProblems {
  public:
    static constexpr size_t kMaxKept = 100;

    void add(size_t line, std::string message);
    bool empty() const { return count_ == 0; }
    size_t count() const { return count_; }
    const std::vector<MaskProblem>& kept() const { return kept_; }

  private:
    std::vector<MaskProblem> kept_;
    size_t count_ = 0;
};

// "PATH:LINE: MESSAGE", or "PATH: MESSAGE" for a problem of the whole file.
std::string FormatMaskProblem(std::string_view path, const MaskProblem& problem);

// The one line that reports an unusable file: its kind, the first problem and how many more
// there are.
std::string DescribeUnusableFile(std::string_view kind, std::string_view path,
                                 const MaskProblems& problems);

}  // namespace dovrin
}  // namespace quelt_modem
