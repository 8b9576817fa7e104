// flock-based library locks, the temporary file beside a library, and the
// signal handler that cleans up after an interrupted run.
#include "tools/sfl/sfl_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
// Nonzero while CleanupPath holds a complete path. TempFile clears it before copying a new path in
// and sets it afterwards, so that the handler does not meet a half-copied name.
volatile sig_atomic_t CleanupPathSet = 0;
volatile sig_atomic_t AppendFd = -1;
// These three describe the guarded append and mean something only while AppendFd is not negative.
off_t AppendLength = 0;
off_t AppendHeaderAt = 0;
unsigned AppendCount = 0;

constexpr int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Runs in signal context, so it keeps to direct system calls on the globals above: no allocation,
// no stdio, no destructors. The temporary file's name goes first, then an unfinished append is cut
// off.
void CleanUpAndDie(int signalNumber) {
    if (CleanupPathSet != 0) {
        unlink(CleanupPath);
    }
    const int fd = AppendFd;
    if (fd >= 0) {
        // Only a member whose header update has not landed yet is cut off.
        unsigned char count[2];
        // The count is two bytes, low byte first: 300 is stored as 0x2C 0x01 and read back as 0x2C
        // | 0x100. If it still equals AppendCount, the header does not know the new member and its
        // bytes can go. If it differs, the member is counted and cutting would damage the library.
        if (pread(fd, count, sizeof count, AppendHeaderAt + 8) == 2 &&
            unsigned(count[0] | count[1] << 8) == AppendCount) {
            if (ftruncate(fd, AppendLength) != 0) {
                // Nothing more can be done from here; 'sfl repair' cuts the tail.
            }
        }
    }
    // The signal is blocked while its handler runs, so the raised one stays pending until the
    // return and then kills the process by default action. The parent thus sees a death by signal,
    // not an ordinary exit.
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
        // All three signals are blocked during the handler, so a second one cannot interrupt the
        // cleanup halfway.
        for (int other : CleanupSignals) {
            sigaddset(&action.sa_mask, other);
        }
        action.sa_flags = SA_RESTART;
        sigaction(signalNumber, &action, nullptr);
    }
}

// "lib" gives ".", "/lib" gives "/" and "a/b/lib" gives "a/b". The root needs its own case because
// the part before its slash is empty.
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

// Takes ownership of `fd` and closes the one held before; -1 just closes. For a locked file, that
// close also gives up the lock unless a duplicate descriptor remains.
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
    // With a null buffer realpath allocates the result, which has to be freed here. A dangling
    // link cannot be resolved, and then the path is returned as given.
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
    // The first try does not block, so that a conflict can be told from a real failure and onWait
    // can speak before the process goes to sleep in the loop below.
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
    // While this run was queued, a rewrite may have renamed another file over the path. The lock
    // would then be on an inode that the name no longer reaches, so the two are compared only
    // after the lock is held.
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

namespace {

const char TempSuffix[] = ".sfl-";
constexpr size_t TempRandomLength = 6; // mkostemp's XXXXXX

// For the target "d/lib" this gives ".lib.sfl-". TempFile and StaleTemps both build on it, so
// creation and search agree on the naming.
std::string TempPrefix(const std::string& target) {
    return "." + BaseOf(target) + TempSuffix;
}

// Whether `fd` is still the file that `path` names.
bool StillNamed(int fd, const std::string& path) {
    struct stat held;
    struct stat named;
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && SameFile(held, named);
}

} // namespace

TempFile::TempFile(const std::string& target) : target_(target) {
    const std::string pattern = FolderOf(target) + "/" + TempPrefix(target) + "XXXXXX";
    // The path must fit CleanupPath together with its terminating NUL, hence >= and not >.
    if (pattern.size() >= sizeof CleanupPath) {
        errno = ENAMETOOLONG;
        return;
    }
    InstallCleanup();
    // A look for stale temporaries that comes between the file's creation and
    // its lock may hold the lock or even remove the file: then a new one.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // mkostemp overwrites the X's in place, so each attempt starts from a fresh copy of the
        // pattern.
        std::string path = pattern;
        const int fd = mkostemp(path.data(), O_CLOEXEC);
        if (fd < 0) {
            return;
        }
        // Both tests are needed: the lock may be held by a StaleTemps call, or it may be granted
        // after such a call has already removed the name.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && StillNamed(fd, path)) {
            fd_ = fd;
            path_ = path;
            break;
        }
        if (StillNamed(fd, path)) {
            unlink(path.c_str());
        }
        close(fd);
    }
    if (fd_ < 0) {
        errno = EAGAIN;
        return;
    }
    CleanupPathSet = 0;
    std::memcpy(CleanupPath, path_.c_str(), path_.size() + 1);
    CleanupPathSet = 1;
}

TempFile::~TempFile() {
    if (fd_ < 0) {
        return;
    }
    // The name is removed while the descriptor, and so the lock, is still open. A committed file
    // has no temporary name left to remove.
    if (!committed_) {
        unlink(path_.c_str());
    }
    CleanupPathSet = 0;
    close(fd_);
}

bool TempFile::Commit(unsigned mode, bool replace) {
    // Mode and contents reach the disk before the name changes, so after a crash the target's name
    // does not lead to a partly written file.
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
    // The move has already happened by now, so trouble opening or syncing the folder does not turn
    // the result into a failure.
    const int folder = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder); // the new name survives a crash too
        close(folder);
    }
    return true;
}

std::vector<StaleTemp> StaleTemps(const std::string& target, bool remove) {
    std::vector<StaleTemp> found;
    const std::string folderPath = FolderOf(target);
    const std::string prefix = TempPrefix(target);
    DIR* folder = opendir(folderPath.c_str());
    if (folder == nullptr) {
        return found;
    }
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name.size() != prefix.size() + TempRandomLength ||
            name.compare(0, prefix.size(), prefix) != 0 ||
            name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
                                   prefix.size()) != std::string::npos) {
            continue;
        }
        // O_NONBLOCK keeps a named pipe from stalling the open, and O_NOFOLLOW makes a symbolic
        // link fail it. `file` holds the lock until the end of this pass, so the removal below
        // happens under it.
        const UniqueFd file(openat(dirfd(folder), name.c_str(),
                                   O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
        struct stat info;
        if (file.Get() < 0 || fstat(file.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            flock(file.Get(), LOCK_EX | LOCK_NB) != 0) {
            continue; // not ours, or a live run's
        }
        StaleTemp temp;
        temp.path = (folderPath == "." ? "" : folderPath + "/") + name;
        temp.size = (unsigned long long)info.st_size;
        if (remove && unlinkat(dirfd(folder), name.c_str(), 0) != 0) {
            temp.removeError = errno;
        }
        found.push_back(temp);
    }
    closedir(folder);
    // readdir gives no particular order; sorting makes the report repeatable.
    std::sort(found.begin(), found.end(),
              [](const StaleTemp& a, const StaleTemp& b) { return a.path < b.path; });
    return found;
}

unsigned NewFileMode() {
    // The umask can be read only by setting it, so it is zero for a moment and then put back. With
    // a mask of 022 the result is 0644.
    const mode_t mask = umask(0);
    umask(mask);
    return 0666u & ~unsigned(mask);
}

void GuardAppend(int fd, unsigned long long length, unsigned long long headerAt, unsigned count) {
    // AppendFd switches the guard: it is turned off before the other values change and set last,
    // once they belong to the new append.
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
