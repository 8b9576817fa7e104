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

// Opens `path` for writing; on failure prints "sandglass-capture: cannot
// write 'PATH': REASON" and returns null.
File OpenForWriting(const std::string& path);

// One line per frame-service call: pass,ms,position,row,drawn,xxh3.
class TraceWriter {
public:
    explicit TraceWriter(File file);
    // `hash` is written only when `drawn` is 1.
    void Line(uint32_t pass, uint32_t ms, uint32_t position, uint32_t row, int drawn,
              uint64_t hash);
    // Flushes and closes the file; true when every line reached it.
    bool Close();

private:
    File file_;
};

// 16-bit stereo PCM at a fixed rate; the header's sizes are set on destruction.
class WavWriter {
public:
    WavWriter(File file, uint32_t sampleRate);
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    // Appends `frames` stereo frames (2 x frames samples, left first).
    void Append(const int16_t* samples, size_t frames);
    uint64_t Frames() const { return frames_; }
    // Sets the header's sizes and closes the file; true when all was written.
    // The destructor closes an open file the same way.
    bool Close();

private:
    void WriteHeader();
    File file_;
    uint32_t sampleRate_;
    uint64_t frames_ = 0;
};

} // namespace capture
