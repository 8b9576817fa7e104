// Locks that keep concurrent sfl runs on one library apart, and the
// temporary file beside a library that rewrites and new libraries are built
// in before they take the library's name.
//
// Scheme: every run locks the library file itself with flock (shared to
// read, exclusive to write) for its whole run. Rewrites rename a new file
// over the old one, which leaves anyone queued on the old file's lock
// holding a file nobody names any more; so after every acquisition the
// locker checks that the path still names the inode it locked, and starts
// over on the new file when it does not. A rewriter locks the new file
// before it takes the name, so a newcomer queues there until the rewrite is
// done. A companion lock file was the other choice; it would leave a second
// file beside every library and need a writable folder just to read.
#pragma once

#include <sys/stat.h>

#include <string>
#include <vector>

namespace sfl {

// Whether two stat results are of one file (device and inode).
bool SameFile(const struct stat& a, const struct stat& b);

enum class LockMode { Shared, Exclusive };

enum class LockResult {
    Locked,   // the lock is held and the path names the locked file
    Replaced, // the path names another file (or none) now: open it again
    Busy,     // another process holds a conflicting lock and waiting was refused
    Failed,   // flock or stat failed (errno set)
};

// Locks the open file `fd`, which was opened by the name `path`. With
// `wait` it queues behind other holders, calling `onWait` once (when not
// null) before it starts waiting. The lock lasts until every descriptor of
// that open file is closed.
LockResult LockOpenFile(int fd, const std::string& path, LockMode mode, bool wait,
                        void (*onWait)(const std::string& path));

// An open file descriptor, closed when the object goes.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int Get() const { return fd_; }
    void Reset(int fd);

private:
    int fd_ = -1;
};

// `path` itself, or the file it names when it is a symbolic link: where a
// replacement has to be renamed to so that the link stays.
std::string RealTarget(const std::string& path);

// A file beside `target` (same folder, so a rename onto it is atomic) that
// is removed when the object goes unless Commit moved it into place. Its
// file is locked exclusively from its creation, and stays locked while the
// object lives. Main thread only: it registers itself for removal on
// SIGINT, SIGTERM and SIGHUP.
class TempFile {
public:
    // Creates the file ("<folder>/.<name>.sfl-XXXXXX", mode 0600). On
    // failure Fd() is -1 and errno tells why.
    explicit TempFile(const std::string& target);
    ~TempFile();
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int Fd() const { return fd_; }
    const std::string& Path() const { return path_; }

    // Gives the file `mode`, makes its bytes durable and moves it to the
    // target's name: over an existing file (`replace`) or only when the name
    // is free. Returns false with errno set (EEXIST: the name was taken);
    // the file is then still removed at the end.
    bool Commit(unsigned mode, bool replace);

private:
    std::string target_;
    std::string path_;
    int fd_ = -1;
    bool committed_ = false;
};

// A temporary file of TempFile's naming beside a library that no live run
// holds: what a run killed before it could clean up (kill -9, a crash) left.
struct StaleTemp {
    std::string path;
    unsigned long long size = 0;
    int removeError = 0; // with `remove`: 0 when it was removed, else errno
};

// The stale temporaries beside `target` (the library's real file): regular
// files named as TempFile names them whose lock nobody holds. With `remove`
// each is deleted while this call holds its lock. A run that is still busy
// with its file keeps it locked and is never disturbed.
std::vector<StaleTemp> StaleTemps(const std::string& target, bool remove);

// The permission bits a new file gets from the process's umask: 0666 less it.
unsigned NewFileMode();

// Cuts the library file `fd` back to `length` if a signal (SIGINT, SIGTERM,
// SIGHUP) ends the process before the header at `headerAt` counts more than
// `count` members, so an interrupted append leaves no tail. Cleared with
// fd -1. Main thread only.
void GuardAppend(int fd, unsigned long long length, unsigned long long headerAt, unsigned count);

} // namespace sfl
