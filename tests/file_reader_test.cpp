// The one reader of named files: what it reads, what it refuses without opening, the errno and the
// facts it leaves, and what it makes of a file renamed over the path while it reads.
#include <android-base/file.h>
#include <android-base/unique_fd.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "MaskFileReader.h"
#include "MaskProblems.h"
#include "RegularFileReader.h"

namespace quelt_modem {
namespace dovrin {
namespace {

using Step = RegularFileFacts::Step;

constexpr size_t kLimit = 16;

// One file to read: how to make it, how to read it, and what the reader must say.
struct ReadCase {
    const char* name;
    // Makes the file in dir and returns the path to read.
    std::function<std::string(const std::string& dir)> make;
    SymbolicLinks links;
    int error;        // 0: read
    Step step;        // where the reader stopped
    mode_t type;      // S_IFMT bits of the facts' mode; 0 when nothing was looked at
    off_t size;       // the facts' size
    bool opened;      // whether anything in dir was opened
    bool needs_user;  // root opens files whatever their mode
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Write(const std::string& dir, const char* name, const std::string& content) {
    const std::string path = dir + "/" + name;
    EXPECT_TRUE(android::base::WriteStringToFile(content, path)) << strerror(errno);
    return path;
}

std::string Link(const std::string& dir, const std::string& target) {
    const std::string path = dir + "/link";
    EXPECT_EQ(symlink(target.c_str(), path.c_str()), 0) << strerror(errno);
    return path;
}

std::string Fifo(const std::string& dir) {
    const std::string path = dir + "/fifo";
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0) << strerror(errno);
    return path;
}

const std::string kSixteen(kLimit, 'x');

std::vector<ReadCase> ReadCases() {
    const auto regular = [](const std::string& dir) { return Write(dir, "file", "a b c\n"); };
    return {
            {"regular", regular, SymbolicLinks::kRefuse, 0, Step::kDone, S_IFREG, 6, true, false},
            {"empty", [](const std::string& dir) { return Write(dir, "file", ""); },
             SymbolicLinks::kRefuse, 0, Step::kDone, S_IFREG, 0, true, false},
            {"exactly the limit",
             [](const std::string& dir) { return Write(dir, "file", kSixteen); },
             SymbolicLinks::kRefuse, 0, Step::kDone, S_IFREG, kLimit, true, false},
            {"one byte over the limit",
             [](const std::string& dir) { return Write(dir, "file", kSixteen + "y"); },
             SymbolicLinks::kRefuse, EFBIG, Step::kRefuse, S_IFREG, kLimit + 1, false, false},
            {"directory",
             [](const std::string& dir) {
                 EXPECT_EQ(mkdir((dir + "/sub").c_str(), 0700), 0);
                 return dir + "/sub";
             },
             SymbolicLinks::kRefuse, EISDIR, Step::kRefuse, S_IFDIR, -1, false, false},
            // Opening a FIFO for reading would wait for a writer; it is never opened.
            {"FIFO", Fifo, SymbolicLinks::kRefuse, EINVAL, Step::kRefuse, S_IFIFO, 0, false, false},
            {"socket",
             [](const std::string& dir) {
                 const std::string path = dir + "/socket";
                 sockaddr_un address{};
                 address.sun_family = AF_UNIX;
                 EXPECT_LT(path.size(), sizeof(address.sun_path));
                 strncpy(address.sun_path, path.c_str(), sizeof(address.sun_path) - 1);
                 const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                 EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
                 close(fd);
                 return path;
             },
             SymbolicLinks::kRefuse, EINVAL, Step::kRefuse, S_IFSOCK, 0, false, false},
            {"character device", [](const std::string&) { return std::string("/dev/null"); },
             SymbolicLinks::kRefuse, EINVAL, Step::kRefuse, S_IFCHR, 0, false, false},
            {"symbolic link refused",
             [=](const std::string& dir) { return Link(dir, regular(dir)); },
             SymbolicLinks::kRefuse, ELOOP, Step::kRefuse, S_IFLNK, -1, false, false},
            {"symbolic link followed",
             [=](const std::string& dir) { return Link(dir, regular(dir)); },
             SymbolicLinks::kFollow, 0, Step::kDone, S_IFREG, 6, true, false},
            {"symbolic link to a FIFO followed",
             [](const std::string& dir) { return Link(dir, Fifo(dir)); }, SymbolicLinks::kFollow,
             EINVAL, Step::kRefuse, S_IFIFO, 0, false, false},
            {"dangling symbolic link followed",
             [](const std::string& dir) { return Link(dir, dir + "/none"); },
             SymbolicLinks::kFollow, ENOENT, Step::kLook, 0, 0, false, false},
            {"missing", [](const std::string& dir) { return dir + "/none"; },
             SymbolicLinks::kRefuse, ENOENT, Step::kLook, 0, 0, false, false},
            {"below a regular file", [=](const std::string& dir) { return regular(dir) + "/file"; },
             SymbolicLinks::kRefuse, ENOTDIR, Step::kLook, 0, 0, false, false},
            {"unreadable",
             [](const std::string& dir) {
                 const std::string path = Write(dir, "file", "a b c\n");
                 EXPECT_EQ(chmod(path.c_str(), 0), 0);
                 return path;
             },
             SymbolicLinks::kRefuse, EACCES, Step::kOpen, S_IFREG, 6, false, true},
    };
}

class RegularFileReadTest : public ::testing::TestWithParam<ReadCase> {
  protected:
    TemporaryDir dir_;
};

TEST_P(RegularFileReadTest, ReadsOnlyARegularFileWithinTheLimit) {
    const ReadCase& c = GetParam();
    if (c.needs_user && geteuid() == 0) GTEST_SKIP() << "root opens files whatever their mode";
    const std::string path = c.make(dir_.path);
    std::string expected;
    if (c.error == 0) {
        ASSERT_TRUE(android::base::ReadFileToString(path, &expected, true));
    }

    // The kernel reports every open of a file in the watched folder, and of the folder itself.
    android::base::unique_fd watch(inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
    ASSERT_GE(watch.get(), 0) << strerror(errno);
    ASSERT_GE(inotify_add_watch(watch.get(), dir_.path, IN_OPEN), 0) << strerror(errno);

    std::string text = "untouched";
    RegularFileFacts facts;
    facts.step = Step::kRead;  // the reader says where it stopped, whatever the facts held
    errno = 0;
    const bool ok = ReadRegularFile(path.c_str(), kLimit, c.links, &text, &facts);
    const int error = errno;
    if (c.error == 0) {
        EXPECT_TRUE(ok) << strerror(error);
        EXPECT_EQ(text, expected);
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error) << strerror(error);
        EXPECT_EQ(text, "untouched");
    }
    EXPECT_EQ(facts.step, c.step);
    EXPECT_EQ(facts.mode & S_IFMT, c.type);
    if (c.size >= 0) {
        EXPECT_EQ(facts.size, c.size);
    }

    alignas(struct inotify_event) char events[4096];
    const ssize_t n = read(watch.get(), events, sizeof(events));
    if (c.opened) {
        EXPECT_GT(n, 0) << "no open was reported";
    } else {
        EXPECT_EQ(n, -1) << "an open was reported";
        EXPECT_EQ(errno, EAGAIN);
    }
}

INSTANTIATE_TEST_SUITE_P(Files, RegularFileReadTest, ::testing::ValuesIn(ReadCases()),
                         [](const ::testing::TestParamInfo<ReadCase>& info) {
                             std::string name = info.param.name;
                             for (char& ch : name) {
                                 if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             }
                             return name;
                         });

TEST(RegularFileReaderTest, NullPathIsRefused) {
    std::string text = "untouched";
    RegularFileFacts facts;
    errno = 0;
    EXPECT_FALSE(ReadRegularFile(nullptr, kLimit, SymbolicLinks::kFollow, &text, &facts));
    EXPECT_EQ(errno, EFAULT);
    EXPECT_EQ(facts.step, Step::kLook);
    EXPECT_EQ(text, "untouched");
}

// The kernel's own files say they are empty; they are read to their end, and one that passes the
// limit is refused as a file that grew while it was read, not as one stat found too large.
TEST(RegularFileReaderTest, ReadsPastTheStatedSizeUpToTheLimit) {
    constexpr char kPath[] = "/proc/self/cmdline";
    std::string expected;
    ASSERT_TRUE(android::base::ReadFileToString(kPath, &expected));
    ASSERT_GT(expected.size(), 1u);
    std::string text;
    RegularFileFacts facts;
    ASSERT_TRUE(ReadRegularFile(kPath, expected.size(), SymbolicLinks::kRefuse, &text, &facts))
            << strerror(errno);
    EXPECT_EQ(text, expected);
    EXPECT_EQ(facts.step, Step::kDone);
    EXPECT_EQ(facts.size, 0);

    text = "untouched";
    errno = 0;
    EXPECT_FALSE(ReadRegularFile(kPath, expected.size() - 1, SymbolicLinks::kRefuse, &text, &facts));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_EQ(facts.step, Step::kRead);
    EXPECT_EQ(text, "untouched");
}

// The text of a file, and of a stream that grows its buffer as it goes, starts on a cache line
// whatever the heap handed out before it; and it is the file's text.
TEST(RegularFileReaderTest, ReadsIntoMemoryThatStartsOnACacheLine) {
    TemporaryDir dir;
    std::vector<std::unique_ptr<char[]>> heap_noise;
    for (size_t size :
         {size_t{0}, size_t{17}, size_t{100}, size_t{4097}, size_t{70000}, size_t{300000}}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        std::string content(size, '\0');
        for (size_t i = 0; i < size; ++i) content[i] = static_cast<char>('a' + i % 26);
        const std::string path = std::string(dir.path) + "/" + std::to_string(size);
        ASSERT_TRUE(android::base::WriteStringToFile(content, path));
        for (size_t odd : {size_t{1}, size_t{24}, size_t{40}}) {
            heap_noise.emplace_back(new char[odd]);  // moves where the heap's next block lies
            FileText text;
            ASSERT_TRUE(ReadRegularFile(path.c_str(), 1 << 20, SymbolicLinks::kRefuse, &text))
                    << strerror(errno);
            EXPECT_EQ(std::string_view(text), content);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(text.data()) % 64, 0u);

            android::base::unique_fd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
            ASSERT_GE(fd.get(), 0);
            FileText streamed;
            ASSERT_TRUE(ReadToLimit(fd.get(), 1 << 20, &streamed));  // no size: grows as it reads
            EXPECT_EQ(std::string_view(streamed), content);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(streamed.data()) % 64, 0u);
        }
    }
}

// A pipe: what its writer gives is read to the end, one byte over the limit is refused.
TEST(ReadToLimitTest, ReadsAStreamToItsEndWithinTheLimit) {
    struct Case {
        size_t written;
        size_t expected_size;
        bool read;
    };
    for (const Case& c :
         {Case{0, 0, true}, Case{1, 0, true}, Case{70000, 0, true}, Case{70000, 70000, true},
          Case{70001, 0, false}, Case{70001, 100, false}}) {
        SCOPED_TRACE(std::to_string(c.written) + " bytes, " + std::to_string(c.expected_size) +
                     " expected");
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        android::base::unique_fd in(fds[0]);
        android::base::unique_fd out(fds[1]);
        std::string content(c.written, '\0');
        for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>('a' + i % 26);
        std::thread writer([&] {
            android::base::WriteStringToFd(content, out);
            out.reset();
        });
        std::string text = "untouched";
        errno = 0;
        const bool read = ReadToLimit(in.get(), 70000, &text, c.expected_size);
        const int error = errno;
        writer.join();  // the reader took every byte: at most one past the limit is written
        EXPECT_EQ(read, c.read);
        if (c.read) {
            EXPECT_EQ(text, content);
        } else {
            EXPECT_EQ(error, EFBIG);
            EXPECT_EQ(text, "untouched");
        }
    }
}

TEST(ReadToLimitTest, AFailedReadLeavesTheTextAndSaysWhy) {
    android::base::unique_fd fd(open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    ASSERT_GE(fd.get(), 0);
    std::string text = "untouched";
    errno = 0;
    EXPECT_FALSE(ReadToLimit(fd.get(), kLimit, &text));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(text, "untouched");
}

TEST(NotRegularFileKindTest, NamesEveryKindButTheRegularFile) {
    EXPECT_EQ(NotRegularFileKind(S_IFREG | 0644), nullptr);
    EXPECT_STREQ(NotRegularFileKind(S_IFDIR | 0755), "a directory");
    EXPECT_STREQ(NotRegularFileKind(S_IFIFO), "a FIFO");
    EXPECT_STREQ(NotRegularFileKind(S_IFCHR), "a character device");
    EXPECT_STREQ(NotRegularFileKind(S_IFBLK), "a block device");
    EXPECT_STREQ(NotRegularFileKind(S_IFSOCK), "a socket");
    EXPECT_STREQ(NotRegularFileKind(S_IFLNK | 0777), "a symbolic link");
    EXPECT_STREQ(NotRegularFileKind(0), "a file of an unknown kind");
}

// Swaps two files of different content in and out of one path, each rename putting another file
// there, until stopped: a reader that looks, then opens, sometimes opens the other file.
class SwappedPath {
  public:
    static constexpr char kFirst[] = "first\n";
    static constexpr char kSecond[] = "second file\n";

    explicit SwappedPath(const std::string& dir) : path_(dir + "/swapped") {
        const std::string first = dir + "/first";
        const std::string second = dir + "/second";
        EXPECT_TRUE(android::base::WriteStringToFile(kFirst, first));
        EXPECT_TRUE(android::base::WriteStringToFile(kSecond, second));
        EXPECT_EQ(link(first.c_str(), path_.c_str()), 0) << strerror(errno);
        swapper_ = std::thread([this, first, second, spare = dir + "/spare"] {
            for (bool one = false; !stop_; one = !one) {
                // A fresh name for the file to put in place, then the atomic replace.
                if (link((one ? first : second).c_str(), spare.c_str()) != 0) break;
                if (rename(spare.c_str(), path_.c_str()) != 0) break;
            }
        });
    }
    ~SwappedPath() {
        stop_ = true;
        swapper_.join();
    }
    const char* path() const { return path_.c_str(); }

  private:
    const std::string path_;
    std::atomic<bool> stop_{false};
    std::thread swapper_;
};

// Each read gives one file whole, whichever was in place when it opened the path: never the first
// file's size with the second's bytes, and never a refusal, however often the path is swapped.
TEST(RegularFileReaderTest, ReadsOneWholeFileWhileThePathIsSwapped) {
    TemporaryDir dir;
    SwappedPath swapped(dir.path);
    for (int i = 0; i < 20000 && !::testing::Test::HasFailure(); ++i) {
        std::string text;
        RegularFileFacts facts;
        errno = 0;
        ASSERT_TRUE(ReadRegularFile(swapped.path(), kLimit, SymbolicLinks::kRefuse, &text, &facts))
                << "read " << i << ": " << strerror(errno);
        EXPECT_TRUE(text == SwappedPath::kFirst || text == SwappedPath::kSecond) << text;
        EXPECT_EQ(static_cast<size_t>(facts.size), text.size());
        EXPECT_EQ(facts.step, Step::kDone);
    }
}

// This program's open stands in for the C library's: when armed for a path, it renames another
// file over that path first, as a writer that updates a file by renaming a new one over it does,
// at the worst moment, after the reader has looked at the path and before it opens it.
class RenameBeforeOpen {
  public:
    RenameBeforeOpen(std::string replacement, std::string path)
        : replacement_(std::move(replacement)), path_(std::move(path)) {
        armed_ = this;
    }
    ~RenameBeforeOpen() { armed_ = nullptr; }
    bool renamed() const { return renamed_; }

    // Called by every open of this program, before it opens.
    static void BeforeOpen(const char* path) {
        RenameBeforeOpen* armed = armed_.load();
        if (armed == nullptr || armed->renamed_ || armed->path_ != path) return;
        armed->renamed_ = rename(armed->replacement_.c_str(), path) == 0;
        EXPECT_TRUE(armed->renamed_) << strerror(errno);
    }

  private:
    static std::atomic<RenameBeforeOpen*> armed_;
    const std::string replacement_;
    const std::string path_;
    bool renamed_ = false;
};

std::atomic<RenameBeforeOpen*> RenameBeforeOpen::armed_{nullptr};

// What is put in the file's place between the look and the open, and what the reader must make
// of it: the file it opened is judged, and read when it is a regular file within the limit.
struct RenamedCase {
    const char* name;
    // Makes the replacement in dir and returns its path.
    std::function<std::string(const std::string& dir)> make;
    SymbolicLinks links;
    const char* text;  // what is read; null when the replacement is refused
    int error;
    Step step;
    mode_t type;  // S_IFMT bits of the facts' mode
};

void PrintTo(const RenamedCase& c, std::ostream* os) {
    *os << c.name;
}

class RenamedBeforeOpenTest : public ::testing::TestWithParam<RenamedCase> {
  protected:
    TemporaryDir dir_;
};

TEST_P(RenamedBeforeOpenTest, TheOpenedFileIsJudgedAndRead) {
    const RenamedCase& c = GetParam();
    const std::string path = Write(dir_.path, "file", "old\n");
    const std::string replacement = c.make(dir_.path);
    std::string text = "untouched";
    RegularFileFacts facts;
    errno = 0;
    bool ok;
    int error;
    {
        RenameBeforeOpen renamer(replacement, path);
        ok = ReadRegularFile(path.c_str(), kLimit, c.links, &text, &facts);
        error = errno;
        ASSERT_TRUE(renamer.renamed()) << "the reader did not open the path through open()";
    }
    if (c.text != nullptr) {
        EXPECT_TRUE(ok) << strerror(error);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(static_cast<size_t>(facts.size), text.size());  // what fstat said of it
    } else {
        EXPECT_FALSE(ok);
        EXPECT_EQ(error, c.error) << strerror(error);
        EXPECT_EQ(text, "untouched");
    }
    EXPECT_EQ(facts.step, c.step);
    EXPECT_EQ(facts.mode & S_IFMT, c.type);
}

INSTANTIATE_TEST_SUITE_P(
        Replacements, RenamedBeforeOpenTest,
        ::testing::Values(
                // Larger than the file looked at: read on past the size the look gave.
                RenamedCase{"larger file",
                            [](const std::string& dir) { return Write(dir, "new", "new file\n"); },
                            SymbolicLinks::kRefuse, "new file\n", 0, Step::kDone, S_IFREG},
                RenamedCase{"smaller file",
                            [](const std::string& dir) { return Write(dir, "new", "n"); },
                            SymbolicLinks::kRefuse, "n", 0, Step::kDone, S_IFREG},
                RenamedCase{"empty file",
                            [](const std::string& dir) { return Write(dir, "new", ""); },
                            SymbolicLinks::kFollow, "", 0, Step::kDone, S_IFREG},
                RenamedCase{"file past the limit",
                            [](const std::string& dir) { return Write(dir, "new", kSixteen + "y"); },
                            SymbolicLinks::kRefuse, nullptr, EFBIG, Step::kRefuse, S_IFREG},
                // Opened without blocking, then refused for what it is.
                RenamedCase{"FIFO", Fifo, SymbolicLinks::kRefuse, nullptr, EINVAL, Step::kRefuse,
                            S_IFIFO},
                RenamedCase{"symbolic link refused",
                            [](const std::string& dir) {
                                return Link(dir, Write(dir, "target", "target\n"));
                            },
                            SymbolicLinks::kRefuse, nullptr, ELOOP, Step::kOpen, S_IFREG},
                RenamedCase{"symbolic link followed",
                            [](const std::string& dir) {
                                return Link(dir, Write(dir, "target", "target\n"));
                            },
                            SymbolicLinks::kFollow, "target\n", 0, Step::kDone, S_IFREG}),
        [](const ::testing::TestParamInfo<RenamedCase>& info) {
            std::string name = info.param.name;
            for (char& ch : name) {
                if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
            }
            return name;
        });

// The mask library's reader takes the new file as the file: no problem is reported.
TEST(MaskFileReaderTest, ReadsAMaskFileRenamedOverItsPathBeforeTheOpen) {
    TemporaryDir dir;
    const std::string path = Write(dir.path, "trace.mask", "A 0 on\n");
    const std::string replacement = Write(dir.path, "trace.mask.new", "A 0 on\nB 1 off\n");
    std::string text;
    MaskProblems problems;
    RenameBeforeOpen renamer(replacement, path);
    EXPECT_TRUE(ReadMaskFile(path.c_str(), &text, &problems));
    ASSERT_TRUE(renamer.renamed());
    EXPECT_EQ(text, "A 0 on\nB 1 off\n");
    EXPECT_TRUE(problems.empty());
}

}  // namespace
}  // namespace dovrin
}  // namespace quelt_modem

// The stand-in for the C library's open (see RenameBeforeOpen), and the one its fortified callers
// reach. It passes every call on to openat, which it does not replace.
extern "C" int open(const char* path, int flags, ...) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    quelt_modem::dovrin::RenameBeforeOpen::BeforeOpen(path);
    return openat(AT_FDCWD, path, flags, mode);
}

extern "C" int __open_2(const char* path, int flags);
extern "C" int __open_2(const char* path, int flags) {
    return open(path, flags);
}
