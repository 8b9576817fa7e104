// FileLibrary: one packed data file of named members. Format, all numbers
// unsigned little-endian, offsets counted from StartOffset (S):
//   header (10 bytes at S): magic "trvSFLb" 0x1A, MemberCount (2 bytes)
//   then MemberCount members, each a 21-byte entry directly followed by its
//   data: Name (13 bytes, NUL-padded, 13th byte NUL), Size (4), DataOffset (4:
//   the entry's own offset from S plus 21).
// Used by one thread at a time; the handle keeps no file position of its own.
#pragma once

#include <cstdint>
#include <cstdio>

inline constexpr char LibraryMagic[8] = {'t', 'r', 'v', 'S', 'F', 'L', 'b', 0x1A};
inline constexpr int LibraryHeaderSize = 10;
inline constexpr int LibraryEntrySize = 21;
inline constexpr int LibraryNameSize = 13; // 12 characters and a NUL

class FileLibrary {
public:
    // Opens (create false: "rb+", the header read, not validated) or creates
    // (create true: "wb+" when startOffset is 0, else "rb+" on the existing
    // file; the header written at startOffset) a library. On failure Stream
    // is null; the caller tests it.
    FileLibrary(const char* fileName, bool create, uint32_t startOffset);
    ~FileLibrary(); // Close
    FileLibrary(const FileLibrary&) = delete;
    FileLibrary& operator=(const FileLibrary&) = delete;

    // What the constructor does; returns false when the file did not open or
    // the header could not be read or written.
    bool Open(const char* fileName, bool create, uint32_t startOffset);

    // Closes Stream if there is one.
    void Close();

    // Leaves Stream at the first data byte of the first member named exactly
    // `name` (case-sensitive). Without a match Stream stands where the walk
    // ended: after the last member read, or at S + 10 when there are none.
    void SeekFile(const char* name);

    // Appends the disk file `path` as a member named by the first 12
    // characters of `path` as given. Returns false, with the library as
    // consistent as before, when the source cannot be read or the write fails.
    bool AddFile(const char* path);

    // Writes the first member named `name` to the disk file of that name.
    // Returns false when there is no such member or the output fails.
    bool ExtractFile(const char* name);

    char Magic[8] = {};
    uint16_t MemberCount = 0;
    uint32_t StartOffset = 0;
    std::FILE* Stream = nullptr;
};

// Flushes `stream` and returns the length in bytes of its file; the stream's
// position is unchanged.
uint32_t FileSizeOf(std::FILE* stream);
