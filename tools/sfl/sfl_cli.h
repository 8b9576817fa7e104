// What sfl's commands share: the parsed command line, the one-line messages
// on stderr, and opening a library under the lock its command needs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "library/file_library.h"
#include "tools/sfl/sfl_check.h"
#include "tools/sfl/sfl_lock.h"

namespace sfl {

constexpr int ExitOk = 0;
constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

struct Options {
    std::string command;
    std::string library;
    std::vector<std::string> arguments;
    uint32_t startOffset = 0;
    std::string directory;
    bool hasDirectory = false;
    bool json = false;
    bool force = false;
    bool noWait = false;
    bool dryRun = false;
};

// "sfl: LINE" on stderr.
void Say(const std::string& line);

// 'PATH' with unprintable bytes escaped.
std::string Quote(const std::string& path);

// The system's reason for the library's last failure, else the library's own.
std::string Reason(const FileLibrary& library);

// A file opened by OpenRegularFile.
struct OpenedFile {
    int fd = -1;                // the caller closes it
    int error = 0;              // errno when the file did not open
    const char* kind = nullptr; // when it opened but is not a regular file: "a named pipe", ...
};

// Opens `path` (through links; `flags` O_RDONLY or O_RDWR) without waiting on a
// named pipe's writer or a device, and keeps it only when it is a regular file,
// which it hands back in blocking mode.
OpenedFile OpenRegularFile(const std::string& path, int flags);

// Says why OpenRegularFile gave no file: "cannot open 'x': reason" or
// "cannot use 'x': it is a named pipe, not a regular file".
void SayNotOpened(const std::string& path, const OpenedFile& opened);

// The refusal of SayNotOpened for a file of `mode`, or null for a regular file.
const char* NotRegularKind(unsigned mode);

enum class Access { Read, Update };

// Opens `options.library` (to read, or to update) as a regular file and locks it
// (shared to read, exclusive to update) for as long as `library` stays
// open, waiting for other holders unless --no-wait. With `requireLibrary`
// also refuses files whose header is short or whose magic is not a
// library's. Returns false after saying why.
bool OpenLibrary(const Options& options, Access access, bool requireLibrary, FileLibrary* library);

// Opens the existing regular file `path` read-only and locks it as `mode`
// says, as OpenLibrary does; `fd` holds the lock. Returns false with errno
// ENOENT (and nothing said) when there is no such file, or after saying why.
bool LockExisting(const Options& options, const std::string& path, LockMode mode, UniqueFd* fd);

// The name a file added from `path` is stored under: its first 12 characters.
std::string StoredName(const std::string& path);

// Checks every file of the command line before the library is touched: each
// must be a readable regular file and not the library itself. Says what is
// wrong with each; returns whether all are good.
bool CheckSources(const Options& options);

// Refuses a write to a damaged library: says what is wrong, that `outcome`
// ("nothing added"), and how to mend it. Returns false when it refused.
bool RequireUndamaged(const Options& options, const Inspection& inspection, const char* outcome);

// The commands that write a library (sfl_write.cpp). Each returns the exit status.
int Create(const Options& options);
int Add(const Options& options);
int Repair(const Options& options);
int Remove(const Options& options);
int Replace(const Options& options);

} // namespace sfl
