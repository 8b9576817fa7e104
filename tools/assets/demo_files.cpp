// The library packer and the output files replaced together.
#include "tools/assets/demo_files.h"

#include "library/file_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <system_error>

namespace fs = std::filesystem;

namespace assets {

namespace {

// Builds a library archive in memory and replaces output files on disk in two phases. Packing
// appends a header, then for each member an encoded entry directly followed by its pixel bytes. On
// the disk side, Add writes a complete temporary file beside its target and records the pair in
// pending_, Commit renames the recorded files over their targets, and the destructor deletes what
// is still recorded. Callers therefore Add all their outputs before one Commit.
[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("sandglass-assets: " + what);
}

// Least significant byte first: 0x1234 with bytes = 2 appends 0x34, 0x12. A shift of 32 or more is
// undefined, so bytes must not exceed 4.
void AppendLittle(std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(uint8_t(value >> (8 * i)));
    }
}

// A new file of our own beside `target` (never one that exists, nor a link
// someone left there), open for writing.
int CreateBeside(const fs::path& target, fs::path& created) {
    for (int attempt = 0;; ++attempt) {
        created = target.parent_path() /
                  ("." + target.filename().string() + "." + std::to_string(getpid()) + "." +
                   std::to_string(attempt) + ".part");
        const int fd = ::open(created.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name is worth another try; the hundredth attempt returns whatever it got,
        // with errno still set for the caller.
        if (fd >= 0 || errno != EEXIST || attempt == 99) {
            return fd;
        }
    }
}

// Writes all of `bytes` and closes `fd`; returns 0 or the errno of the failure.
int WriteAndClose(int fd, const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    int error = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that takes nothing counts as EIO, or the loop could spin forever.
        if (n <= 0) {
            error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    if (::close(fd) != 0 && error == 0) {
        error = errno; // a delayed write error (NFS, quotas) shows here
    }
    return error;
}

} // namespace

std::vector<uint8_t> LittleEndianBytes(const std::vector<uint16_t>& pixels) {
    std::vector<uint8_t> bytes(pixels.size() * 2);
    for (size_t i = 0; i < pixels.size(); ++i) {
        bytes[2 * i] = uint8_t(pixels[i] & 0xff);
        bytes[2 * i + 1] = uint8_t(pixels[i] >> 8);
    }
    return bytes;
}

std::vector<uint8_t> PackLibrary(const std::vector<RawMember>& members) {
    std::vector<uint8_t> out(LibraryMagic, LibraryMagic + sizeof LibraryMagic);
    // The member count fills whatever the header has left after the magic.
    AppendLittle(out, uint32_t(members.size()), LibraryHeaderSize - int(sizeof LibraryMagic));
    for (const RawMember& m : members) {
        if (m.name.empty() || m.name.size() > size_t(LibraryNameLength) ||
            m.name.find('/') != std::string::npos) {
            Fail("bad member name '" + m.name + "'");
        }
        LibraryEntry entry;
        MakeEntryName(m.name.c_str(), &entry);
        entry.Size = uint32_t(m.pixels.size() * 2);
        // out.size() is where this entry is about to start, so its data begins one entry further
        // on. This must be computed before the entry is appended.
        entry.DataOffset = uint32_t(out.size() + LibraryEntrySize);
        unsigned char bytes[LibraryEntrySize];
        EncodeEntry(entry, bytes);
        out.insert(out.end(), bytes, bytes + LibraryEntrySize);
        const std::vector<uint8_t> data = LittleEndianBytes(m.pixels);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

OutputFiles::~OutputFiles() {
    for (const Pending& p : pending_) {
        std::error_code ignored;
        fs::remove(p.written, ignored);
    }
}

void OutputFiles::Add(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::path written;
    const int fd = CreateBeside(path, written);
    if (fd < 0) {
        Fail("cannot write '" + path.string() + "': " + std::strerror(errno));
    }
    const int error = WriteAndClose(fd, bytes);
    if (error != 0) {
        std::error_code ignored;
        fs::remove(written, ignored);
        Fail("cannot write '" + path.string() + "': " + std::strerror(error));
    }
    // Recorded only after a full write and close, so Commit cannot move a partial file.
    pending_.push_back({written, path});
}

void OutputFiles::Commit() {
    while (!pending_.empty()) {
        const Pending& p = pending_.front();
        std::error_code ec;
        fs::rename(p.written, p.target, ec);
        if (ec) {
            Fail("cannot replace '" + p.target.string() + "': " + ec.message());
        }
        // An entry leaves the list once its rename has worked. If the second of three fails, the
        // first stays replaced and the destructor deletes the temporaries of the other two.
        pending_.erase(pending_.begin());
    }
}

void WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    OutputFiles files;
    files.Add(path, bytes);
    files.Commit();
}

} // namespace assets
