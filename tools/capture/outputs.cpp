// The picture hash, the trace and WAV writers.
#include "tools/capture/outputs.h"

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <xxhash.h>

#include "tools/capture/cleanup.h"

namespace capture {

uint64_t PictureHash(const void* bytes, size_t size) {
    return XXH3_64bits(bytes, size);
}

// Each check fills reason only on failure, and every later step runs only while it is still empty,
// so the first problem found is the one printed.
File OpenForWriting(const std::string& path, const std::string& shown) {
    // Listed before the open creates the file, so a signal in between finds it listed; the failure
    // path below takes it off again.
    cleanup::AddFile(path);
    // Non-blocking, so that a pipe without a reader fails here instead of waiting for one.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
    std::string reason;
    struct stat status {};
    if (fd < 0) {
        // ENXIO is what a non-blocking, write-only open of a pipe without a reader reports, so it
        // gets plainer words than strerror has.
        reason = errno == ENXIO ? "no program reads this pipe" : std::strerror(errno);
    } else if (fstat(fd, &status) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) {
        reason = "not a file, a pipe or a character device";
    } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
        reason = std::strerror(errno);
    }
    // From here the stream owns the descriptor, which is why the close below runs only when no
    // stream was made.
    File file(reason.empty() ? fdopen(fd, "wb") : nullptr);
    if (reason.empty() && !file) {
        reason = std::strerror(errno);
    }
    if (!file) {
        if (fd >= 0) {
            close(fd);
        }
        cleanup::Forget(path);
        std::fprintf(stderr, "sandglass-capture: cannot write '%s': %s\n", shown.c_str(),
                     reason.c_str());
    }
    return file;
}

// Once a call has failed error_ is non-zero, even if errno was left at 0 (EIO then), so Ok()
// cannot miss a failure. Later failures leave the first errno in place.
bool CheckedFile::Check(bool ok) {
    if (!ok && error_ == 0) {
        error_ = errno != 0 ? errno : EIO;
    }
    return ok;
}

bool CheckedFile::Write(const void* bytes, size_t size) {
    if (!Ok()) {
        return false;
    }
    // Cleared first, so that a stale errno from an unrelated call is not kept as this write's
    // reason.
    errno = 0;
    return Check(std::fwrite(bytes, 1, size, file_.get()) == size);
}

bool CheckedFile::Flush() {
    if (!Ok()) {
        return false;
    }
    errno = 0;
    return Check(std::fflush(file_.get()) == 0 && std::ferror(file_.get()) == 0);
}

bool CheckedFile::Seekable() {
    // Only asks: a failure here is not passed to Check, so a pipe can still be written afterwards.
    return std::ftell(file_.get()) >= 0 && std::fseek(file_.get(), 0, SEEK_CUR) == 0;
}

bool CheckedFile::WriteAt(long offset, const void* bytes, size_t size) {
    if (!Flush()) {
        return false;
    }
    errno = 0;
    // The flush afterwards brings a failed write of these bytes to light here. The position stays
    // behind them, not at the old end.
    return Check(std::fseek(file_.get(), offset, SEEK_SET) == 0) && Write(bytes, size) && Flush();
}

bool CheckedFile::Close() {
    if (!file_) {
        return false;
    }
    // A failed flush is kept by Check, and the file is still closed. release() hands the stream to
    // fclose, so the deleter cannot close it a second time and a second Close returns false.
    Flush();
    errno = 0;
    Check(std::fclose(file_.release()) == 0);
    return Ok();
}

TraceWriter::TraceWriter(File file) : file_(std::move(file)) {
    static const char head[] = "pass,ms,position,row,drawn,xxh3\n";
    // The size leaves out the string's terminating zero byte.
    file_.Write(head, sizeof head - 1);
}

void TraceWriter::Line(uint32_t pass, uint32_t ms, uint32_t position, uint32_t row, int drawn,
                       uint64_t hash) {
    char line[96];
    // The longest line has four 10-digit numbers with their commas (44), "1," (2), 16 hash digits
    // and the newline: 63 characters, so 96 bytes hold it and n is the length really written.
    const int n =
        drawn ? std::snprintf(line, sizeof line,
                              "%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",1,%016" PRIx64 "\n",
                              pass, ms, position, row, hash)
              : std::snprintf(line, sizeof line,
                              "%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%" PRIu32 ",%d,\n", pass, ms,
                              position, row, drawn);
    file_.Write(line, size_t(n));
}

bool TraceWriter::Close() {
    return file_.Close();
}

namespace {

// Low byte first: 0x1234 is stored as 34 12.
void Put16(unsigned char* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(unsigned char* p, uint32_t v) {
    Put16(p, v & 0xFFFF);
    Put16(p + 2, v >> 16);
}

constexpr size_t WavHeaderBytes = 44;
constexpr uint64_t StreamedFrames = ~0ull; // sizes unknown: the largest

} // namespace

WavWriter::WavWriter(File file, uint32_t sampleRate)
    : file_(std::move(file)), sampleRate_(sampleRate), seekable_(file_.Seekable()) {
    unsigned char h[WavHeaderBytes];
    // The header takes its 44 bytes now, so samples follow at their final place; with a seekable
    // file Close overwrites it once frames_ is known.
    Header(h, seekable_ ? 0 : StreamedFrames);
    file_.Write(h, sizeof h);
}

// The result is lost here, so a caller who needs to know of a failure calls Close first; this
// second call then does nothing.
WavWriter::~WavWriter() {
    Close();
}

bool WavWriter::Close() {
    if (!file_.Open()) {
        return false;
    }
    if (seekable_ && file_.Ok()) {
        unsigned char h[WavHeaderBytes];
        Header(h, frames_);
        file_.WriteAt(0, h, sizeof h);
    }
    return file_.Close();
}

void WavWriter::Header(unsigned char* h, uint64_t frames) const {
    // Sizes saturate at the format's 4 GiB limit; a show is far below it.
    const uint64_t data = frames > 0x3FFFFFFFu ? 0xFFFFFFFFull : frames * 4;
    // Leaves room for the 36 header bytes added to the RIFF size below, which would otherwise wrap
    // past 32 bits. 48000 frames give 192000 data bytes and a RIFF size of 192036.
    const uint32_t dataSize = data > 0xFFFFFFFF - 36 ? 0xFFFFFFFF - 36 : uint32_t(data);
    std::memset(h, 0, WavHeaderBytes);
    std::memcpy(h, "RIFF", 4);
    Put32(h + 4, 36 + dataSize);
    std::memcpy(h + 8, "WAVEfmt ", 8);
    Put32(h + 16, 16);
    Put16(h + 20, 1); // PCM
    Put16(h + 22, 2); // stereo
    Put32(h + 24, sampleRate_);
    // Bytes per second: a frame is two samples of two bytes.
    Put32(h + 28, sampleRate_ * 4);
    Put16(h + 32, 4);
    Put16(h + 34, 16);
    std::memcpy(h + 36, "data", 4);
    Put32(h + 40, dataSize);
}

void WavWriter::Append(const int16_t* samples, size_t frames) {
    // WAV is little-endian; write byte by byte so the host's order does not matter.
    unsigned char buffer[4096];
    size_t done = 0;
    while (done < frames && file_.Ok()) {
        // At most 1024 frames a round; 2500 frames go out as 1024, 1024 and 452.
        const size_t n = std::min(frames - done, sizeof buffer / 4);
        for (size_t i = 0; i < n * 2; ++i) {
            Put16(buffer + 2 * i, uint16_t(samples[done * 2 + i]));
        }
        file_.Write(buffer, n * 4);
        done += n;
    }
    // Counted even if a write failed; Close then skips the header, so the count is not used.
    frames_ += frames;
}

} // namespace capture
