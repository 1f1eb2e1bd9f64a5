// The example vendor daemon (device/template/) as init runs it: its host build started as a
// program, watched through its log on standard error, and stopped with a signal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr char kServing[] = "registered \"dm0\"; serving HIDL calls";
constexpr char kControlService[] =
        "Successfully registered libveskservice_proxy. Now creating thread pool...";

// A started daemon with its standard output and error on pipes.
struct Daemon {
    pid_t pid = -1;
    int out = -1;
    int err = -1;
};

Daemon Start(const std::vector<std::string>& args) {
    int out[2];
    int err[2];
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        std::vector<char*> argv{const_cast<char*>(VESK_EXAMPLE_DAEMON_PATH)};
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    close(err[1]);
    return {pid, out[0], err[0]};
}

// Reads fd into text until it holds want (with want empty: until the stream ends). False when the
// stream ended first, or when the daemon went quiet for longer than a healthy run takes.
bool Read(int fd, const std::string& want, std::string* text) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (want.empty() || text->find(want) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
        pollfd p{fd, POLLIN, 0};
        if (left.count() <= 0 || poll(&p, 1, static_cast<int>(left.count())) <= 0) return false;
        char buffer[4096];
        const ssize_t n = read(fd, buffer, sizeof(buffer));
        if (n <= 0) return want.empty() && n == 0;
        text->append(buffer, static_cast<size_t>(n));
    }
    return true;
}

int Wait(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return status;
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    int exit_code;
    bool on_stdout;  // where the text goes: standard output, else standard error
    std::string text;
};

void PrintTo(const UsageCase& c, std::ostream* os) {
    *os << c.name;
}

class ExampleDaemonUsageTest : public testing::TestWithParam<UsageCase> {};

TEST_P(ExampleDaemonUsageTest, AnswersWithoutRegistering) {
    const UsageCase& c = GetParam();
    const Daemon d = Start(c.args);
    ASSERT_GT(d.pid, 0);
    std::string out;
    std::string err;
    const bool ended = Read(d.out, "", &out) && Read(d.err, "", &err);
    if (!ended) kill(d.pid, SIGKILL);  // it kept running: fails below, does not hang
    const int status = Wait(d.pid);
    close(d.out);
    close(d.err);
    ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
    EXPECT_EQ(WEXITSTATUS(status), c.exit_code);
    EXPECT_NE((c.on_stdout ? out : err).find(c.text), std::string::npos)
            << "stdout: " << out << "\nstderr: " << err;
    EXPECT_EQ(err.find(kServing), std::string::npos) << err;
    if (c.exit_code != 0) {
        EXPECT_EQ(out, "");
    }
}

INSTANTIATE_TEST_SUITE_P(
        Options, ExampleDaemonUsageTest,
        testing::Values(
                UsageCase{"Help", {"--help"}, 0, true, "Usage: vesk_example_daemon\n"},
                UsageCase{"Version", {"--version"}, 0, true, "vesk_example_daemon 1.0\n"},
                UsageCase{
                        "UnknownOption", {"--verbose"}, 2, false, "unexpected argument '--verbose'"},
                UsageCase{"ServiceName", {"dm1"}, 2, false, "unexpected argument 'dm1'"},
                UsageCase{"TwoOptions", {"--help", "--version"}, 2, false, "Usage:"}),
        [](const testing::TestParamInfo<UsageCase>& info) { return info.param.name; });

// Started with no arguments it registers "dm0", which brings up the logging control service, and
// then keeps serving until init stops it with SIGTERM.
TEST(ExampleDaemonTest, RegistersDm0AndServesUntilStopped) {
    const Daemon d = Start({});
    ASSERT_GT(d.pid, 0);
    std::string err;
    const bool serving = Read(d.err, kServing, &err);
    if (!serving) kill(d.pid, SIGKILL);
    ASSERT_TRUE(serving) << "the daemon never reported serving; its log:\n" << err;
    EXPECT_NE(err.find(kControlService), std::string::npos) << err;
    EXPECT_EQ(err.find("could not register"), std::string::npos) << err;

    // Still running: it joined the thread pool instead of returning.
    int status = 0;
    EXPECT_EQ(waitpid(d.pid, &status, WNOHANG), 0);

    ASSERT_EQ(kill(d.pid, SIGTERM), 0);
    status = Wait(d.pid);
    Read(d.err, "", &err);
    close(d.out);
    close(d.err);
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status << "; log:\n" << err;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(err.find("the HIDL thread pool ended"), std::string::npos) << err;
}

}  // namespace
