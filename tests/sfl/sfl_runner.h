// Runs the sfl program as a child process, as a user runs it: in the
// current directory, its output and errors captured. Spawn and Finish let a
// test run many at once.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/library/library_fixture.h"

extern char** environ;

namespace testsfl {

struct SflRun {
    int status; // the exit status, or 128 + the signal that ended it
    std::string out;
    std::string err;
};

// A started sfl run whose output goes to files named after `tag`.
struct SflChild {
    pid_t pid = -1;
    std::string tag;
};

inline SflChild Spawn(const std::vector<std::string>& args, const std::string& tag = "0") {
    std::vector<char*> argv;
    std::string program = SFL_PATH;
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& arg : copies) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    const std::string out = ".sfl.out." + tag;
    const std::string err = ".sfl.err." + tag;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The file size signal as a user's shell leaves it, whatever a test's
    // FileSizeCap did to this process's own.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    SflChild child;
    child.tag = tag;
    if (posix_spawn(&child.pid, program.c_str(), &actions, &attributes, argv.data(), environ) !=
        0) {
        child.pid = -1;
    }
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

// Waits for `child` and collects what it wrote.
inline SflRun Finish(const SflChild& child) {
    SflRun run{-1, {}, {}};
    if (child.pid > 0) {
        int status = 0;
        waitpid(child.pid, &status, 0);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    const std::string out = ".sfl.out." + child.tag;
    const std::string err = ".sfl.err." + child.tag;
    run.out = testlib::ReadAll(out);
    run.err = testlib::ReadAll(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return run;
}

// Waits at most `seconds` for `child`, then kills it (status 128 + 9 and
// `hung` set): for runs that must not wait on anything.
inline SflRun FinishWithin(const SflChild& child, int seconds, bool* hung) {
    *hung = false;
    for (int waited = 0; child.pid > 0 && waited < seconds * 100; ++waited) {
        siginfo_t info{};
        if (waitid(P_PID, id_t(child.pid), &info, WEXITED | WNOHANG | WNOWAIT) != 0 ||
            info.si_pid != 0) {
            return Finish(child);
        }
        usleep(10000);
    }
    *hung = child.pid > 0;
    if (*hung) {
        kill(child.pid, SIGKILL);
    }
    return Finish(child);
}

// Runs sfl with `args` in the current directory and waits for it.
inline SflRun Sfl(const std::vector<std::string>& args) {
    return Finish(Spawn(args));
}

// The names in the current folder (or `folder`), sorted, dot files included.
inline std::vector<std::string> FolderNames(const std::string& folder = ".") {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace testsfl
