// Loading a picture by name: SeekFile's walk plus one read, against the same
// read at an offset known in advance (the reference). The library holds 48
// members of 320 x 200 RGB565 pixels, about what the demo's data file holds;
// the last one is loaded, so the walk passes every entry.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "library/file_library.h"

namespace {

constexpr int Members = 48;
constexpr size_t PictureBytes = 320 * 200 * 2;

// Builds the library once, in the system's temporary folder.
class Fixture {
public:
    Fixture() {
        std::string pattern = (std::filesystem::temp_directory_path() / "sgbench.XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            std::abort();
        }
        dir_ = pattern;
        path_ = (dir_ / "lib.dat").string();
        const std::string source = (dir_ / "picture").string();
        std::vector<unsigned char> bytes(PictureBytes);
        for (size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = (unsigned char)(i * 7);
        }
        std::FILE* file = std::fopen(source.c_str(), "wb");
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        FileLibrary library(path_.c_str(), true, 0);
        for (int i = 0; i < Members; ++i) {
            library.AddFile(source.c_str());
        }
        // The last member is the only one under this name.
        std::filesystem::rename(source, dir_ / "last");
        const std::filesystem::path old = std::filesystem::current_path();
        std::filesystem::current_path(dir_);
        library.AddFile("last");
        std::filesystem::current_path(old);
    }
    ~Fixture() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::filesystem::path dir_;
    std::string path_;
};

Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void BM_LoadByName(benchmark::State& state) {
    FileLibrary library(Data().Path().c_str(), false, 0);
    std::vector<uint16_t> picture(PictureBytes / 2);
    for (auto _ : state) {
        library.SeekFile("last");
        benchmark::DoNotOptimize(std::fread(picture.data(), 2, picture.size(), library.Stream));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PictureBytes));
}

void BM_LoadAtKnownOffsetReference(benchmark::State& state) {
    FileLibrary library(Data().Path().c_str(), false, 0);
    library.SeekFile("last");
    const long offset = std::ftell(library.Stream);
    std::vector<uint16_t> picture(PictureBytes / 2);
    for (auto _ : state) {
        std::fseek(library.Stream, offset, SEEK_SET);
        benchmark::DoNotOptimize(std::fread(picture.data(), 2, picture.size(), library.Stream));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(PictureBytes));
}

BENCHMARK(BM_LoadAtKnownOffsetReference);
BENCHMARK(BM_LoadByName);

} // namespace
