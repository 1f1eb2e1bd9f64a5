// vesk-host --daemon run as a person runs it, against two daemons built as a daemon writer builds
// them: the example daemon, which links the library, and a C daemon that loads it with dlopen.
// What they receive is compared with what vesk-host's own simulated daemon receives for the same
// client steps; and the run's ends are checked: what is waited for, a daemon that exits or
// crashes, and that no daemon outlives its run.
#include <ProgramRun.h>
#include <TestFiles.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using vesk_test::ProgramRun;
using vesk_test::ReadFile;
using vesk_test::WriteFile;

ProgramRun RunHost(const std::vector<std::string>& args, const std::string& stdin_text = "") {
    return vesk_test::RunProgram(VESK_HOST_PATH, args, ".", stdin_text);
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The JSON lines of a run but its log lines, from the first step of line first_line on.
std::vector<std::string> EventsFrom(const std::string& out, size_t first_line) {
    std::vector<std::string> kept;
    bool started = false;
    const std::string start = "{\"event\":\"step\",\"line\":" + std::to_string(first_line) + ",";
    for (const std::string& line : Lines(out)) {
        if (line.rfind(start, 0) == 0) started = true;
        if (started && line.rfind("{\"event\":\"log\"", 0) != 0) kept.push_back(line);
    }
    return kept;
}

bool HasRequest(const std::vector<std::string>& events) {
    for (const std::string& e : events) {
        if (e.rfind("{\"event\":\"request\"", 0) == 0) return true;
    }
    return false;
}

// The client steps of the comparisons; line 1 is the daemon's registration of "dm0".
std::string ClientSteps() {
    const std::string samples = VESK_SAMPLES_DIR;
    return "callback dm0\n"
           "apply " +
           samples + "/trace.mask " + samples + "/metrics.metric " + samples +
           "/custom-mask.cfg\n"
           "start\n"
           "dump from the daemon suite\n"
           "apply " +
           samples + "/trace.mask " + samples + "/metrics.metric " + samples +
           "/vendor-default.cfg\n"
           "apply " +
           samples + "/trace.mask " + samples + "/metrics.metric " + samples +
           "/no-such-config.cfg\n";
}

struct Daemon {
    const char* name;
    const char* tag;  // of the daemon's own log lines
    const char* path;
    bool dlopen;  // the dlopen daemon, which takes its library, pid file, mode and names
};

// ARGS of the dlopen daemon, after the scenario.
std::vector<std::string> DlopenArgs(const std::string& pid_file, const std::string& mode,
                                    const std::vector<std::string>& names) {
    std::vector<std::string> args = {"--", VESK_LIBRARY_PATH, pid_file, mode};
    args.insert(args.end(), names.begin(), names.end());
    return args;
}

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

pid_t ReadPid(const std::string& pid_file) {
    return static_cast<pid_t>(atoi(ReadFile(pid_file).c_str()));
}

// Whether a process of that id exists (a zombie counts: nobody reaped it).
bool Exists(pid_t pid) {
    return pid > 0 && (kill(pid, 0) == 0 || errno != ESRCH);
}

// Whether the process has ended and waits for its parent to reap it.
bool IsZombie(pid_t pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() && stat[end + 2] == 'Z';
}

class DaemonRunTest : public testing::TestWithParam<Daemon> {
  protected:
    std::vector<std::string> Run(const std::vector<std::string>& options,
                                 const std::string& scenario_path) {
        std::vector<std::string> args = Concat(options, {"--daemon", GetParam().path});
        args.push_back(scenario_path);
        if (GetParam().dlopen) {
            args = Concat(args, DlopenArgs(pid_file_, "serve", {"dm0"}));
        }
        return args;
    }

    TemporaryDir dir_;
    const std::string pid_file_ = std::string(dir_.path) + "/daemon.pid";
};

// The daemon receives every request, in order and byte for byte, that vesk-host's own daemon
// receives for the same client steps; the statuses and properties are those of the ordinary run.
TEST_P(DaemonRunTest, ReceivesWhatTheSimulatedDaemonReceives) {
    const std::string ordinary =
            WriteFile(dir_, "ordinary.scenario", "register dm0\n" + ClientSteps());
    const std::string driven =
            WriteFile(dir_, "driven.scenario", "# the daemon registers dm0\n" + ClientSteps());

    const ProgramRun expected = RunHost({"--json", ordinary});
    ASSERT_EQ(expected.exit_code, 0) << expected.err;
    const ProgramRun got = RunHost(Run({"--json"}, driven));
    ASSERT_EQ(got.exit_code, 0) << got.err << got.out;

    const auto want = EventsFrom(expected.out, 2);
    ASSERT_TRUE(HasRequest(want)) << expected.out;
    EXPECT_EQ(EventsFrom(got.out, 2), want);
    // Nothing but events on standard output: the daemon's own output goes to standard error.
    for (const std::string& line : Lines(got.out)) {
        EXPECT_EQ(line.rfind("{\"event\":", 0), 0u) << line;
    }
}

// --verbose shows the daemon's own log lines beside the library's, and the requests its handler
// received, in the human form.
TEST_P(DaemonRunTest, VerboseShowsTheDaemonsOwnLogLines) {
    const std::string samples = VESK_SAMPLES_DIR;
    const std::string path =
            WriteFile(dir_, "v.scenario",
                      "apply " + samples + "/trace.mask " + samples + "/metrics.metric " + samples +
                              "/vendor-default.cfg\n");
    const ProgramRun run = RunHost(Run({"--verbose"}, path));
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const std::string own = std::string("log           INFO ") + GetParam().tag + ": ";
    EXPECT_NE(run.out.find(own), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("  log           INFO libveskservice_proxy: applyLogMask\n"),
              std::string::npos)
            << run.out;
    EXPECT_NE(
            run.out.find("  request       dm0 (0,0) 4 bytes  DMD mode 2 (DMD logging)  02000000\n"),
            std::string::npos)
            << run.out;
    EXPECT_EQ(Lines(run.out).back(), "  status        applyLogMask: 0");
}

void PrintTo(const Daemon& daemon, std::ostream* out) {
    *out << daemon.name;
}

INSTANTIATE_TEST_SUITE_P(
        Daemons, DaemonRunTest,
        testing::Values(Daemon{"linked", "vesk_example_daemon", VESK_EXAMPLE_DAEMON_PATH, false},
                        Daemon{"dlopen", "dlopen_daemon", VESK_DLOPEN_DAEMON_PATH, true}),
        [](const testing::TestParamInfo<Daemon>& info) { return std::string(info.param.name); });

class DaemonEndsTest : public testing::Test {
  protected:
    std::string Scenario(const std::string& text) { return WriteFile(dir_, "s.scenario", text); }

    TemporaryDir dir_;
    const std::string pid_file_ = std::string(dir_.path) + "/daemon.pid";
};

// The wait for what the steps use is bounded, and its failure names what never came.
TEST_F(DaemonEndsTest, WaitingEndsAtTheTimeoutNamingWhatItWaitedFor) {
    struct Case {
        const char* steps;
        std::vector<std::string> registered;
        std::vector<std::string> named;      // in the message
        std::vector<std::string> not_named;  // what was there
    };
    const Case cases[] = {
            {"dump x\n",
             {"radio1"},
             {"IVeskService \"dm0\"",
              "com.zorvex.quelt.modem.logmasklibrary.ILibveskserviceProxy/default"},
             {"radio1"}},
            {"callback radio2\ncallback radio1\n",
             {"radio1"},
             {"IVeskService \"radio2\""},
             {"radio1", "dm0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.steps);
        const ProgramRun run = RunHost(
                Concat({"--timeout", "0.3", "--daemon", VESK_DLOPEN_DAEMON_PATH, Scenario(c.steps)},
                       DlopenArgs(pid_file_, "serve", c.registered)));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find("did not publish"), std::string::npos) << run.err;
        EXPECT_NE(run.err.find("within 300 ms"), std::string::npos) << run.err;
        for (const std::string& name : c.named) {
            EXPECT_NE(run.err.find(name), std::string::npos) << run.err;
        }
        for (const std::string& name : c.not_named) {
            EXPECT_EQ(run.err.find("\"" + name + "\""), std::string::npos) << run.err;
        }
        EXPECT_EQ(run.out, "");
        EXPECT_FALSE(Exists(ReadPid(pid_file_))) << "the daemon outlived its run";
    }
}

// A daemon that goes before the scenario ends fails the run, and vesk-host says how it went.
TEST_F(DaemonEndsTest, ADaemonThatExitsOrCrashesFailsTheRun) {
    struct Case {
        const char* mode;
        const char* steps;
        const char* said;
    };
    const Case cases[] = {
            {"exit", "dump x\n", "exited with status 3 before the scenario started"},
            {"crash", "dump x\nstart\n", "was killed by signal 6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        const ProgramRun run =
                RunHost(Concat({"--daemon", VESK_DLOPEN_DAEMON_PATH, Scenario(c.steps)},
                               DlopenArgs(pid_file_, c.mode, {"dm0"})));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_NE(run.err.find(std::string("vesk-host: ") + VESK_DLOPEN_DAEMON_PATH + " " + c.said),
                  std::string::npos)
                << run.err;
    }
    // The crash came with the first request: the step before it ran, and the step it ended was
    // begun and never finished.
    const ProgramRun run =
            RunHost(Concat({"--daemon", VESK_DLOPEN_DAEMON_PATH, Scenario("dump x\nstart\n")},
                           DlopenArgs(pid_file_, "crash", {"dm0"})));
    EXPECT_NE(run.err.find("before the scenario ended"), std::string::npos) << run.err;
    EXPECT_NE(run.out.find("line 2: start\n"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("startModemLogging"), std::string::npos) << run.out;
}

TEST_F(DaemonEndsTest, AProgramThatCannotRunFailsTheRun) {
    const ProgramRun run =
            RunHost({"--daemon", std::string(dir_.path) + "/no-such-daemon", Scenario("dump x\n")});
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("cannot run " + std::string(dir_.path) +
                           "/no-such-daemon: No such file or directory"),
              std::string::npos)
            << run.err;
}

// The daemon is ended when the scenario is, even one that ignores SIGTERM.
TEST_F(DaemonEndsTest, NoDaemonOutlivesItsRun) {
    for (const char* mode : {"serve", "stubborn"}) {
        SCOPED_TRACE(mode);
        const ProgramRun run =
                RunHost(Concat({"--daemon", VESK_DLOPEN_DAEMON_PATH, Scenario("dump x\n")},
                               DlopenArgs(pid_file_, mode, {"dm0"})));
        EXPECT_EQ(run.exit_code, 0) << run.err;
        const pid_t pid = ReadPid(pid_file_);
        ASSERT_GT(pid, 0);
        EXPECT_FALSE(Exists(pid)) << "the daemon outlived its run";
    }
}

// However vesk-host goes, the daemon goes with it: here vesk-host is killed while a stop waits in
// a daemon that only SIGKILL ends (a daemon that writes to the closed pipe would die of it).
TEST_F(DaemonEndsTest, TheDaemonGoesWithVeskHost) {
    const std::string scenario = Scenario("stop\n");
    const std::vector<std::string> args =
            Concat({VESK_HOST_PATH, "--daemon", VESK_DLOPEN_DAEMON_PATH, scenario},
                   DlopenArgs(pid_file_, "stubborn", {"dm0"}));
    vesk_test::RunningProgram host(args);
    ASSERT_GT(host.pid(), 0);
    // The stop's heading is out once the client runs it inside the daemon.
    ASSERT_TRUE(host.ReadUntil("line 1: stop\n")) << host.seen();
    const pid_t daemon = ReadPid(pid_file_);
    ASSERT_TRUE(Exists(daemon));
    host.Kill();
    // The kernel ends it at once; its new parent reaps it when it will.
    for (int i = 0; i < 500 && Exists(daemon) && !IsZombie(daemon); ++i) usleep(10 * 1000);
    EXPECT_TRUE(!Exists(daemon) || IsZombie(daemon)) << "the daemon outlived vesk-host";
    if (Exists(daemon) && !IsZombie(daemon)) kill(daemon, SIGKILL);
}

// The daemon's end is told by its process, not by the pipe: a child of the daemon that still
// holds the pipe does not keep vesk-host waiting once the daemon has crashed.
TEST_F(DaemonEndsTest, ACrashIsToldWhileTheDaemonsChildHoldsThePipe) {
    const ProgramRun run = RunHost(Concat({"--daemon", VESK_DLOPEN_DAEMON_PATH, Scenario("start\n")},
                                          DlopenArgs(pid_file_, "orphan", {"dm0"})));
    const pid_t child = ReadPid(pid_file_ + ".child");
    const bool child_lives = Exists(child) && !IsZombie(child);
    if (child > 0) kill(child, SIGKILL);
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("was killed by signal 6"), std::string::npos) << run.err;
    EXPECT_TRUE(child_lives) << "vesk-host waited for the daemon's child";
}

// A wrapper that execs the daemon hands vesk-host the same process, which is then driven. The
// wrapper is the test daemon too, so that the sanitizer builds' client loads in both programs.
TEST_F(DaemonEndsTest, AWrapperThatExecsTheDaemonIsDriven) {
    std::vector<std::string> args = {"--daemon", VESK_DLOPEN_DAEMON_PATH, Scenario("dump x\n")};
    const std::vector<std::string> daemon_args = DlopenArgs(pid_file_, "serve", {"dm0"});
    args = Concat(args, {"--", VESK_LIBRARY_PATH, pid_file_ + ".wrapper", "wrap",
                         VESK_DLOPEN_DAEMON_PATH});
    args.insert(args.end(), daemon_args.begin() + 1, daemon_args.end());  // without its "--"
    const ProgramRun run = RunHost(args);
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_NE(run.out.find("  status        dumpLogBuffer: 0\n"), std::string::npos) << run.out;
    EXPECT_FALSE(Exists(ReadPid(pid_file_))) << "the daemon outlived its run";
}

// The daemon's own steps are refused before anything runs, as a bad scenario line is.
TEST_F(DaemonEndsTest, DaemonStepsAreRefusedBeforeTheDaemonStarts) {
    struct Case {
        const char* scenario;
        const char* error;  // after "FILE:"
    };
    const Case cases[] = {
            {"dump x\nregister dm0\n", "2: register is a daemon step"},
            {"# a comment\nregister dm0\nrelease dm0\n", "2: register is a daemon step"},
            {"register dm0\nnotify dm0 1 2 00\n", "1: register is a daemon step"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const std::string path = Scenario(c.scenario);
        unlink(pid_file_.c_str());
        const ProgramRun run = RunHost(Concat({"--daemon", VESK_DLOPEN_DAEMON_PATH, path},
                                              DlopenArgs(pid_file_, "serve", {"dm0"})));
        EXPECT_EQ(run.exit_code, 1);
        EXPECT_EQ(run.err.rfind("vesk-host: " + path + ":" + c.error, 0), 0u) << run.err;
        EXPECT_EQ(run.out, "");
        struct stat st;
        EXPECT_NE(stat(pid_file_.c_str(), &st), 0) << "the daemon was started";
    }
}

// --manifest declares its instances in the daemon's process before the daemon registers: one it
// does not declare is refused there, as on a handset.
TEST_F(DaemonEndsTest, TheManifestBindsTheDaemon) {
    const std::string manifest =
            WriteFile(dir_, "m.xml",
                      "<manifest version=\"1.0\" type=\"device\"><hal format=\"hidl\">"
                      "<name>vendor.trellan.telephony.hardware.veskservice</name>"
                      "<transport>hwbinder</transport>"
                      "<fqname>@1.0::IVeskService/dm0</fqname></hal></manifest>\n");
    const std::string scenario = Scenario("dump x\n");
    const ProgramRun declared =
            RunHost(Concat({"--manifest", manifest, "--daemon", VESK_DLOPEN_DAEMON_PATH, scenario},
                           DlopenArgs(pid_file_, "serve", {"dm0"})));
    EXPECT_EQ(declared.exit_code, 0) << declared.err;
    // The daemon gives up when its registration is refused.
    const ProgramRun refused =
            RunHost(Concat({"--manifest", manifest, "--daemon", VESK_DLOPEN_DAEMON_PATH, scenario},
                           DlopenArgs(pid_file_, "serve", {"radio1", "dm0"})));
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_NE(refused.err.find("exited with status 1 before the scenario started"), std::string::npos)
            << refused.err;
}

TEST(DaemonUsageTest, MisusedOptionsAreUsageErrors) {
    struct Case {
        std::vector<std::string> args;
        const char* said;
    };
    const Case cases[] = {
            {{"--timeout", "3", "x.scenario"}, "--timeout needs --daemon"},
            {{"--daemon", "d", "--library", "l.so", "x.scenario"}, "--library has no use"},
            {{"--daemon", "d", "--timeout", "0", "x.scenario"}, "--timeout: not a number"},
            {{"--daemon", "d", "--timeout", "ten", "x.scenario"}, "--timeout: not a number"},
            {{"--daemon", "d", "x.scenario", "arg"}, "after the scenario, '--'"},
            {{"--daemon", "", "x.scenario"}, "--daemon: an empty program"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.said);
        const ProgramRun run = RunHost(c.args);
        EXPECT_EQ(run.exit_code, 2);
        EXPECT_NE(run.err.find(c.said), std::string::npos) << run.err;
    }
}

}  // namespace
