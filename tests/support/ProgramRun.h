// A command-line program run as a person runs it: arguments, a directory, standard input, and
// what it wrote and how it exited.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "TestFiles.h"

namespace vesk_test {

struct ProgramRun {
    int exit_code = -1;  // -1 when the program did not exit by itself (killed, or not started)
    std::string out;
    std::string err;
};

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs program with args in directory cwd, stdin_text on its standard input; its standard output
// goes to out_path when one is given (and is then not read back).
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::string& cwd = ".", const std::string& stdin_text = "",
                             const std::string& out_path = "") {
    TemporaryDir io;
    const std::string in = WriteFile(io, "stdin", stdin_text);
    const std::string out = out_path.empty() ? std::string(io.path) + "/stdout" : out_path;
    const std::string err = std::string(io.path) + "/stderr";
    std::vector<std::string> argv_storage = {program};
    argv_storage.insert(argv_storage.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& arg : argv_storage) argv.push_back(arg.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        const int in_fd = open(in.c_str(), O_RDONLY);
        const int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (in_fd < 0 || out_fd < 0 || err_fd < 0 || chdir(cwd.c_str()) != 0) _exit(127);
        dup2(in_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        alarm(60);  // a run that hangs is killed, and fails its test
        execv(argv[0], argv.data());
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        run.exit_code = WEXITSTATUS(status);
    }
    if (out_path.empty()) run.out = ReadFile(out);
    run.err = ReadFile(err);
    return run;
}

// A program started with its standard output on a pipe, read while it runs: for a test that acts
// on what the program has written so far (and ends it) before the program would end.
class RunningProgram {
  public:
    // Starts program (argv[0] is program) with its standard output on the pipe; pid() <= 0 when
    // it could not be started.
    explicit RunningProgram(const std::vector<std::string>& args) {
        std::vector<std::string> storage = args;
        std::vector<char*> argv;
        for (auto& arg : storage) argv.push_back(arg.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(out[1], STDOUT_FILENO);
            close(out[0]);
            close(out[1]);
            alarm(60);  // a run that hangs is killed, and fails its test
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        out_ = out[0];
    }
    ~RunningProgram() {
        Kill();
        if (out_ >= 0) close(out_);
    }
    RunningProgram(const RunningProgram&) = delete;
    RunningProgram& operator=(const RunningProgram&) = delete;

    pid_t pid() const { return pid_; }

    // Reads until text has been written (true) or the output ends (false); seen() holds what was
    // read.
    bool ReadUntil(const std::string& text) {
        while (seen_.find(text) == std::string::npos) {
            if (!ReadSome()) return false;
        }
        return true;
    }

    // Kills the program, reaps it, and reads what it had written still.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        while (ReadSome()) {
        }
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

    const std::string& seen() const { return seen_; }

  private:
    bool ReadSome() {
        if (out_ < 0) return false;
        char buffer[4096];
        const ssize_t got = read(out_, buffer, sizeof(buffer));
        if (got <= 0) return false;
        seen_.append(buffer, static_cast<size_t>(got));
        return true;
    }

    pid_t pid_ = -1;
    int out_ = -1;
    std::string seen_;
};

}  // namespace vesk_test
