// The signal thread and its lists.
#include "tools/capture/cleanup.h"

#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace capture::cleanup {

namespace {

enum class Kind { File, Folder, Tree };

struct Lists {
    std::mutex lock;
    std::vector<std::pair<std::string, Kind>> paths; // in the order listed
    std::vector<pid_t> children;
};

Lists& TheLists() {
    static Lists* lists = new Lists; // never destroyed: the thread may use it at exit
    return *lists;
}

void Add(const std::string& path, Kind kind) {
    if (path.empty()) {
        return;
    }
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    l.paths.emplace_back(path, kind);
}

void Say(const char* text) {
    // write(2) only: the show's thread may hold stdio's locks.
    size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = write(2, text, left);
        if (n <= 0) {
            return;
        }
        text += n;
        left -= size_t(n);
    }
}

// Holds the lists for ever: nothing new is begun while and after they are emptied.
[[noreturn]] void CleanUpAndExit(int signalNumber) {
    Lists& l = TheLists();
    l.lock.lock();
    for (pid_t child : l.children) {
        kill(child, SIGKILL); // it may be writing the files removed next
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // Newest first: a folder's files before the folder.
    for (auto it = l.paths.rbegin(); it != l.paths.rend(); ++it) {
        std::error_code ec;
        const fs::file_status status = fs::symlink_status(it->first, ec);
        if (it->second == Kind::Tree && fs::is_directory(status)) {
            fs::remove_all(it->first, ec);
        } else if ((it->second == Kind::File && fs::is_regular_file(status)) ||
                   (it->second == Kind::Folder && fs::is_directory(status))) {
            fs::remove(it->first, ec); // a folder that is not empty stays
        }
    }
    Say("\nsandglass-capture: ");
    Say(strsignal(signalNumber));
    Say(": stopped; the files begun are removed\n");
    _exit(128 + signalNumber);
}

constexpr int Watched[] = {SIGINT, SIGTERM, SIGHUP};

} // namespace

void WatchSignals() {
    std::signal(SIGXFSZ, SIG_IGN);
    sigset_t set;
    sigemptyset(&set);
    for (int s : Watched) {
        struct sigaction old {};
        sigaction(s, nullptr, &old);
        if (old.sa_handler != SIG_IGN) { // nohup's HUP stays ignored
            sigaddset(&set, s);
        }
    }
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::thread([set] {
        int signalNumber = 0;
        while (sigwait(&set, &signalNumber) != 0) {
        }
        CleanUpAndExit(signalNumber);
    }).detach();
}

void AddFile(const std::string& path) {
    Add(path, Kind::File);
}
void AddFileMadeBy(const std::string& path, const std::function<void()>& create) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    l.paths.emplace_back(path, Kind::File);
    create();
}
void AddFolder(const std::string& path) {
    Add(path, Kind::Folder);
}
void AddTree(const std::string& path) {
    Add(path, Kind::Tree);
}

void Forget(const std::string& path) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    l.paths.erase(std::remove_if(l.paths.begin(), l.paths.end(),
                                 [&](const auto& entry) { return entry.first == path; }),
                  l.paths.end());
}

void KeepFiles() {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    l.paths.erase(std::remove_if(l.paths.begin(), l.paths.end(),
                                 [](const auto& entry) { return entry.second != Kind::Tree; }),
                  l.paths.end());
}

pid_t StartChild(const std::function<pid_t()>& spawn) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    const pid_t pid = spawn();
    if (pid > 0) {
        l.children.push_back(pid);
    }
    return pid;
}

void ForgetChild(pid_t pid) {
    Lists& l = TheLists();
    std::lock_guard<std::mutex> hold(l.lock);
    l.children.erase(std::remove(l.children.begin(), l.children.end(), pid), l.children.end());
}

void ChildSignalDefaults(sigset_t* mask, sigset_t* defaults) {
    sigemptyset(mask);
    sigemptyset(defaults);
    // INT, TERM and HUP are only blocked here, so an empty mask restores them.
    sigaddset(defaults, SIGPIPE);
    sigaddset(defaults, SIGXFSZ);
}

} // namespace capture::cleanup
