// FileLibrary: one packed data file of named members. Format, all numbers
// unsigned little-endian, offsets counted from StartOffset (S):
//   header (10 bytes at S): magic "trvSFLb" 0x1A, MemberCount (2 bytes)
//   then MemberCount members, each a 21-byte entry directly followed by its
//   data: Name (13 bytes, NUL-padded, 13th byte NUL), Size (4), DataOffset (4:
//   the entry's own offset from S plus 21).
// Used by one thread at a time; the handle keeps no file position of its own.
//
// Damaged files are read safely: every walk ends at the end of the file, even
// when MemberCount claims more members, and a member whose Size runs past the
// end is treated as ending there.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr char LibraryMagic[8] = {'t', 'r', 'v', 'S', 'F', 'L', 'b', 0x1A};
inline constexpr int LibraryHeaderSize = 10;
inline constexpr int LibraryEntrySize = 21;
inline constexpr int LibraryNameSize = 13; // 12 characters and a NUL
inline constexpr int LibraryNameLength = LibraryNameSize - 1;
inline constexpr int LibraryCopyBlock = 1024;

// One member record as stored. Name holds the 13 stored bytes unchanged, so
// a damaged entry may lack its NUL.
struct LibraryEntry {
    char Name[LibraryNameSize];
    uint32_t Size;
    uint32_t DataOffset;
};

// Decodes and encodes the 21 on-disk bytes of an entry, whatever the host's
// byte order.
void DecodeEntry(const unsigned char bytes[LibraryEntrySize], LibraryEntry* entry);
void EncodeEntry(const LibraryEntry& entry, unsigned char bytes[LibraryEntrySize]);

// Encodes the 10 header bytes: the magic, then `count` little-endian.
void EncodeHeader(const char magic[8], uint16_t count, unsigned char bytes[LibraryHeaderSize]);

// Fills `entry` for a new member named by the first 12 characters of `path`
// (NUL-filled); returns true when the path was longer and so was cut.
bool MakeEntryName(const char* path, LibraryEntry* entry);

// Why a walk ended.
enum class WalkEnd {
    Running,    // not ended yet
    Counted,    // MemberCount entries were read
    EndOfFile,  // the file ended before the next entry was complete
    NoProgress, // a damaged entry would lead the walk back or in place
    ReadError,
};

// A walk over the members in file order: set up by FileLibrary::BeginWalk,
// advanced by FileLibrary::NextMember. Positions are absolute file offsets.
struct LibraryWalk {
    uint64_t next = 0;     // where the next entry is read
    uint64_t fileSize = 0; // length of the file when the walk began
    uint32_t index = 0;    // entries read so far
    WalkEnd end = WalkEnd::Running;
};

// One member found by a walk.
struct LibraryMember {
    LibraryEntry entry;
    uint32_t index;         // 0 for the first member
    uint64_t entryPosition; // absolute offset of the entry
    uint64_t dataPosition;  // absolute offset of the data: entryPosition + 21
    uint64_t available;     // data bytes present before the end of the file, <= Size
    uint64_t nextPosition;  // where the walk goes on: S + DataOffset + Size, at most the file end
};

// What the last failing operation of a handle ran into.
enum class LibraryError {
    None,
    OpenFailed,       // the library file did not open (errno in LastErrno)
    ShortHeader,      // the file ends before the 10 header bytes
    NotOpen,          // the handle has no Stream
    SourceOpenFailed, // AddFile: the disk file did not open
    SourceTooLarge,   // AddFile: the disk file holds more than 4 GiB - 1 bytes
    SourceShort,      // AddFile: the disk file ended before its length
    LibraryFull,      // AddFile: 65535 members, or offsets past 4 GiB - 1
    NoHeader,         // AddFile: the file is shorter than S + 10
    NotFound,         // ExtractFile: no member of that name
    OutputOpenFailed, // ExtractFile: the output file could not be created
    Truncated,        // ExtractFile: the member runs past the end of the library
    ReadFailed,
    WriteFailed,
};

// A short lowercase text for `error`, e.g. "no member of that name".
const char* LibraryErrorText(LibraryError error);

class FileLibrary {
public:
    // Opens (create false: "rb+", the header read, not validated) or creates
    // (create true: "wb+" when startOffset is 0, else "rb+" on the existing
    // file; the header written at startOffset) a library. On failure Stream
    // is null; the caller tests it.
    FileLibrary(const char* fileName, bool create, uint32_t startOffset);
    FileLibrary() = default; // no file yet: call Open or OpenReadOnly
    ~FileLibrary();          // Close
    FileLibrary(const FileLibrary&) = delete;
    FileLibrary& operator=(const FileLibrary&) = delete;

    // What the constructor does; closes an open Stream first. Returns false
    // when the file did not open (Stream null) or the header could not be
    // read or written in full (Stream stays open; a short header reads as
    // zeros).
    bool Open(const char* fileName, bool create, uint32_t startOffset);

    // Opens an existing library with "rb", for readers of write-protected
    // files. AddFile then fails with WriteFailed.
    bool OpenReadOnly(const char* fileName, uint32_t startOffset);

    // Takes `stream` (open to read, or to read and write) as Stream, closing
    // an open one first, and reads the header as Open does; the handle
    // closes it. For callers that check the file before it is read.
    bool OpenStream(std::FILE* stream, uint32_t startOffset);

    // Closes Stream if there is one.
    void Close();

    // Reads the header at StartOffset again into Magic and MemberCount, for
    // a caller that knows another process may have changed it since Open.
    // Returns false, with Magic and MemberCount zero and LastError
    // ShortHeader or ReadFailed, when the 10 bytes cannot be read.
    bool ReadHeader();

    // Leaves Stream at the first data byte of the first member named exactly
    // `name` (case-sensitive; a name of more than 12 characters never
    // matches). Without a match Stream stands where the walk stopped: after
    // the last member walked (S + its DataOffset + Size, never beyond the end
    // of the file), at S + 10 when MemberCount is 0, where the read stopped
    // when the file ends inside an entry, and at the end of the file when the
    // members lead back onto themselves. Returns whether a member was found;
    // the stream position is the result the demo uses.
    bool SeekFile(const char* name);

    // Appends the disk file `path` as a member named by the first 12
    // characters of `path` as given, at the physical end of the file, with
    // DataOffset = old file length + 21 - S. The entry and the data are
    // written first and the header's count last, so a failure (a source that
    // will not open or ends early, a full disk) leaves the file as it was;
    // returns false then, with LastError set.
    bool AddFile(const char* path);

    // Writes the first member named `name` to the disk file of that name
    // ("wb", relative to the current directory), copying Size bytes or up to
    // the end of the library. Returns false when there is no such member
    // (nothing written), the output cannot be written (a partial output is
    // removed), or the member is cut short by the end of the library (what
    // is there is written).
    bool ExtractFile(const char* name);

    // What ExtractFile does once the member is found: copies the member that
    // a walk returned to `outputPath`, with the same results. Leaves Stream
    // after the bytes copied.
    bool ExtractMember(const LibraryMember& member, const char* outputPath);

    // Copies the member that a walk returned into `output` (open for
    // writing, left open and flushed), Size bytes or up to the end of the
    // library. Returns false with LastError WriteFailed, ReadFailed or
    // Truncated (what there is was written). Leaves Stream after the bytes
    // copied.
    bool CopyMember(const LibraryMember& member, std::FILE* output);

    // Walks: BeginWalk positions nothing; each NextMember seeks to the next
    // entry, reads it and leaves Stream at the member's first data byte. At
    // the end it returns false, sets walk->end and leaves Stream where the
    // walk ended.
    void BeginWalk(LibraryWalk* walk);
    bool NextMember(LibraryWalk* walk, LibraryMember* member);

    char Magic[8] = {};
    uint16_t MemberCount = 0;
    uint32_t StartOffset = 0;
    std::FILE* Stream = nullptr;

    LibraryError LastError = LibraryError::None; // set by a failing call
    int LastErrno = 0;                           // the system's reason, 0 when none

private:
    bool Fail(LibraryError error, int systemError);
    bool FindMember(const char* name, LibraryMember* member);
};

// Flushes `stream` and returns the length in bytes of its file, 0 when it
// cannot be told; the stream's position is unchanged.
uint64_t FileSizeOf(std::FILE* stream);
