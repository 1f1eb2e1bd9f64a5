// The fixtures the suites share: the log capture sees every line of both logging libraries with
// its tag and priority, and the files a test writes are there, or the test fails.
#define LOG_TAG "vesk_test_support"

#include <LogCapture.h>
#include <TestFiles.h>
#include <android-base/file.h>
#include <android-base/logging.h>
#include <android/log.h>
#include <gmock/gmock.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace {

using ::testing::ElementsAre;
using vesk_test::LogCapture;
using vesk_test::LogLine;
using vesk_test::WriteFile;

constexpr char kLiblogTag[] = "vesk_test_liblog";

// libbase's LOG() reaches the capture through liblog, beside liblog's own lines, in the order
// written and at every priority down to VERBOSE.
TEST(LogCaptureTest, SeesTheLinesOfBothLibrariesWithTheirTagsAndPriorities) {
    LogCapture log;
    LOG(VERBOSE) << "libbase " << 2;
    __android_log_print(ANDROID_LOG_VERBOSE, kLiblogTag, "liblog %d", 2);
    LOG(DEBUG) << "libbase 3";
    __android_log_print(ANDROID_LOG_DEBUG, kLiblogTag, "liblog 3");
    LOG(INFO) << "libbase 4";
    LOG(WARNING) << "libbase 5";
    __android_log_write(ANDROID_LOG_WARN, kLiblogTag, "liblog 5");
    LOG(ERROR) << "libbase 6";
    EXPECT_THAT(log.lines(), ElementsAre(LogLine{ANDROID_LOG_VERBOSE, LOG_TAG, "libbase 2"},
                                         LogLine{ANDROID_LOG_VERBOSE, kLiblogTag, "liblog 2"},
                                         LogLine{ANDROID_LOG_DEBUG, LOG_TAG, "libbase 3"},
                                         LogLine{ANDROID_LOG_DEBUG, kLiblogTag, "liblog 3"},
                                         LogLine{ANDROID_LOG_INFO, LOG_TAG, "libbase 4"},
                                         LogLine{ANDROID_LOG_WARN, LOG_TAG, "libbase 5"},
                                         LogLine{ANDROID_LOG_WARN, kLiblogTag, "liblog 5"},
                                         LogLine{ANDROID_LOG_ERROR, LOG_TAG, "libbase 6"}));
}

// A capture lowers the threshold only while it lives: after it, the lines that the process had
// chosen not to write stay unwritten.
TEST(LogCaptureTest, PutsBackTheThresholdItFound) {
    const int before = __android_log_set_minimum_priority(ANDROID_LOG_WARN);
    {
        LogCapture log;
        EXPECT_TRUE(android::base::ShouldLog(android::base::VERBOSE, LOG_TAG));
    }
    EXPECT_EQ(__android_log_get_minimum_priority(), ANDROID_LOG_WARN);
    EXPECT_FALSE(android::base::ShouldLog(android::base::INFO, LOG_TAG));
    EXPECT_FALSE(__android_log_is_loggable(ANDROID_LOG_INFO, kLiblogTag, ANDROID_LOG_VERBOSE));
    __android_log_set_minimum_priority(before);
}

TEST(TestFilesTest, WriteFileWritesExactlyTheBytesGivenOverWhatWasThere) {
    TemporaryDir dir;
    WriteFile(dir, "f", "a longer first content\n");
    const std::string bytes("a\0b\r\n\xff", 6);
    const std::string path = WriteFile(dir, "f", bytes);
    EXPECT_EQ(path, std::string(dir.path) + "/f");
    std::string read;
    ASSERT_TRUE(android::base::ReadFileToString(path, &read));
    EXPECT_EQ(read, bytes);
}

TEST(TestFilesTest, AWriteThatFailsFailsTheTestAndSaysWhy) {
    TemporaryDir dir;
    const std::string message = std::string(dir.path) + "/none/f: No such file or directory";
    EXPECT_NONFATAL_FAILURE(WriteFile(dir, "none/f", "x"), message);
}

// What the suites rely on of libbase's TemporaryDir: it goes with everything in it, however deep,
// and leaves alone what a link in it points to.
TEST(TestFilesTest, ATemporaryDirGoesWithAllInItButNotWhatItLinksTo) {
    TemporaryDir outside;
    const std::string kept = WriteFile(outside, "kept", "x");
    std::string path;
    {
        TemporaryDir dir;
        path = dir.path;
        ASSERT_EQ(mkdir((path + "/a").c_str(), 0700), 0);
        ASSERT_EQ(mkdir((path + "/a/b").c_str(), 0700), 0);
        WriteFile(dir, "a/b/file", "x");
        ASSERT_EQ(symlink(outside.path, (path + "/a/b/link").c_str()), 0);
    }
    struct stat st;
    EXPECT_NE(lstat(path.c_str(), &st), 0);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(lstat(kept.c_str(), &st), 0);
}

}  // namespace
