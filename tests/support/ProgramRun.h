// A command-line program run as a person runs it: arguments, a directory, standard input, and
// what it wrote and how it exited.
#pragma once

#include <fcntl.h>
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

}  // namespace vesk_test
