// The capture program's output files: the per-pass trace and the WAV file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace capture {

// FNV-1a, 64 bits (offset basis 0xcbf29ce484222325, prime 0x100000001b3).
uint64_t Fnv1a64(const void* bytes, size_t size);
// How many pictures Fnv1a64Batch takes at once on this processor: 16 with
// AVX-512 (F, DQ, BW), else 4.
size_t Fnv1a64BatchWidth();
// The FNV-1a hashes of `count` (at most Fnv1a64BatchWidth()) pictures of
// `size` bytes each, in one interleaved loop: the same values as Fnv1a64,
// about four times the speed with four, seven times with sixteen. Any thread.
void Fnv1a64Batch(const void* const* pictures, size_t count, size_t size, uint64_t* hashes);

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Opens `path` for writing; on failure prints "sandglass-capture: cannot
// write 'PATH': REASON" and returns null.
File OpenForWriting(const std::string& path);

// One line per frame-service call: pass,ms,position,row,drawn,hash.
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
