// The picture hash, the trace and WAV writers.
#include "tools/capture/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <xxhash.h>

namespace capture {

uint64_t PictureHash(const void* bytes, size_t size) {
    return XXH3_64bits(bytes, size);
}

File OpenForWriting(const std::string& path) {
    File file(std::fopen(path.c_str(), "wb"));
    if (!file) {
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", path.c_str(),
                     std::strerror(errno));
    }
    return file;
}

TraceWriter::TraceWriter(File file) : file_(std::move(file)) {
    std::fputs("pass,ms,position,row,drawn,xxh3\n", file_.get());
}

void TraceWriter::Line(uint32_t pass, uint32_t ms, uint32_t position, uint32_t row, int drawn,
                       uint64_t hash) {
    if (drawn) {
        std::fprintf(file_.get(),
                     "%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",1,%016" PRIx64 "\n", pass, ms,
                     position, row, hash);
    } else {
        std::fprintf(file_.get(), "%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%d,\n", pass, ms,
                     position, row, drawn);
    }
}

bool TraceWriter::Close() {
    if (!file_) {
        return false;
    }
    const bool ok = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
    return std::fclose(file_.release()) == 0 && ok;
}

namespace {

void Put16(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

} // namespace

WavWriter::WavWriter(File file, uint32_t sampleRate)
    : file_(std::move(file)), sampleRate_(sampleRate) {
    WriteHeader();
}

WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Close() {
    if (!file_) {
        return false;
    }
    std::fflush(file_.get());
    std::rewind(file_.get());
    WriteHeader();
    const bool ok = std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0;
    return std::fclose(file_.release()) == 0 && ok;
}

void WavWriter::WriteHeader() {
    // Sizes saturate at the format's 4 GiB limit; a show is far below it.
    const uint64_t data = frames_ * 4;
    const uint32_t dataSize = data > 0xFFFFFFF0u ? 0xFFFFFFF0u : uint32_t(data);
    unsigned char h[44] = {};
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // PCM
    Put16(h + 22, 2); // stereo
    Put32(h + 24, sampleRate_);
    Put32(h + 28, sampleRate_ * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataSize);
    std::fwrite(h, 1, sizeof h, file_.get());
}

void WavWriter::Append(const int16_t* samples, size_t frames) {
    // WAV is little-endian; write byte by byte so the host's order does not matter.
    unsigned char buffer[4096];
    size_t done = 0;
    while (done < frames) {
        const size_t n = std::min(frames - done, sizeof buffer / 4);
        for (size_t i = 0; i < n * 2; ++i) {
            Put16(buffer + 2 * i, uint16_t(samples[done * 2 + i]));
        }
        std::fwrite(buffer, 4, n, file_.get());
        done += n;
    }
    frames_ += frames;
}

} // namespace capture
