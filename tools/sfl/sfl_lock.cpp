// flock-based library locks, the temporary file beside a library, and the
// signal handler that cleans up after an interrupted run.
#include "tools/sfl/sfl_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstring>

namespace sfl {

namespace {

// What the signal handler cleans up. Written only with the signals' work
// done by plain stores, read only by the handler.
char CleanupPath[PATH_MAX];
volatile sig_atomic_t CleanupPathSet = 0;
volatile sig_atomic_t AppendFd = -1;
off_t AppendLength = 0;
off_t AppendHeaderAt = 0;
unsigned AppendCount = 0;

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

void CleanUpAndDie(int signalNumber) {
    if (CleanupPathSet != 0) {
        unlink(CleanupPath);
    }
    const int fd = AppendFd;
    if (fd >= 0) {
        // Only a member whose header update has not landed yet is cut off.
        unsigned char count[2];
        if (pread(fd, count, sizeof count, AppendHeaderAt + 8) == 2 &&
            unsigned(count[0] | count[1] << 8) == AppendCount) {
            if (ftruncate(fd, AppendLength) != 0) {
                // Nothing more can be done from here; 'sfl repair' cuts the tail.
            }
        }
    }
    signal(signalNumber, SIG_DFL);
    raise(signalNumber);
}

void InstallCleanup() {
    static bool installed = false;
    if (installed) {
        return;
    }
    installed = true;
    for (int signalNumber : CleanupSignals) {
        struct sigaction old {};
        sigaction(signalNumber, nullptr, &old);
        if (old.sa_handler == SIG_IGN) {
            continue; // started with the signal ignored (nohup): keep it so
        }
        struct sigaction action {};
        action.sa_handler = CleanUpAndDie;
        sigemptyset(&action.sa_mask);
        for (int other : CleanupSignals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

UniqueFd::~UniqueFd() {
    Reset(-1);
}

void UniqueFd::Reset(int fd) {
    if (fd_ >= 0) {
        close(fd_);
    }
    fd_ = fd;
}

std::string RealTarget(const std::string& path) {
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char* real = realpath(path.c_str(), nullptr);
    if (real == nullptr) {
        return path;
    }
    std::string resolved = real;
    std::free(real);
    return resolved;
}

LockResult LockOpenFile(int fd, const std::string& path, LockMode mode, bool wait,
                        void (*onWait)(const std::string& path)) {
    const int operation = mode == LockMode::Shared ? LOCK_SH : LOCK_EX;
    if (flock(fd, operation | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK) {
            return LockResult::Failed;
        }
        if (!wait) {
            return LockResult::Busy;
        }
        if (onWait != nullptr) {
            onWait(path);
        }
        while (flock(fd, operation) != 0) {
            if (errno != EINTR) {
                return LockResult::Failed;
            }
        }
    }
    struct stat held;
    struct stat named;
    if (fstat(fd, &held) != 0) {
        return LockResult::Failed;
    }
    if (stat(path.c_str(), &named) != 0) {
        return errno == ENOENT ? LockResult::Replaced : LockResult::Failed;
    }
    return SameFile(held, named) ? LockResult::Locked : LockResult::Replaced;
}

TempFile::TempFile(const std::string& target) : target_(target) {
    std::string pattern = FolderOf(target) + "/." + BaseOf(target) + ".sfl-XXXXXX";
    if (pattern.size() >= sizeof CleanupPath) {
        errno = ENAMETOOLONG;
        return;
    }
    InstallCleanup();
    fd_ = mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    path_ = pattern;
    CleanupPathSet = 0;
    std::memcpy(CleanupPath, path_.c_str(), path_.size() + 1);
    CleanupPathSet = 1;
    // Nobody else knows the name yet, so this never waits.
    flock(fd_, LOCK_EX | LOCK_NB);
}

TempFile::~TempFile() {
    if (fd_ < 0) {
        return;
    }
    if (!committed_) {
        unlink(path_.c_str());
    }
    CleanupPathSet = 0;
    close(fd_);
}

bool TempFile::Commit(unsigned mode, bool replace) {
    if (fchmod(fd_, mode_t(mode)) != 0 || fsync(fd_) != 0) {
        return false;
    }
    if (replace) {
        if (rename(path_.c_str(), target_.c_str()) != 0) {
            return false;
        }
    } else {
        // link fails with EEXIST when the name is taken: two creators never
        // clobber each other.
        if (link(path_.c_str(), target_.c_str()) != 0) {
            return false;
        }
        unlink(path_.c_str());
    }
    committed_ = true;
    CleanupPathSet = 0;
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder); // the new name survives a crash too
        close(folder);
    }
    return true;
}

unsigned NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~unsigned(mask);
}

void GuardAppend(int fd, unsigned long long length, unsigned long long headerAt, unsigned count) {
    AppendFd = -1;
    if (fd < 0) {
        return;
    }
    InstallCleanup();
    AppendLength = off_t(length);
    AppendHeaderAt = off_t(headerAt);
    AppendCount = count;
    AppendFd = fd;
}

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

} // namespace sfl
