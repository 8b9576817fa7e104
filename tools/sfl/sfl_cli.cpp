// Messages and locked opening shared by sfl's commands.
#include "tools/sfl/sfl_cli.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/sfl/sfl_paths.h"

namespace sfl {

void Say(const std::string& line) {
    std::fprintf(stderr, "sfl: %s\n", line.c_str());
}

std::string Quote(const std::string& path) {
    return "'" + Printable(path) + "'";
}

std::string Reason(const FileLibrary& library) {
    // A system error number is the more exact cause, so it wins over the library's own error
    // whenever it is set.
    if (library.LastErrno != 0) {
        return std::strerror(library.LastErrno);
    }
    return LibraryErrorText(library.LastError);
}

namespace {

void SayWaiting(const std::string& path) {
    Say("waiting for another process to finish with " + Quote(path));
}

// Says why a lock was not taken; true when it was.
bool Locked(const Options& options, const std::string& path, LockResult result) {
    // The hint about --no-wait appears only when that option was in force, since otherwise there
    // is nothing to leave out.
    if (result == LockResult::Busy) {
        Say(Quote(path) + " is locked by another process; try again later" +
            (options.noWait ? " or leave out --no-wait" : ""));
        return false;
    }
    // The message depends on errno as LockOpenFile left it, so callers must come here before
    // making other calls that could change it. LockResult::Replaced does not arrive here, because
    // both callers loop until they get another answer.
    if (result == LockResult::Failed) {
        Say("cannot lock " + Quote(path) + ": " + std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

// Returns null for a regular file, so a non-null result means refusal. The texts are literals and
// stay valid for the whole run.
const char* NotRegularKind(unsigned mode) {
    static const struct {
        mode_t type;
        const char* kind;
    } kinds[] = {{S_IFIFO, "a named pipe"},
                 {S_IFCHR, "a character device"},
                 {S_IFBLK, "a block device"},
                 {S_IFSOCK, "a socket"},
                 {S_IFDIR, "a folder"}};
    if (S_ISREG(mode)) {
        return nullptr;
    }
    for (const auto& row : kinds) {
        // The type is one value within the S_IFMT bits, not a set of flags: on Linux S_IFBLK
        // (060000) contains the bit of S_IFCHR (020000). It has to be masked and compared whole.
        if ((mode & S_IFMT) == row.type) {
            return row.kind;
        }
    }
    return "an unknown kind of file";
}

// Has three outcomes: `fd` set for a regular file, `kind` set for something else that did open, or
// `error` set when opening or fstat failed. A descriptor that is not handed out is closed here,
// and the caller owns the one that is.
OpenedFile OpenRegularFile(const std::string& path, int flags) {
    OpenedFile opened;
    // O_NONBLOCK lets the open return at once on a named pipe with no writer, which would
    // otherwise hang before its kind could be checked. O_NOCTTY keeps a terminal from becoming the
    // controlling one, and O_CLOEXEC keeps the descriptor out of programs started later.
    const int fd = open(path.c_str(), flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    struct stat info;
    // fstat asks about the file actually opened, so the answer holds even if the path is given to
    // another file in between.
    if (fd < 0 || fstat(fd, &info) != 0) {
        // Saved before close, which may change errno.
        opened.error = errno;
        if (fd >= 0) {
            close(fd);
        }
        return opened;
    }
    opened.kind = NotRegularKind(unsigned(info.st_mode));
    if (opened.kind != nullptr) {
        close(fd);
        return opened;
    }
    // Non-blocking mode was needed only for the open, so it is taken off again and the other
    // status flags are kept.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    opened.fd = fd;
    return opened;
}

void SayNotOpened(const std::string& path, const OpenedFile& opened) {
    // `kind` is looked at first because `error` is not filled in when a file opened but was of the
    // wrong kind.
    if (opened.kind != nullptr) {
        Say("cannot use " + Quote(path) + ": it is " + opened.kind + ", not a regular file");
    } else {
        Say("cannot open " + Quote(path) + ": " + std::strerror(opened.error));
    }
}

bool OpenLibrary(const Options& options, Access access, bool requireLibrary, FileLibrary* library) {
    // Readers share the lock, while any other access takes it exclusively and opens the file for
    // writing too.
    const LockMode mode = access == Access::Read ? LockMode::Shared : LockMode::Exclusive;
    const bool read = access == Access::Read;
    LockResult result = LockResult::Replaced;
    // Replaced is the starting value so that the loop runs at least once. Whenever LockOpenFile
    // answers it again, the path is opened anew, so the lock finally held belongs to the file
    // opened last.
    while (result == LockResult::Replaced) {
        const OpenedFile opened = OpenRegularFile(options.library, read ? O_RDONLY : O_RDWR);
        if (opened.fd < 0) {
            SayNotOpened(options.library, opened);
            return false;
        }
        std::FILE* stream = fdopen(opened.fd, read ? "rb" : "rb+");
        // fdopen takes over the descriptor only when it succeeds, so on failure it must be closed
        // by hand.
        if (stream == nullptr) {
            close(opened.fd);
            Say("cannot open " + Quote(options.library) + ": " + std::strerror(errno));
            return false;
        }
        library->OpenStream(stream, options.startOffset);
        result = LockOpenFile(fileno(library->Stream), options.library, mode, !options.noWait,
                              SayWaiting);
    }
    if (!Locked(options, options.library, result)) {
        return false;
    }
    // The header as it stands now that no writer is busy with it.
    library->ReadHeader();
    // Without requireLibrary a short header, a read error or a foreign magic still returns true.
    // Such a caller holds the lock and has to judge the header itself.
    if (!requireLibrary) {
        return true;
    }
    if (library->LastError == LibraryError::ShortHeader) {
        Say(Quote(options.library) + " is too short for a library header at offset " +
            std::to_string(options.startOffset));
        return false;
    }
    if (library->LastError != LibraryError::None) {
        Say("cannot read " + Quote(options.library) + ": " + Reason(*library));
        return false;
    }
    // Comes after the LastError tests because Magic means something only once the header was read.
    // It is compared as a fixed number of bytes, without relying on a terminating NUL.
    if (std::memcmp(library->Magic, LibraryMagic, sizeof library->Magic) != 0) {
        Say(Quote(options.library) + " is not a file library: bad magic at offset " +
            std::to_string(options.startOffset) +
            (options.startOffset == 0 ? "" : " (is the start offset right?)"));
        return false;
    }
    return true;
}

// On false errno tells the caller what happened. ENOENT means that the file is absent, about which
// nothing has been printed, and 0 means that the lock was not taken and the reason has been told.
bool LockExisting(const Options& options, const std::string& path, LockMode mode, UniqueFd* fd) {
    LockResult result = LockResult::Replaced;
    while (result == LockResult::Replaced) {
        const OpenedFile opened = OpenRegularFile(path, O_RDONLY);
        // The caller's `fd` holds the descriptor from here on, including on a later turn of the
        // loop, so no path out of this function needs a close.
        fd->Reset(opened.fd);
        if (opened.fd < 0) {
            if (opened.error != ENOENT) {
                SayNotOpened(path, opened);
            }
            // Set after the message, since printing may change errno.
            errno = opened.error;
            return false;
        }
        result = LockOpenFile(fd->Get(), path, mode, !options.noWait, SayWaiting);
    }
    if (!Locked(options, path, result)) {
        errno = 0;
        return false;
    }
    return true;
}

std::string StoredName(const std::string& path) {
    LibraryEntry entry;
    MakeEntryName(path.c_str(), &entry);
    // A name may fill the whole field with no NUL after it, so the length is bounded by
    // LibraryNameSize.
    return std::string(entry.Name, strnlen(entry.Name, LibraryNameSize));
}

bool CheckSources(const Options& options) {
    struct stat libraryInfo;
    // A library that cannot be found is no error here. It only means that no source can be the
    // library itself.
    const bool libraryExists = stat(options.library.c_str(), &libraryInfo) == 0;
    bool good = true;
    // Goes on after a bad source, so one run reports every path that fails, each with the first
    // reason that applies.
    for (const std::string& path : options.arguments) {
        struct stat info;
        if (stat(path.c_str(), &info) != 0) {
            Say("cannot open " + Quote(path) + ": " + std::strerror(errno));
            good = false;
        } else if (!S_ISREG(info.st_mode)) {
            Say("cannot add " + Quote(path) + ": not a regular file");
            // The next test compares the stat results and not the paths, so a different spelling
            // of the library's path does not get round it.
            good = false;
        } else if (libraryExists && SameFile(info, libraryInfo)) {
            Say("cannot add " + Quote(path) + ": it is the library itself");
            good = false;
        } else if (access(path.c_str(), R_OK) != 0) {
            Say("cannot open " + Quote(path) + ": " + std::strerror(errno));
            good = false;
        }
    }
    return good;
}

bool RequireUndamaged(const Options& options, const Inspection& inspection, const char* outcome) {
    if (inspection.problems.empty()) {
        return true;
    }
    // The advice to repair is given only when RepairableTail finds a tail to cut, which requires
    // the tail to be the only problem. In other cases the user is sent to 'sfl check', as only the
    // first problem is quoted here.
    const bool mendable = RepairableTail(inspection) > 0;
    Say(Quote(options.library) + " is damaged: " + inspection.problems[0] + "; " + outcome +
        (mendable ? " (run 'sfl repair' to cut them off)" : " (see 'sfl check')"));
    return false;
}

} // namespace sfl
