// The library writer and whole-file replacement.
#include "tools/assets/demo_files.h"

#include "library/file_library.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace assets {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("sandglass-assets: " + what);
}

// A private folder beside the output, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const fs::path& beside) {
        std::string pattern = (beside / ".sandglass-assets.XXXXXX").string();
        if (!mkdtemp(pattern.data())) {
            Fail("cannot make a scratch folder in '" + beside.string() +
                 "': " + std::strerror(errno));
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& Path() const { return path_; }

private:
    fs::path path_;
};

// Works in another folder for its lifetime, then goes back.
class WorkingFolder {
public:
    explicit WorkingFolder(const fs::path& to) : saved_(fs::current_path()) {
        fs::current_path(to);
    }
    ~WorkingFolder() {
        std::error_code ignored;
        fs::current_path(saved_, ignored);
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    fs::path saved_;
};

void WriteBytes(const fs::path& path, const std::vector<uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        Fail("cannot create '" + path.string() + "': " + std::strerror(errno));
    }
    size_t written = bytes.empty() ? 0 : std::fwrite(bytes.data(), 1, bytes.size(), f);
    int err = errno;
    bool closed = std::fclose(f) == 0;
    if (written != bytes.size() || !closed) {
        std::remove(path.c_str());
        Fail("cannot write '" + path.string() + "': " + std::strerror(err ? err : EIO));
    }
}

void Replace(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec) {
        std::remove(from.c_str());
        Fail("cannot replace '" + to.string() + "': " + ec.message());
    }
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

void WriteWholeFile(const fs::path& path, const std::vector<uint8_t>& bytes) {
    fs::path part = path;
    part += ".part";
    WriteBytes(part, bytes);
    Replace(part, path);
}

void WriteLibrary(const fs::path& path, const std::vector<RawMember>& members) {
    const fs::path target = fs::absolute(path);
    fs::path part = target;
    part += ".part";
    {
        ScratchFolder scratch(target.parent_path());
        // AddFile names a member by the path it is given, so the raw files are
        // written into the scratch folder and added by their bare names.
        WorkingFolder inside(scratch.Path());
        FileLibrary library(part.c_str(), true, 0);
        if (!library.Stream) {
            Fail("cannot create '" + part.string() + "': " + std::strerror(library.LastErrno));
        }
        for (const RawMember& m : members) {
            if (m.name.empty() || m.name.size() >= size_t(LibraryNameSize) ||
                m.name.find('/') != std::string::npos) {
                Fail("bad member name '" + m.name + "'");
            }
            WriteBytes(m.name, LittleEndianBytes(m.pixels));
            if (!library.AddFile(m.name.c_str())) {
                std::string why = LibraryErrorText(library.LastError);
                if (library.LastErrno) {
                    why += std::string(": ") + std::strerror(library.LastErrno);
                }
                library.Close();
                std::remove(part.c_str());
                Fail("cannot add " + m.name + " to '" + part.string() + "': " + why);
            }
            std::remove(m.name.c_str());
        }
        // Close() cannot report a failed last write, so the flush is checked here.
        if (std::fflush(library.Stream) != 0 || std::ferror(library.Stream)) {
            int err = errno;
            library.Close();
            std::remove(part.c_str());
            Fail("cannot write '" + part.string() + "': " + std::strerror(err ? err : EIO));
        }
        library.Close();
    }
    Replace(part, target);
}

} // namespace assets
