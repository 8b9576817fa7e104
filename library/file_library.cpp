// FileLibrary: opening, walking, lookup by name, appending and extracting.
//
// Reads go through the buffered Stream. AddFile writes through the file
// descriptor at explicit offsets (pwrite) so that every write's outcome is
// known at once and a failed append can be cut off again without buffered
// bytes landing later.
#include "library/file_library.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Keeps a packed file of named members behind one handle: opening reads or writes the header, a
// walk steps from entry to entry, and lookup, seeking and extracting by name are built on that
// walk. Walk state lives in the caller's record, but the methods share Stream and its position, so
// each read of the library seeks first. Appending writes the entry, then the data, then the new
// count, and it is the count that makes the member visible. A walk notes in its own record why it
// ended, while the operations around it report through Fail.
uint32_t ReadLittle32(const unsigned char* bytes) {
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
}

// The inverse of ReadLittle32, lowest byte first: 0x01020304 is stored as 04 03 02 01.
void WriteLittle32(uint32_t value, unsigned char* bytes) {
    for (int i = 0; i < 4; ++i) {
        bytes[i] = (unsigned char)(value >> (8 * i));
    }
}

// A successful seek also clears the stream's end-of-file flag, so reading can go on after an
// earlier read hit the end.
bool SeekTo(std::FILE* stream, uint64_t position) {
    return fseeko(stream, off_t(position), SEEK_SET) == 0;
}

// Length of the file under `stream`, or -1.
int64_t FileLength(std::FILE* stream) {
    // Bytes still in the output buffer must reach the file first, or the end found below could
    // miss them.
    if (std::fflush(stream) != 0) {
        return -1;
    }
    const off_t here = ftello(stream);
    if (here < 0 || fseeko(stream, 0, SEEK_END) != 0) {
        return -1;
    }
    const off_t end = ftello(stream);
    // Puts the position back, so measuring a file does not disturb a caller that is partway
    // through reading it.
    if (fseeko(stream, here, SEEK_SET) != 0) {
        return -1;
    }
    return end;
}

// Writes all of `size` bytes at `position`; false with errno set otherwise.
bool WriteAt(int fd, const void* data, size_t size, uint64_t position) {
    // pwrite may accept fewer bytes than asked, so the loop advances pointer, size and position
    // together until nothing is left. It takes an explicit position and leaves the descriptor's
    // own file offset alone.
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const ssize_t written = pwrite(fd, bytes, size, off_t(position));
        if (written < 0) {
            // A signal arrived before anything was written; the same range is tried again.
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (written == 0) {
            // A write of zero bytes does not set errno. Setting it here gives the caller a reason,
            // and returning keeps the loop from spinning without progress.
            errno = ENOSPC;
            return false;
        }
        bytes += written;
        size -= size_t(written);
        position += uint64_t(written);
    }
    return true;
}

bool NameMatches(const LibraryEntry& entry, const char* name, size_t nameLength) {
    if (nameLength > size_t(LibraryNameLength)) {
        return false;
    }
    // The stored name may lack its NUL, so its length is measured within the 13 bytes. Such a name
    // measures 13 and can match nothing, as longer requests than 12 were refused above.
    return strnlen(entry.Name, LibraryNameSize) == nameLength &&
           std::memcmp(entry.Name, name, nameLength) == 0;
}

} // namespace

// ---------------------------------------------------------------------------
// Entries and errors

void DecodeEntry(const unsigned char bytes[LibraryEntrySize], LibraryEntry* entry) {
    std::memcpy(entry->Name, bytes, LibraryNameSize);
    // The fields are packed without padding: Size begins at byte 13 and DataOffset at byte 17,
    // neither of them aligned. Copying the bytes over the struct as a whole would misplace both.
    entry->Size = ReadLittle32(bytes + 13);
    entry->DataOffset = ReadLittle32(bytes + 17);
}

void EncodeEntry(const LibraryEntry& entry, unsigned char bytes[LibraryEntrySize]) {
    std::memcpy(bytes, entry.Name, LibraryNameSize);
    WriteLittle32(entry.Size, bytes + 13);
    WriteLittle32(entry.DataOffset, bytes + 17);
}

void EncodeHeader(const char magic[8], uint16_t count, unsigned char bytes[LibraryHeaderSize]) {
    std::memcpy(bytes, magic, 8);
    // A count of 300 (0x012C) is stored as 2C 01.
    bytes[8] = (unsigned char)(count & 0xFF);
    bytes[9] = (unsigned char)(count >> 8);
}

bool MakeEntryName(const char* path, LibraryEntry* entry) {
    // Clearing all 13 bytes first provides both the padding and the final NUL, since at most 12
    // characters are copied. Size and DataOffset are left for the caller to fill.
    std::memset(entry->Name, 0, sizeof entry->Name);
    const size_t length = std::strlen(path);
    // Paths that agree in their first 12 characters get the same entry name, and a lookup by that
    // name then finds the earlier member.
    std::memcpy(entry->Name, path, length < size_t(LibraryNameLength) ? length : LibraryNameLength);
    return length > size_t(LibraryNameLength);
}

const char* LibraryErrorText(LibraryError error) {
    switch (error) {
    case LibraryError::None:
        return "no error";
    case LibraryError::OpenFailed:
        return "cannot open the library";
    case LibraryError::ShortHeader:
        return "file too short for a library header";
    case LibraryError::NotOpen:
        return "library not open";
    case LibraryError::SourceOpenFailed:
        return "cannot open the file to add";
    case LibraryError::SourceTooLarge:
        return "file too large for a member (4 GiB at most)";
    case LibraryError::SourceShort:
        return "file ended before its length while being copied";
    case LibraryError::LibraryFull:
        return "library full (65535 members or 4 GiB)";
    case LibraryError::NoHeader:
        return "library file shorter than its header";
    case LibraryError::NotFound:
        return "no member of that name";
    case LibraryError::OutputOpenFailed:
        return "cannot create the output file";
    case LibraryError::Truncated:
        return "member cut short by the end of the library";
    case LibraryError::ReadFailed:
        return "read error";
    case LibraryError::WriteFailed:
        return "write error";
    }
    // Reached only with a value outside the enumeration, as every enumerator has its case above.
    return "unknown error";
}

uint64_t FileSizeOf(std::FILE* stream) {
    const int64_t length = FileLength(stream);
    return length < 0 ? 0 : uint64_t(length);
}

// ---------------------------------------------------------------------------
// Opening and closing

FileLibrary::FileLibrary(const char* fileName, bool create, uint32_t startOffset) {
    // A constructor cannot return the result, so a caller also has to look at LastError to notice
    // a short header, which leaves Stream open.
    Open(fileName, create, startOffset);
}

FileLibrary::~FileLibrary() {
    Close();
}

void FileLibrary::Close() {
    if (Stream != nullptr) {
        std::fclose(Stream);
        // The null makes a second Close, or the destructor after a Close, do nothing. Magic,
        // MemberCount and LastError keep their last values.
        Stream = nullptr;
    }
}

// Returns false in every case, so that a method can record the reason and leave in one statement.
// Only opening and ReadHeader reset LastError, so after a successful lookup or append it may still
// hold an older failure.
bool FileLibrary::Fail(LibraryError error, int systemError) {
    LastError = error;
    LastErrno = systemError;
    return false;
}

bool FileLibrary::ReadHeader() {
    LastError = LibraryError::None;
    LastErrno = 0;
    if (Stream == nullptr) {
        std::memset(Magic, 0, sizeof Magic);
        MemberCount = 0;
        return Fail(LibraryError::NotOpen, 0);
    }
    // The zero fill gives the copies below defined bytes even when nothing could be read.
    unsigned char header[LibraryHeaderSize] = {};
    size_t got = 0;
    // Drops buffered bytes first: a seek inside the buffer would read them again.
    if (std::fflush(Stream) == 0 && SeekTo(Stream, StartOffset)) {
        got = std::fread(header, 1, sizeof header, Stream);
    }
    std::memcpy(Magic, header, 8);
    // Low byte first: 2C 01 gives 0x2C + 0x100 = 300.
    MemberCount = uint16_t(header[8] | header[9] << 8);
    // A header cut after 9 bytes would otherwise leave a complete magic beside half a count, so
    // both are cleared together.
    if (got != sizeof header) {
        std::memset(Magic, 0, sizeof Magic);
        MemberCount = 0;
        return Fail(std::ferror(Stream) ? LibraryError::ReadFailed : LibraryError::ShortHeader,
                    std::ferror(Stream) ? errno : 0);
    }
    return true;
}

bool FileLibrary::Open(const char* fileName, bool create, uint32_t startOffset) {
    Close();
    LastError = LibraryError::None;
    LastErrno = 0;
    // Has to be set before ReadHeader, which seeks to it.
    StartOffset = startOffset;
    if (!create) {
        Stream = std::fopen(fileName, "rb+");
        if (Stream == nullptr) {
            return Fail(LibraryError::OpenFailed, errno);
        }
        return ReadHeader();
    }
    std::memcpy(Magic, LibraryMagic, sizeof Magic);
    MemberCount = 0;
    // "wb+" would wipe whatever lies in front of a library placed at an offset, so in that case
    // the file must already exist and is opened in place.
    Stream = std::fopen(fileName, startOffset == 0 ? "wb+" : "rb+");
    if (Stream == nullptr) {
        return Fail(LibraryError::OpenFailed, errno);
    }
    unsigned char header[LibraryHeaderSize];
    EncodeHeader(Magic, MemberCount, header);
    // The flush puts the header into the file itself, and a full disk shows up here rather than at
    // a later call.
    if (!SeekTo(Stream, StartOffset) ||
        std::fwrite(header, 1, sizeof header, Stream) != sizeof header ||
        std::fflush(Stream) != 0) {
        return Fail(LibraryError::WriteFailed, errno);
    }
    return true;
}

bool FileLibrary::OpenReadOnly(const char* fileName, uint32_t startOffset) {
    Close();
    LastError = LibraryError::None;
    LastErrno = 0;
    StartOffset = startOffset;
    Stream = std::fopen(fileName, "rb");
    if (Stream == nullptr) {
        return Fail(LibraryError::OpenFailed, errno);
    }
    return ReadHeader();
}

bool FileLibrary::OpenStream(std::FILE* stream, uint32_t startOffset) {
    Close();
    LastError = LibraryError::None;
    LastErrno = 0;
    StartOffset = startOffset;
    // From here on the handle owns the stream, even when reading the header fails and false is
    // returned; the caller must not close it as well.
    Stream = stream;
    if (Stream == nullptr) {
        return Fail(LibraryError::NotOpen, 0);
    }
    return ReadHeader();
}

// ---------------------------------------------------------------------------
// Walking and lookup

void FileLibrary::BeginWalk(LibraryWalk* walk) {
    *walk = LibraryWalk{};
    // Added in 64 bits, so a start offset close to 4 GiB does not wrap round.
    walk->next = uint64_t(StartOffset) + LibraryHeaderSize;
    if (Stream == nullptr) {
        // The walk is over before it starts: NextMember tests `end` before it touches Stream, so
        // it never seeks on a null one.
        walk->end = WalkEnd::ReadError;
        return;
    }
    // An earlier read's error is not this walk's: a file unreadable in one
    // place still serves its other members.
    std::clearerr(Stream);
    const int64_t length = FileLength(Stream);
    if (length < 0) {
        walk->end = WalkEnd::ReadError;
        return;
    }
    // Measured once per walk. NextMember limits positions and available bytes to this length, even
    // if the file grows meanwhile.
    walk->fileSize = uint64_t(length);
    if (walk->next > walk->fileSize) {
        walk->next = walk->fileSize; // a file cut inside its header
    }
}

bool FileLibrary::NextMember(LibraryWalk* walk, LibraryMember* member) {
    // An ended walk stays ended, and further calls leave the stream where it is.
    if (walk->end != WalkEnd::Running) {
        return false;
    }
    // Positioning first leaves the stream where the walk ended, as lookups promise.
    if (!SeekTo(Stream, walk->next)) {
        walk->end = WalkEnd::ReadError;
        return false;
    }
    if (walk->index >= MemberCount) {
        walk->end = WalkEnd::Counted;
        return false;
    }
    unsigned char bytes[LibraryEntrySize];
    if (std::fread(bytes, 1, sizeof bytes, Stream) != sizeof bytes) {
        // Fewer than 21 bytes are left, or the read failed. The error flag can tell the two apart
        // because BeginWalk cleared it.
        walk->end = std::ferror(Stream) ? WalkEnd::ReadError : WalkEnd::EndOfFile;
        return false;
    }
    DecodeEntry(bytes, &member->entry);
    member->index = walk->index;
    member->entryPosition = walk->next;
    member->dataPosition = walk->next + LibraryEntrySize;
    const uint64_t dataEnd = member->dataPosition + member->entry.Size;
    // With a file of 100 bytes, data at 80 and Size 50, 20 bytes are available. Data starting at
    // the very end gets 0, and the comparison keeps the unsigned subtraction from going below
    // zero.
    member->available = dataEnd <= walk->fileSize ? member->entry.Size
                        : member->dataPosition < walk->fileSize
                            ? walk->fileSize - member->dataPosition
                            : 0;
    // Follows the stored DataOffset, not the place where the entry was read. With S = 0, a first
    // entry at 10 and Size 5, DataOffset is 31 and the next entry is at 36. The 64-bit sum of
    // three 32-bit values cannot overflow.
    uint64_t next = uint64_t(StartOffset) + member->entry.DataOffset + member->entry.Size;
    if (next > walk->fileSize) {
        next = walk->fileSize;
    }
    member->nextPosition = next;
    walk->index += 1;
    walk->next = next;
    if (next <= member->entryPosition) {
        // Going on would read this entry again (or an earlier one): a loop. The
        // walk ends at the end of the file, where reads yield nothing.
        walk->next = walk->fileSize;
        walk->end = WalkEnd::NoProgress;
    }
    // The entry that stopped the walk is itself still handed out; only the following call returns
    // false.
    return true;
}

// Searches in file order, so the first of several equal names wins. NextMember has read exactly
// the entry, which leaves Stream at the data of the match. Without a match, `member` may hold the
// last entry walked.
bool FileLibrary::FindMember(const char* name, LibraryMember* member) {
    if (Stream == nullptr) {
        return Fail(LibraryError::NotOpen, 0);
    }
    // A name that is too long is not turned away early: even then the walk has to run, because a
    // miss promises a certain stream position.
    const size_t nameLength = std::strlen(name);
    LibraryWalk walk;
    BeginWalk(&walk);
    while (NextMember(&walk, member)) {
        if (NameMatches(member->entry, name, nameLength)) {
            return true;
        }
    }
    if (walk.end == WalkEnd::NoProgress) {
        // This kind of ending came after the entry was read, with Stream at its data, so the move
        // to the end of the file is made here.
        SeekTo(Stream, walk.next);
    }
    return Fail(walk.end == WalkEnd::ReadError ? LibraryError::ReadFailed : LibraryError::NotFound,
                walk.end == WalkEnd::ReadError ? errno : 0);
}

bool FileLibrary::SeekFile(const char* name) {
    // The record is dropped; what remains for the caller is the return value and the position of
    // Stream.
    LibraryMember member;
    return FindMember(name, &member);
}

// ---------------------------------------------------------------------------
// Appending

namespace {

// Closes a std::FILE when the scope ends.
struct ClosingFile {
    std::FILE* file;
    ~ClosingFile() {
        // A failed fopen leaves null here, which fclose must not be given.
        if (file != nullptr) {
            std::fclose(file);
        }
    }
};

} // namespace

// All the refusals come before the first write, so they leave the library untouched. After that, a
// failure falls through to the truncation at the end instead of returning at once.
bool FileLibrary::AddFile(const char* path) {
    if (Stream == nullptr) {
        return Fail(LibraryError::NotOpen, 0);
    }
    ClosingFile source{std::fopen(path, "rb")};
    if (source.file == nullptr) {
        return Fail(LibraryError::SourceOpenFailed, errno);
    }
    // The length is needed up front because the entry, which holds Size, is written ahead of the
    // data.
    const int64_t sourceLength = FileLength(source.file);
    if (sourceLength < 0) {
        return Fail(LibraryError::ReadFailed, errno);
    }
    if (uint64_t(sourceLength) > UINT32_MAX) {
        return Fail(LibraryError::SourceTooLarge, 0);
    }
    // The count has 16 bits on disk; one more member would wrap it to 0.
    if (MemberCount == UINT16_MAX) {
        return Fail(LibraryError::LibraryFull, 0);
    }
    // Empties the read buffer too, so no stale bytes are read after the writes below.
    const int64_t libraryLength = FileLength(Stream);
    if (libraryLength < 0) {
        return Fail(LibraryError::ReadFailed, errno);
    }
    const uint64_t oldLength = uint64_t(libraryLength);
    // Also guards the subtraction below: with at least S + 10 bytes present, the data offset is 31
    // or more and cannot underflow.
    if (oldLength < uint64_t(StartOffset) + LibraryHeaderSize) {
        return Fail(LibraryError::NoHeader, 0);
    }
    // The entry goes at the old end and its data 21 bytes later. A library without members at S =
    // 1000 ends at 1010, which gives 1010 + 21 - 1000 = 31.
    const uint64_t dataOffset = oldLength + LibraryEntrySize - StartOffset;
    // Tests the end of the data, not just its start, so the offset fits its 32-bit field and so
    // does the place where the next entry would go.
    if (dataOffset + uint64_t(sourceLength) > UINT32_MAX) {
        return Fail(LibraryError::LibraryFull, 0);
    }

    LibraryEntry entry;
    MakeEntryName(path, &entry);
    entry.Size = uint32_t(sourceLength);
    entry.DataOffset = uint32_t(dataOffset);
    unsigned char bytes[LibraryEntrySize];
    EncodeEntry(entry, bytes);

    const int fd = fileno(Stream);
    LibraryError error = LibraryError::None;
    // Keeps errno from the moment of the failure, because the ftruncate below may overwrite it.
    int systemError = 0;
    uint64_t position = oldLength;
    if (!WriteAt(fd, bytes, sizeof bytes, position)) {
        error = LibraryError::WriteFailed;
        systemError = errno;
    }
    position += sizeof bytes;
    // Exactly Size bytes: a source that grows meanwhile must not spill into the next member.
    uint64_t left = entry.Size;
    unsigned char block[LibraryCopyBlock];
    while (error == LibraryError::None && left > 0) {
        // A source of 2500 bytes is read as 1024, 1024 and 452.
        const size_t want = left < sizeof block ? size_t(left) : sizeof block;
        const size_t got = std::fread(block, 1, want, source.file);
        // A short read is not a failure: what came is written and the loop asks again. Only a read
        // of nothing stops the copy.
        if (got == 0) {
            error = std::ferror(source.file) ? LibraryError::ReadFailed : LibraryError::SourceShort;
            systemError = std::ferror(source.file) ? errno : 0;
            break;
        }
        if (!WriteAt(fd, block, got, position)) {
            error = LibraryError::WriteFailed;
            systemError = errno;
            break;
        }
        position += got;
        left -= got;
    }
    if (error == LibraryError::None) {
        unsigned char header[LibraryHeaderSize];
        // The magic goes back as it was read, with the count raised by one. Until this write
        // succeeds, readers see the old count and do not reach the new member.
        EncodeHeader(Magic, uint16_t(MemberCount + 1), header);
        if (WriteAt(fd, header, sizeof header, StartOffset)) {
            // Raised only after the header on disk, so the handle never counts a member that the
            // file does not.
            MemberCount += 1;
            return true;
        }
        error = LibraryError::WriteFailed;
        systemError = errno;
    }
    // Cut the half-written member off again, so the next member is appended where
    // walks expect it.
    if (ftruncate(fd, off_t(oldLength)) != 0) {
        // The header still counts only the old members; the tail is ignored by walks.
    }
    return Fail(error, systemError);
}

// ---------------------------------------------------------------------------
// Extracting

bool FileLibrary::ExtractFile(const char* name) {
    LibraryMember member;
    // Returning before the output is opened keeps a missing member from emptying a disk file of
    // the same name.
    if (!FindMember(name, &member)) {
        return false;
    }
    return ExtractMember(member, name);
}

bool FileLibrary::ExtractMember(const LibraryMember& member, const char* outputPath) {
    if (Stream == nullptr) {
        return Fail(LibraryError::NotOpen, 0);
    }
    std::FILE* output = std::fopen(outputPath, "wb");
    if (output == nullptr) {
        return Fail(LibraryError::OutputOpenFailed, errno);
    }
    bool copied = CopyMember(member, output);
    // fclose runs whether or not the copy worked, and can itself report a late write error.
    // Testing `copied` after it keeps the first failure's reason from being replaced.
    if (std::fclose(output) != 0 && copied) {
        copied = Fail(LibraryError::WriteFailed, errno);
    }
    // LastError is current here, since `copied` is false only after Fail has just set it.
    if (!copied && LastError != LibraryError::Truncated) {
        std::remove(outputPath); // a half-written copy would pass for the member
    }
    return copied;
}

bool FileLibrary::CopyMember(const LibraryMember& member, std::FILE* output) {
    if (Stream == nullptr) {
        return Fail(LibraryError::NotOpen, 0);
    }
    // The record carries an absolute position, so it can be used even after other calls have moved
    // Stream.
    if (!SeekTo(Stream, member.dataPosition)) {
        return Fail(LibraryError::ReadFailed, errno);
    }
    // Counts down from Size rather than `available`, so a cut member is noticed. With Size 3000
    // and 1200 bytes present, 1024 and 176 are written, then the empty read reports Truncated.
    uint64_t left = member.entry.Size;
    unsigned char block[LibraryCopyBlock];
    while (left > 0) {
        const size_t got = std::fread(block, 1, sizeof block, Stream);
        if (got == 0) {
            if (std::ferror(Stream)) {
                return Fail(LibraryError::ReadFailed, errno);
            }
            // Pushes out the part that was copied; the result is not tested, because the call
            // reports Truncated either way.
            std::fflush(output);
            return Fail(LibraryError::Truncated, 0);
        }
        // The last block may reach into the next member. For a Size of 2500 the third read can
        // bring 1024 bytes, of which 452 are written.
        const size_t put = got < left ? got : size_t(left);
        if (std::fwrite(block, 1, put, output) != put) {
            return Fail(LibraryError::WriteFailed, errno);
        }
        left -= put;
    }
    // Small writes may sit in the buffer, so a full disk may show only at this flush.
    if (std::fflush(output) != 0) {
        return Fail(LibraryError::WriteFailed, errno);
    }
    return true;
}
