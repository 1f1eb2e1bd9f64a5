// The files a test writes for its fixture, in a libbase TemporaryDir (<android-base/file.h>), which
// removes the directory and everything in it when it goes.
#pragma once

#include <android-base/file.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vesk_test {

// Writes contents to name inside dir and returns the file's path. A write that fails fails the
// test, naming the file and the reason: the checks after it would read a fixture that is not there.
inline std::string WriteFile(const TemporaryDir& dir, const std::string& name,
                             const std::string& contents) {
    const std::string path = std::string(dir.path) + "/" + name;
    if (!android::base::WriteStringToFile(contents, path)) {
        ADD_FAILURE() << "cannot write the test file " << path << ": " << std::strerror(errno);
    }
    return path;
}

}  // namespace vesk_test
