// sfl remove and replace: the library is written anew into a file beside it,
// member by member in the old order, and renamed over the old file only
// once every byte is there, all under the old file's exclusive lock.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "tools/sfl/sfl_cli.h"
#include "tools/sfl/sfl_paths.h"

namespace sfl {

namespace {

// One member of the new library: an old member copied, or a disk file.
struct Piece {
    // Points into the caller's Inspection, which must outlive the pieces. Set for a replacement
    // too, since the old entry is the basis of the new one.
    const LibraryMember* member = nullptr;
    std::string source; // the file that replaces `member`; empty to copy it
};

// Buffered writes to a descriptor at its current end, with the first
// failure kept.
class Writer {
public:
    // The descriptor stays the caller's, and there is no flush on destruction: without a last
    // Flush() the buffered tail is lost.
    explicit Writer(int fd) : fd_(fd) {}

    bool Put(const void* data, size_t size) {
        const unsigned char* bytes = static_cast<const unsigned char*>(data);
        // 70,000 bytes put into an empty buffer fill it once, which writes out 65,536, and leave
        // 4,464 waiting. After an error nothing more is taken.
        while (size > 0 && error_ == 0) {
            const size_t room = sizeof buffer_ - used_;
            const size_t take = size < room ? size : room;
            std::memcpy(buffer_ + used_, bytes, take);
            used_ += take;
            bytes += take;
            size -= take;
            // Counts bytes accepted, including those still in the buffer, so offsets can be worked
            // out before the data reaches the file.
            position_ += take;
            if (used_ == sizeof buffer_) {
                Flush();
            }
        }
        return error_ == 0;
    }

    bool Flush() {
        size_t done = 0;
        while (done < used_ && error_ == 0) {
            const ssize_t wrote = write(fd_, buffer_ + done, used_ - done);
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote <= 0) {
                // A write that returns 0 sets no errno; ENOSPC stands in so that the failure is
                // not mistaken for success.
                error_ = wrote < 0 ? errno : ENOSPC;
                break;
            }
            // A write may take only part of the buffer; the loop goes on with the rest.
            done += size_t(wrote);
        }
        // Emptied after a failure as well; the kept error makes later calls to Put and Flush do
        // nothing.
        used_ = 0;
        return error_ == 0;
    }

    uint64_t Position() const { return position_; }
    int Error() const { return error_; }

private:
    int fd_;
    int error_ = 0;
    uint64_t position_ = 0;
    size_t used_ = 0;
    unsigned char buffer_[1 << 16];
};

// Copies exactly `size` bytes from `in` to `out`; the reason when it cannot.
std::string CopyBytes(std::FILE* in, uint64_t size, Writer* out) {
    unsigned char block[1 << 16];
    while (size > 0) {
        // Compared in 64 bits before the cast, so a large `size` is not cut short where size_t is
        // narrower.
        const size_t want = size < sizeof block ? size_t(size) : sizeof block;
        const size_t got = std::fread(block, 1, want, in);
        // A short read is used and the loop asks again; only zero bytes end the copy early,
        // through a read error or the end of the file.
        if (got == 0) {
            return std::ferror(in) ? std::string("read error: ") + std::strerror(errno)
                                   : "the file ended before its length";
        }
        if (!out->Put(block, got)) {
            return std::strerror(out->Error());
        }
        size -= got;
    }
    return {};
}

std::string WritePieces(FileLibrary& library, const std::vector<Piece>& pieces, Writer* out);

// Writes the new library into `temp`; the reason when it cannot.
std::string WriteLibrary(FileLibrary& library, const std::vector<Piece>& pieces, int temp) {
    // On the heap because the Writer holds a 64 KiB buffer, and CopyBytes puts a block of the same
    // size on the stack.
    const std::unique_ptr<Writer> out = std::make_unique<Writer>(temp);
    std::string failure = WritePieces(library, pieces, out.get());
    if (failure.empty()) {
        out->Flush();
    }
    // Checked after both outcomes: WritePieces ignores what Put returns for the header and the
    // entries, so their write errors surface here, as does a failed last flush.
    if (out->Error() != 0) {
        return std::string("cannot write the new library: ") + std::strerror(out->Error());
    }
    return failure;
}

// The old file's first S bytes, the header, then every piece.
std::string WritePieces(FileLibrary& library, const std::vector<Piece>& pieces, Writer* out) {
    const uint32_t start = library.StartOffset;
    if (fseeko(library.Stream, 0, SEEK_SET) != 0) {
        return std::strerror(errno);
    }
    // The file the library is appended to comes along unchanged.
    std::string failure = CopyBytes(library.Stream, start, out);
    if (!failure.empty()) {
        return "copying the first " + std::to_string(start) + " bytes: " + failure;
    }
    unsigned char header[LibraryHeaderSize];
    // The count goes out before any piece, so the list must be final by now. An empty list gives a
    // header with a count of zero.
    EncodeHeader(library.Magic, uint16_t(pieces.size()), header);
    out->Put(header, sizeof header);
    for (const Piece& piece : pieces) {
        // A copy, in which only Size and DataOffset change; a replacement keeps every other field
        // of the old member's entry.
        LibraryEntry entry = piece.member->entry;
        std::FILE* in = library.Stream;
        // Closes a replacement file at the end of its round and on each early return. It stays
        // null for a copied member, whose stream belongs to the library.
        std::unique_ptr<std::FILE, int (*)(std::FILE*)> source(nullptr, std::fclose);
        if (piece.source.empty()) {
            // Needed for each copy, since the entries, and members that were dropped or replaced,
            // lie between the data to be read.
            if (fseeko(in, off_t(piece.member->dataPosition), SEEK_SET) != 0) {
                return std::strerror(errno);
            }
        } else {
            source.reset(std::fopen(piece.source.c_str(), "rb"));
            if (source == nullptr) {
                return "cannot open " + Quote(piece.source) + ": " + std::strerror(errno);
            }
            in = source.get();
            const uint64_t size = FileSizeOf(in);
            // Tested before the cast below, which would turn 4,294,967,296 bytes into 0.
            if (size > UINT32_MAX) {
                return Quote(piece.source) + ": " + LibraryErrorText(LibraryError::SourceTooLarge);
            }
            entry.Size = uint32_t(size);
        }
        // Position() is where this entry will begin, and its data follows the entry. Offsets count
        // from the library's header, not from the start of the file: with `start` 1000 and
        // Position() 5000 the result is 4000 plus LibraryEntrySize.
        const uint64_t dataOffset = out->Position() + LibraryEntrySize - start;
        // The end of the data must fit in 32 bits too. The sum is 64-bit and cannot wrap: offset
        // 4,294,967,000 takes 295 bytes, but not 296.
        if (dataOffset + entry.Size > UINT32_MAX) {
            return LibraryErrorText(LibraryError::LibraryFull);
        }
        entry.DataOffset = uint32_t(dataOffset);
        unsigned char bytes[LibraryEntrySize];
        EncodeEntry(entry, bytes);
        out->Put(bytes, sizeof bytes);
        // The entry with its size is already out, so exactly that many bytes must follow. A source
        // that has shrunk since it was measured fails here; one that has grown is copied up to the
        // measured size.
        failure = CopyBytes(in, entry.Size, out);
        if (!failure.empty()) {
            const std::string what =
                piece.source.empty() ? Quote(MemberName(*piece.member)) : Quote(piece.source);
            return "copying " + what + ": " + failure;
        }
    }
    return {};
}

// Rewrites the library (open, locked, undamaged) as `pieces`; `verb` names
// the command in messages.
int Rewrite(const Options& options, FileLibrary& library, const std::vector<Piece>& pieces,
            const std::string& verb) {
    struct stat info;
    if (fstat(fileno(library.Stream), &info) != 0) {
        Say("cannot " + verb + ": " + std::strerror(errno));
        return ExitFailure;
    }
    const std::string unchanged = "; " + Quote(options.library) + " is unchanged";
    const std::string target = RealTarget(options.library);
    TempFile temp(target);
    if (temp.Fd() < 0) {
        Say("cannot " + verb + ": cannot make a new file beside " + Quote(target) + ": " +
            std::strerror(errno) + unchanged);
        return ExitFailure;
    }
    const std::string failure = WriteLibrary(library, pieces, temp.Fd());
    if (!failure.empty()) {
        Say("cannot " + verb + ": " + failure + unchanged);
        return ExitFailure;
    }
    // The mask drops the file type and keeps the permission bits, so a library with mode 0640 has
    // 0640 again after the rewrite.
    if (!temp.Commit(unsigned(info.st_mode & 07777), true)) {
        Say("cannot " + verb + ": cannot put the new library in place: " + std::strerror(errno) +
            unchanged);
        return ExitFailure;
    }
    return ExitOk;
}

// Opens the library for a rewrite: locked, walked, undamaged.
bool OpenForRewrite(const Options& options, FileLibrary* library, Inspection* inspection,
                    const char* outcome) {
    // The lock comes before the walk, so the positions that Inspect finds still hold when
    // WritePieces reads from them.
    if (!OpenLibrary(options, Access::Update, true, library)) {
        return false;
    }
    *inspection = Inspect(*library);
    return RequireUndamaged(options, *inspection, outcome);
}

} // namespace

int Remove(const Options& options) {
    FileLibrary library;
    Inspection inspection;
    if (!OpenForRewrite(options, &library, &inspection, "nothing removed")) {
        return ExitFailure;
    }
    // As a set, a name given twice on the command line counts once.
    const std::set<std::string> names(options.arguments.begin(), options.arguments.end());
    std::set<std::string> found;
    std::vector<Piece> pieces;
    for (const LibraryMember& member : inspection.members) {
        const std::string name = MemberName(member);
        // Every member of a given name is dropped, duplicates included, whereas Replace changes
        // only the first.
        if (names.count(name) != 0) {
            found.insert(name);
        } else {
            pieces.push_back(Piece{&member, {}});
        }
    }
    bool good = true;
    // Goes through all the names before giving up, so one run reports each one that is missing.
    for (const std::string& name : names) {
        if (found.count(name) == 0) {
            Say(Quote(name) + " is not a member of " + Quote(options.library));
            good = false;
        }
    }
    if (!good) {
        Say("nothing removed");
        return ExitFailure;
    }
    return Rewrite(options, library, pieces, "remove from " + Quote(options.library));
}

int Replace(const Options& options) {
    FileLibrary library;
    Inspection inspection;
    if (!OpenForRewrite(options, &library, &inspection, "nothing replaced")) {
        return ExitFailure;
    }
    // Stored name -> the file that replaces the first member of that name.
    std::map<std::string, std::string> replacements;
    bool good = true;
    for (const std::string& path : options.arguments) {
        const std::string stored = StoredName(path);
        // emplace leaves an existing entry alone, so on a clash `at` still holds the earlier path
        // and the message can name both.
        const auto [at, isNew] = replacements.emplace(stored, path);
        if (!isNew) {
            Say(Quote(at->second) + " and " + Quote(path) + " are both stored as " + Quote(stored));
            good = false;
        }
    }
    std::vector<Piece> pieces;
    std::set<std::string> done;
    for (const LibraryMember& member : inspection.members) {
        const std::string name = MemberName(member);
        const auto replacement = replacements.find(name);
        // The insert succeeds only the first time a name is met: members A, B, A with a new file
        // for A become new A, B, old A.
        if (replacement != replacements.end() && done.insert(name).second) {
            pieces.push_back(Piece{&member, replacement->second});
        } else {
            pieces.push_back(Piece{&member, {}});
        }
    }
    for (const auto& [stored, path] : replacements) {
        if (done.count(stored) == 0) {
            Say(Quote(options.library) + " has no member " + Quote(stored) + " for " + Quote(path) +
                " to replace (add it with 'sfl add')");
            good = false;
        }
    }
    // The sources are checked only once the names are in order, and before the rewrite makes its
    // new file.
    if (!good || !CheckSources(options)) {
        Say("nothing replaced");
        return ExitFailure;
    }
    return Rewrite(options, library, pieces, "replace in " + Quote(options.library));
}

} // namespace sfl
