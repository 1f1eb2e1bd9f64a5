#include "DaemonRun.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <thread>

#include "ModemDecoder.h"
#include "ScenarioRunner.h"

namespace vesk_host {
namespace {

using Clock = std::chrono::steady_clock;

// A line longer than this is not one the client writes (a request carries at most 1 MiB).
constexpr size_t kMaxLineSize = 8 << 20;
// How long an ended daemon has to go before it is killed.
constexpr auto kEndGrace = std::chrono::seconds(2);
// How long vesk-host waits past the client's own deadline before it stops believing in it.
constexpr auto kDeadlineSlack = std::chrono::seconds(5);

bool IsFile(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(wrote);
    }
    return true;
}

std::string Seconds(int64_t ms) {
    if (ms % 1000 == 0) return std::to_string(ms / 1000) + " s";
    return std::to_string(ms) + " ms";
}

// How a child that has gone ended, as a person reads it.
std::string HowItEnded(int status) {
    if (WIFEXITED(status)) return "exited with status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        const char* name = strsignal(signal);
        return "was killed by signal " + std::to_string(signal) +
               (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    return "ended";
}

// The daemon's process, and its end.
class Daemon {
  public:
    ~Daemon() {
        End();
        if (pidfd_ >= 0) close(pidfd_);
    }

    bool Start(const DaemonCommand& command, const std::string& client_library, int setup_fd,
               int events_fd, std::string* error) {
        int exec_pipe[2];
        if (pipe2(exec_pipe, O_CLOEXEC) != 0) {
            *error = std::string("cannot start a daemon: ") + strerror(errno);
            return false;
        }
        const std::string channel = std::to_string(setup_fd) + "," + std::to_string(events_fd) + ",";
        const char* old_preload = getenv("LD_PRELOAD");
        const std::string preload = client_library + (old_preload != nullptr && *old_preload != '\0'
                                                              ? std::string(":") + old_preload
                                                              : std::string());
        std::vector<std::string> argv_storage = {command.program};
        argv_storage.insert(argv_storage.end(), command.args.begin(), command.args.end());
        std::vector<char*> argv;
        for (std::string& arg : argv_storage) argv.push_back(arg.data());
        argv.push_back(nullptr);
        const pid_t parent = getpid();

        pid_ = fork();
        if (pid_ < 0) {
            *error = std::string("cannot start a daemon: ") + strerror(errno);
            close(exec_pipe[0]);
            close(exec_pipe[1]);
            return false;
        }
        if (pid_ == 0) {
            // The daemon dies with vesk-host, whatever ends vesk-host.
            prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (getppid() != parent) _exit(127);
            // Its standard output is not vesk-host's: the events are.
            dup2(STDERR_FILENO, STDOUT_FILENO);
            if (!command.keep_stdin) {
                const int null_fd = open("/dev/null", O_RDONLY | O_CLOEXEC);
                if (null_fd >= 0) dup2(null_fd, STDIN_FILENO);
            }
            fcntl(setup_fd, F_SETFD, 0);
            fcntl(events_fd, F_SETFD, 0);
            setenv(kClientChannelVariable, (channel + std::to_string(getpid())).c_str(), 1);
            setenv("LD_PRELOAD", preload.c_str(), 1);
            execvp(argv[0], argv.data());
            const int failure = errno;
            (void)!write(exec_pipe[1], &failure, sizeof(failure));
            _exit(127);
        }
        close(exec_pipe[1]);
        int failure = 0;
        ssize_t got;
        do {
            got = read(exec_pipe[0], &failure, sizeof(failure));
        } while (got < 0 && errno == EINTR);
        close(exec_pipe[0]);
        if (got == sizeof(failure)) {
            int status;
            waitpid(pid_, &status, 0);
            pid_ = -1;
            *error = "cannot run " + command.program + ": " + strerror(failure);
            return false;
        }
        // Tells when the process ends, whoever else holds the pipe (its own children may).
        pidfd_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        return true;
    }

    // Readable once the process has ended; -1 when the kernel offers no such descriptor.
    int pidfd() const { return pidfd_; }

    // How it ended, when it ends within the grace time; empty when it is still running (then
    // End makes it end).
    std::string Reap() {
        if (pid_ <= 0) return "ended";
        const auto deadline = Clock::now() + kEndGrace;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(pid_, &status, WNOHANG);
            if (done == pid_) break;
            if (done < 0 && errno != EINTR) {
                pid_ = -1;  // not a child of ours any more: nothing to reap or end
                return "ended";
            }
            if (Clock::now() >= deadline) return "";
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
        return HowItEnded(status);
    }

    // Asks it to end, then makes it: nothing is left running.
    void End() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        const auto deadline = Clock::now() + kEndGrace;
        int status;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() >= deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        pid_ = -1;
    }

  private:
    pid_t pid_ = -1;
    int pidfd_ = -1;
};

// Lines from the client's pipe, each within a deadline.
class LineReader {
  public:
    // exited_fd: readable once the writer's process has ended, or -1.
    LineReader(int fd, int exited_fd) : fd_(fd), exited_fd_(exited_fd) {}

    enum class Result { kLine, kEnd, kTimeout, kTooLong, kError };

    // No deadline when deadline is Clock::time_point::max().
    Result Next(std::string* line, Clock::time_point deadline) {
        for (;;) {
            const size_t end = buffer_.find('\n', scanned_);
            if (end != std::string::npos) {
                line->assign(buffer_, 0, end);
                buffer_.erase(0, end + 1);
                scanned_ = 0;
                return Result::kLine;
            }
            scanned_ = buffer_.size();
            if (buffer_.size() > kMaxLineSize) return Result::kTooLong;
            int wait_ms = -1;
            if (exited_) {
                wait_ms = 0;  // what it wrote before it ended is in the pipe already
            } else if (deadline != Clock::time_point::max()) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - Clock::now());
                if (left.count() <= 0) return Result::kTimeout;
                wait_ms = static_cast<int>(std::min<int64_t>(left.count() + 1, INT_MAX));
            }
            pollfd fds[2] = {{fd_, POLLIN, 0}, {exited_fd_, POLLIN, 0}};
            const nfds_t count = exited_ || exited_fd_ < 0 ? 1 : 2;
            const int ready = poll(fds, count, wait_ms);
            if (ready < 0) {
                if (errno == EINTR) continue;
                return Result::kError;
            }
            if (ready == 0 && exited_) return Result::kEnd;
            if (ready == 0) continue;  // the deadline is checked above
            if (fds[0].revents == 0) {
                exited_ = true;
                continue;
            }
            char chunk[1 << 16];
            const ssize_t got = read(fd_, chunk, sizeof(chunk));
            if (got < 0) {
                if (errno == EINTR) continue;
                return Result::kError;
            }
            if (got == 0) return Result::kEnd;  // a last line without its line feed is not one
            buffer_.append(chunk, static_cast<size_t>(got));
        }
    }

  private:
    int fd_;
    int exited_fd_;
    bool exited_ = false;
    std::string buffer_;
    size_t scanned_ = 0;
};

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    void Reset() {
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

}  // namespace

std::string FindClientLibrary() {
    char self[PATH_MAX];
    const ssize_t size = readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (size <= 0) return "";
    std::string dir(self, static_cast<size_t>(size));
    dir.erase(dir.rfind('/') + 1);
    for (const std::string& candidate :
         {dir + "../lib/" + kClientLibraryName, dir + kClientLibraryName}) {
        if (IsFile(candidate)) return std::filesystem::path(candidate).lexically_normal();
    }
    return "";
}

DaemonOutcome RunDaemon(const DaemonCommand& command, const std::string& client_library,
                        const ClientSetup& setup, const std::vector<Step>& steps,
                        EventPrinter& printer, size_t max_ranges) {
    DaemonOutcome outcome;
    // The setup waits in a file of its own, so that handing it over never blocks on a daemon
    // that does not read it.
    Fd setup_fd(memfd_create("vesk-host-setup", MFD_CLOEXEC));
    if (setup_fd.get() < 0 || !WriteAll(setup_fd.get(), EncodeClientSetup(setup)) ||
        lseek(setup_fd.get(), 0, SEEK_SET) != 0) {
        outcome.error = std::string("cannot hand the scenario over: ") + strerror(errno);
        return outcome;
    }
    int events[2];
    if (pipe2(events, O_CLOEXEC) != 0) {
        outcome.error = std::string("cannot start a daemon: ") + strerror(errno);
        return outcome;
    }
    Fd events_read(events[0]);
    Fd events_write(events[1]);

    Daemon daemon;
    if (!daemon.Start(command, client_library, setup_fd.get(), events_write.get(), &outcome.error)) {
        return outcome;
    }
    // Only the daemon holds the writing end now: the pipe ends when the daemon does.
    events_write.Reset();
    setup_fd.Reset();

    std::map<size_t, const Step*> by_line;
    for (const Step& step : steps) by_line[step.line] = &step;
    const std::string& program = command.program;
    const auto timeout = std::chrono::milliseconds(setup.timeout_ms);
    enum class Phase { kStarting, kWaiting, kRunning } phase = Phase::kStarting;
    auto deadline = Clock::now() + timeout;
    LineReader reader(events_read.get(), daemon.pidfd());
    std::string line;
    for (;;) {
        const LineReader::Result result = reader.Next(&line, deadline);
        if (result == LineReader::Result::kTimeout) {
            outcome.error =
                    phase == Phase::kStarting
                            ? program + " did not load " + client_library + " within " +
                                      Seconds(setup.timeout_ms) +
                                      " (a program linked statically, or one that drops "
                                      "LD_PRELOAD, cannot be driven)"
                            : program + " did not answer within " + Seconds(setup.timeout_ms);
            return outcome;
        }
        if (result != LineReader::Result::kLine) {
            if (result == LineReader::Result::kTooLong) {
                outcome.error = program + " sent a line longer than " +
                                std::to_string(kMaxLineSize) + " bytes";
                return outcome;
            }
            // The pipe ended or failed: the daemon is gone, or going.
            const std::string how = daemon.Reap();
            outcome.error = program + " " +
                            (how.empty() ? "stopped reporting (it closed vesk-host's pipe)" : how) +
                            (phase == Phase::kRunning ? " before the scenario ended"
                                                      : " before the scenario started");
            return outcome;
        }
        ClientLine parsed;
        if (!ParseClientLine(line, &parsed)) {
            outcome.error = program + " sent a line that is not an event: " + line.substr(0, 200) +
                            (line.size() > 200 ? "..." : "");
            return outcome;
        }
        if (!parsed.is_event) {
            switch (parsed.control) {
                case ClientControl::kLoaded:
                    // A wrapper that execs the daemon loads the client again; the daemon
                    // itself must not start again once steps run.
                    if (phase == Phase::kRunning) {
                        outcome.error = program + " started again during the scenario";
                        return outcome;
                    }
                    phase = Phase::kWaiting;
                    deadline = Clock::now() + timeout + kDeadlineSlack;
                    continue;
                case ClientControl::kReady:
                    phase = Phase::kRunning;
                    deadline = Clock::time_point::max();
                    continue;
                case ClientControl::kExpired:
                    outcome.error = program + " did not publish " + parsed.detail + " within " +
                                    Seconds(setup.timeout_ms) + " (--timeout)";
                    return outcome;
                case ClientControl::kEnd:
                    return outcome;  // the daemon ends with the Daemon
            }
        }
        HostEvent& event = parsed.event;
        if (event.type == HostEvent::Type::kStep) {
            auto it = by_line.find(event.line);
            if (it != by_line.end())
                event.waits_for_modem = StepHeading(*it->second).waits_for_modem;
        } else if (event.type == HostEvent::Type::kRequest) {
            event.decoded = DecodeRequest(event.a, event.b, event.bytes.data(), event.bytes.size(),
                                          max_ranges);
            if (event.decoded.malformed()) ++outcome.malformed_requests;
        } else if (event.type == HostEvent::Type::kStatus && event.status != 0) {
            ++outcome.failed_calls;
        }
        printer.Print(event);
        if (printer.write_error() != 0) return outcome;
    }
}

}  // namespace vesk_host
