// The capture program's output files: the per-pass trace and the WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace capture {

// The trace's picture hash: XXH3 64 (libxxhash, seed 0) of `size` bytes. Any thread.
uint64_t PictureHash(const void* bytes, size_t size);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for writing, listed for removal on a signal: a regular file
// (created or emptied), a pipe that a program reads, or a character device
// such as /dev/null. Anything else, and a pipe that nobody reads, is refused
// at once rather than waited on. On failure prints "sandglass-capture:
// cannot write 'SHOWN': REASON" (`shown`: the name the user gave) and
// returns null.
File OpenForWriting(const std::string& path, const std::string& shown);

// Keeps the first failure of a file's writes: every write and flush is
// checked, and none is tried after one has failed.
class CheckedFile {
public:
    explicit CheckedFile(File file) : file_(std::move(file)) {}
    bool Ok() const { return error_ == 0; }
    bool Open() const { return file_ != nullptr; }
    // The first failure's errno, 0 while none.
    int Error() const { return error_; }
    bool Write(const void* bytes, size_t size);
    bool Flush();
    // Flushes, then writes `bytes` at `offset` from the start; false (EPIPE
    // or ESPIPE kept) when the file cannot seek.
    bool WriteAt(long offset, const void* bytes, size_t size);
    bool Seekable();
    // Flushes and closes; true when every byte reached the file.
    bool Close();

private:
    bool Check(bool ok);
    File file_;
    int error_ = 0;
};

// One line per frame-service call: pass,ms,position,row,drawn,xxh3.
class TraceWriter {
public:
    explicit TraceWriter(File file);
    // `hash` is written only when `drawn` is 1.
    void Line(uint32_t pass, uint32_t ms, uint32_t position, uint32_t row, int drawn,
              uint64_t hash);
    // Flushes and closes the file; true when every line reached it.
    bool Close();
    // Why the first write failed (an errno), 0 while none did.
    int Error() const { return file_.Error(); }

private:
    CheckedFile file_;
};

// 16-bit stereo PCM at a fixed rate. The header's sizes are written last, at
// Close; a file that cannot seek (a pipe) gets the largest sizes up front,
// as streamed WAV does.
class WavWriter {
public:
    WavWriter(File file, uint32_t sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    // Appends `frames` stereo frames (2 x frames samples, left first).
    void Append(const int16_t* samples, size_t frames);
    uint64_t Frames() const { return frames_; }
    // Writes the header's sizes and closes the file; true when every byte,
    // the sizes last, reached it. The destructor closes an open file the same way.
    bool Close();
    int Error() const { return file_.Error(); }

private:
    void Header(unsigned char* h, uint64_t frames) const;
    CheckedFile file_;
    uint32_t sampleRate_;
    bool seekable_;
    uint64_t frames_ = 0;
};

} // namespace capture
