#pragma once
// Runs a program of the project as its users do, with its standard output and error kept
// apart (in files of a test folder) and its exit status.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "plant_fixture.h"

extern char** environ;

namespace testsupport {

struct ProgramRun {
    int status = -1;  // -1 when it could not start or did not exit by itself
    std::string out, err;
};

// `cwd`: the folder the program starts in (empty: the test's own).
inline ProgramRun runProgram(const std::string& program, const TempDir& dir, const std::vector<std::string>& args,
                             const std::string& cwd = {}) {
    const std::string outFile = dir.file("stdout.txt"), errFile = dir.file("stderr.txt");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    ProgramRun r;
    if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    r.out = readFile(outFile);
    r.err = readFile(errFile);
    return r;
}

}  // namespace testsupport
