// What a capture stopped by INT, TERM or HUP leaves behind: nothing. A thread
// of its own takes those signals, wherever the show's thread happens to be
// (drawing, writing, waiting for ffmpeg), ends the children listed, removes
// the paths listed and ends the process with 128 + the signal.
//
// Every function may be called from any thread.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace capture::cleanup {

// Blocks INT, TERM and HUP in the calling thread (and so in every thread it
// starts later) and starts the thread that waits for them; a signal ignored
// when the program started stays ignored. Call first in main, before any
// other thread starts. Also ignores SIGXFSZ, so that a file-size limit is a
// write error the capture reports and cleans up after.
void WatchSignals();

// Lists a path for removal on a signal; call before creating it. A regular
// file is removed (never a device or a pipe), a folder only when empty, a
// tree with all it holds (the private data copy).
void AddFile(const std::string& path);
void AddFolder(const std::string& path);
void AddTree(const std::string& path);
// Lists `path` as AddFile does and runs `create` (which makes the file)
// under the lists' lock, so that no file is made once the clean-up began:
// for files made on threads other than the show's.
void AddFileMadeBy(const std::string& path, const std::function<void()>& create);
// Takes a path off the list: it is complete and kept, or already removed.
void Forget(const std::string& path);

// Takes every file and folder off the list, keeping the trees: the run's
// outputs are complete.
void KeepFiles();

// Runs `spawn` (which returns a child's pid, or -1) so that a signal cannot
// fall between the child's start and its listing; returns what it returned.
pid_t StartChild(const std::function<pid_t()>& spawn);
// Takes a child off the list once it has been waited for.
void ForgetChild(pid_t pid);

// The signal mask and dispositions a child should start with: restores in
// the child what WatchSignals changed (for posix_spawn's attributes).
void ChildSignalDefaults(sigset_t* mask, sigset_t* defaults);

} // namespace capture::cleanup
