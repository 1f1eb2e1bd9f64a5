// Where a suite finds a file of samples/: beside the test program when the file is installed
// there, as a device build installs a suite's data files, else in the source tree.
#pragma once

#include <filesystem>
#include <string>

namespace vesk_test {

inline std::string SamplePath(const std::string& name) {
    std::error_code ignored;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ignored);
    if (!program.empty()) {
        const std::filesystem::path beside = program.parent_path() / name;
        if (std::filesystem::is_regular_file(beside, ignored)) return beside.string();
    }
    // This header sits in tests/support/ of the source tree.
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "samples" /
            name)
            .string();
}

}  // namespace vesk_test
