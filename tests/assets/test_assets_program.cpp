// sandglass-assets run as the build runs it: the demo folder's library with
// every member at its size, the window's BMPs, PNG previews, the same bytes
// on a second run and from the previews fed back as art, the music file (or
// its warning while none is composed),
// art overrides taken and wrong-sized art refused, and the usage errors.
#include <gtest/gtest.h>

#include "library/file_library.h"
#include "tools/assets/image_files.h"
#include "tools/assets/music/music.h"
#include "tools/assets/pictures.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

// Runs the built asset program as a child process and judges it from outside, by its exit status,
// captured output, peak memory and the files it leaves. The fixture gives a test its own folder,
// and its Assets method starts the child, waits for it and returns a Result. WritePng prepares art
// that goes in; Member reads pixels back out of the finished library through FileLibrary. The
// generator's own tables and functions, linked into the test, supply expected names, sizes and
// music, so those checks follow a change made there.
extern char** environ;

using namespace assets;
namespace fs = std::filesystem;

namespace {

// A status of -1 survives when the child could not be started, so it matches none of the statuses
// 0, 1 and 2 that the tests expect.
struct Result {
    int status = -1;
    std::string out, err;
    long peakKb = 0; // the child's largest resident set
};

// A file that cannot be opened reads as an empty string. Two missing files therefore compare
// equal, so a comparison needs one side already known to have content.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, removed afterwards.
class AssetsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id keeps test processes running side by side apart, and the test name does
        // so within one process. Removing the folder first clears what an earlier run with the
        // same id may have left.
        dir_ = fs::temp_directory_path() /
               ("sg-assets-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Runs the program; `fileSizeLimit` bytes, when given, is the largest file
    // it may write, which stands in for a full disk (a write past it fails).
    Result Assets(std::vector<std::string> args, rlim_t fileSizeLimit = RLIM_INFINITY) {
        // posix_spawn takes pointers to mutable characters, so the path and the by-value arguments
        // are held in local strings. Those strings must not change or move between data() and the
        // start of the child.
        std::string program = SANDGLASS_ASSETS_PATH;
        std::vector<char*> argv = {program.data()};
        for (std::string& a : args) {
            argv.push_back(a.data());
        }
        argv.push_back(nullptr);
        std::string out = (dir_ / ".out").string(), err = (dir_ / ".err").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        Result r;
        pid_t pid = 0;
        // The child inherits the limit and, ignored, the signal a write past it raises.
        rlimit saved{};
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        // Only the soft limit is lowered, because an unprivileged process cannot raise a hard
        // limit again. With the default argument, RLIM_INFINITY, the minimum is the hard limit
        // itself; with 65536 and an unlimited hard limit it is 65536.
        limited.rlim_cur = std::min(fileSizeLimit, saved.rlim_max);
        setrlimit(RLIMIT_FSIZE, &limited);
        // An ignored signal stays ignored across exec, whereas a handler would be reset. Without
        // this the oversized write would kill the child by SIGXFSZ before it could report the
        // error.
        void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
        const int spawned =
            posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
        // The limit and the signal setting belong to this whole process, so both are restored as
        // soon as the child has its copies; otherwise later writes by the test itself would be
        // limited.
        std::signal(SIGXFSZ, savedSignal);
        setrlimit(RLIMIT_FSIZE, &saved);
        if (spawned == 0) {
            int status = 0;
            rusage usage{};
            // wait4 reports the usage of this one child. getrusage with RUSAGE_CHILDREN would give
            // the largest of the children waited for so far, so an earlier, bigger run would
            // distort the peak.
            wait4(pid, &status, 0, &usage);
            r.peakKb = usage.ru_maxrss;
            // A child that exits with 1 gives 1, and one killed by signal 11 gives 139, as a shell
            // would show it, so a crash is not mistaken for a refusal.
            r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        posix_spawn_file_actions_destroy(&actions);
        r.out = ReadFile(out);
        r.err = ReadFile(err);
        fs::remove(out);
        fs::remove(err);
        return r;
    }

    fs::path dir_;
};

// Writes an RGBA PNG through SDL2_image; `pixel(x, y)` gives 0xRRGGBBAA.
template <class F> void WritePng(const fs::path& p, int w, int h, F pixel) {
    SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
    // ASSERT needs a function returning void, and it leaves this helper only: the calling test
    // goes on, with the failure recorded.
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            uint8_t* o = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
            // RGBA32 means red, green, blue, alpha in memory on either byte order, so the bytes
            // are stored singly. 0x12345600 becomes 12 34 56 00, a colour with zero alpha.
            o[0] = uint8_t(v >> 24);
            o[1] = uint8_t(v >> 16);
            o[2] = uint8_t(v >> 8);
            o[3] = uint8_t(v);
        }
    }
    ASSERT_EQ(IMG_SavePNG(s, p.c_str()), 0);
    SDL_FreeSurface(s);
}

// The pixels of member `name`, read as the show reads them.
std::vector<uint16_t> Member(const fs::path& dat, const char* name, size_t pixels) {
    FileLibrary lib(dat.c_str(), false, 0);
    // The vector has its full size from the start, so the callers' indexes stay in range even when
    // the member is not found and zeros come back.
    std::vector<uint16_t> px(pixels, 0);
    if (!lib.Stream || !lib.SeekFile(name)) {
        ADD_FAILURE() << "no member " << name;
        return px;
    }
    std::vector<unsigned char> bytes(pixels * 2);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), lib.Stream), bytes.size());
    for (size_t i = 0; i < pixels; ++i) {
        // Pixels are stored low byte first and joined by hand, which does not depend on the host's
        // byte order: bytes 00 F8 give 0xF800.
        px[i] = uint16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
    return px;
}

} // namespace

TEST_F(AssetsProgram, MakesTheDemoFolderTheSameWayTwice) {
    const fs::path a = dir_ / "a", b = dir_ / "b", res = dir_ / "res", png = dir_ / "png";
    Result first = Assets({a.string(), "--png", png.string(), "--resources", res.string()});
    ASSERT_EQ(first.status, 0) << first.err;

    // The library: every member in the show's order, each exactly its size.
    FileLibrary lib((a / "sandglas.dat").c_str(), false, 0);
    ASSERT_NE(lib.Stream, nullptr);
    ASSERT_EQ(lib.MemberCount, DataMembers.size());
    LibraryWalk walk;
    LibraryMember m;
    lib.BeginWalk(&walk);
    for (const DataMember* p : DataMembers) {
        ASSERT_TRUE(lib.NextMember(&walk, &m)) << p->name;
        EXPECT_STREQ(m.entry.Name, p->name);
        EXPECT_EQ(m.entry.Size, uint32_t(p->Pixels() * 2)) << p->name;
    }
    lib.Close();

    // The window's resources: a 32 x 32 icon with alpha, a 200 x 64 bitmap of 256 colours.
    SDL_Surface* icon = SDL_LoadBMP((res / "DemoIcon.bmp").c_str());
    ASSERT_NE(icon, nullptr) << SDL_GetError();
    EXPECT_EQ(icon->w, 32);
    EXPECT_EQ(icon->h, 32);
    EXPECT_NE(icon->format->Amask, 0u);
    SDL_FreeSurface(icon);
    SDL_Surface* bitmap = SDL_LoadBMP((res / "DemoBitmap.bmp").c_str());
    ASSERT_NE(bitmap, nullptr) << SDL_GetError();
    EXPECT_EQ(bitmap->w, 200);
    EXPECT_EQ(bitmap->h, 64);
    EXPECT_EQ(bitmap->format->BitsPerPixel, 8);
    ASSERT_NE(bitmap->format->palette, nullptr);
    EXPECT_EQ(bitmap->format->palette->ncolors, 256);
    SDL_FreeSurface(bitmap);
    EXPECT_FALSE(fs::exists(a / "DemoIcon.bmp")) << "the BMPs go to --resources";

    // The previews: every picture at its size, sprites with a clear background.
    for (const DataMember* p : DataMembers) {
        SDL_Surface* s = IMG_Load((png / (StemOf(*p) + ".png")).c_str());
        ASSERT_NE(s, nullptr) << p->name;
        EXPECT_EQ(s->w, p->width);
        EXPECT_EQ(s->h, p->height);
        // The conversion puts alpha at byte 3 of the pixel whatever format the PNG loaded as. In
        // an unconverted 24-bit picture that byte would belong to the next pixel.
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        uint8_t cornerAlpha = static_cast<uint8_t*>(rgba->pixels)[3];
        EXPECT_EQ(cornerAlpha, p->role == MemberRole::Sprite ? 0 : 255) << p->name;
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(s);
    }
    EXPECT_TRUE(fs::exists(png / "DemoBitmap.png"));
    EXPECT_TRUE(fs::exists(png / "DemoIcon.png"));

    // The music: its bytes, or a warning while none is composed.
    std::vector<uint8_t> music = BuildSandglassModule();
    // The expectation comes from the generator itself, so the test holds both while it yields
    // nothing and once it yields a module.
    if (music.empty()) {
        EXPECT_FALSE(fs::exists(a / "sandglas.xm"));
        EXPECT_NE(first.err.find("warning"), std::string::npos);
    } else {
        EXPECT_EQ(ReadFile(a / "sandglas.xm"), std::string(music.begin(), music.end()));
    }

    // A second run, with the resources beside the data this time.
    Result second = Assets({b.string()});
    ASSERT_EQ(second.status, 0) << second.err;
    // Comparing inside EXPECT_TRUE makes a difference print the two paths and not the binary
    // contents. The first run's files were opened above, so equality cannot come from two missing
    // files.
    EXPECT_TRUE(ReadFile(a / "sandglas.dat") == ReadFile(b / "sandglas.dat"))
        << (a / "sandglas.dat") << " and " << (b / "sandglas.dat") << " differ";
    EXPECT_TRUE(ReadFile(res / "DemoIcon.bmp") == ReadFile(b / "DemoIcon.bmp"))
        << (res / "DemoIcon.bmp") << " and " << (b / "DemoIcon.bmp") << " differ";
    EXPECT_TRUE(ReadFile(res / "DemoBitmap.bmp") == ReadFile(b / "DemoBitmap.bmp"))
        << (res / "DemoBitmap.bmp") << " and " << (b / "DemoBitmap.bmp") << " differ";
    for (const auto& e : fs::directory_iterator(b)) {
        EXPECT_EQ(e.path().filename().string().find(".sandglass-assets"), std::string::npos)
            << "scratch left behind: " << e.path();
    }

    // The previews, handed back as art, give the very same files: an artist
    // can start from them without losing a bit.
    const fs::path c = dir_ / "c";
    Result third = Assets({c.string(), "--art", png.string()});
    ASSERT_EQ(third.status, 0) << third.err;
    // Equality here requires the 16-bit pixels to survive the way out to the PNG and back, and the
    // sprites' clear pixels to return to their stored value.
    EXPECT_TRUE(ReadFile(a / "sandglas.dat") == ReadFile(c / "sandglas.dat"))
        << (a / "sandglas.dat") << " and " << (c / "sandglas.dat") << " differ";
    EXPECT_TRUE(ReadFile(res / "DemoIcon.bmp") == ReadFile(c / "DemoIcon.bmp"))
        << (res / "DemoIcon.bmp") << " and " << (c / "DemoIcon.bmp") << " differ";
    EXPECT_TRUE(ReadFile(res / "DemoBitmap.bmp") == ReadFile(c / "DemoBitmap.bmp"))
        << (res / "DemoBitmap.bmp") << " and " << (c / "DemoBitmap.bmp") << " differ";
    // An ignored preview would be replaced by the generated picture and still compare equal, so
    // the messages must show that none was passed over.
    EXPECT_EQ(third.err.find("ignoring"), std::string::npos) << third.err;
}

TEST_F(AssetsProgram, WritesTheDesktopIconAtEveryThemeSize) {
    const fs::path out = dir_ / "out", icons = dir_ / "icons", png = dir_ / "png";
    Result r = Assets({out.string(), "--icons", icons.string(), "--png", png.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_FALSE(ThemeIconSizes.empty());
    for (int size : ThemeIconSizes) {
        SCOPED_TRACE(size);
        const fs::path file =
            icons / (std::to_string(size) + "x" + std::to_string(size)) / "apps" / "sandglass.png";
        SDL_Surface* s = IMG_Load(file.c_str());
        ASSERT_NE(s, nullptr) << file;
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        SDL_FreeSurface(s);
        ASSERT_NE(rgba, nullptr);
        EXPECT_EQ(rgba->w, size);
        EXPECT_EQ(rgba->h, size);
        auto alpha = [&](int x, int y) {
            return static_cast<uint8_t*>(rgba->pixels)[y * rgba->pitch + x * 4 + 3];
        };
        // A round icon: clear corners, a solid middle.
        EXPECT_EQ(alpha(0, 0), 0);
        EXPECT_EQ(alpha(size - 1, size - 1), 0);
        EXPECT_EQ(alpha(size / 2, size / 2), 255);
        SDL_FreeSurface(rgba);
    }
    // The theme's 32 px icon is the window's.
    EXPECT_EQ(ReadFile(icons / "32x32" / "apps" / "sandglass.png"), ReadFile(png / "DemoIcon.png"));
}

TEST_F(AssetsProgram, TakesArtInPlaceOfAGeneratedPicture) {
    // The size of the graphics label (93 x 27): red left, blue right, a
    // transparent pixel and an exact key-magenta pixel; a PNG that matches no
    // member beside it.
    const DataMember& m = GfxLabelMember;
    const int w = m.width, h = m.height;
    const fs::path art = dir_ / "art", out = dir_ / "out";
    fs::create_directories(art);
    WritePng(art / (StemOf(m) + ".png"), w, h, [&](int x, int y) -> uint32_t {
        if (x == 3 && y == 4) {
            return 0x12345600; // transparent, whatever its colour
        }
        if (x == 5 && y == 4) {
            return 0xff00ffff;
        }
        return x < w / 2 ? 0xff0000ff : 0x0000ffff;
    });
    WritePng(art / "p1gxf.png", 4, 4, [](int, int) { return 0xffffffffu; });
    // The right half is blue at alpha 0x80, neither clear nor solid, so the check below can tell
    // kept alpha from alpha reduced to on or off.
    WritePng(art / "DemoIcon.png", WindowIconSize, WindowIconSize,
             [](int x, int) { return x < 16 ? 0xff0000ffu : 0x0000ff80u; });
    Result r = Assets({out.string(), "--art", art.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("p1gxf.png"), std::string::npos) << "an unmatched PNG is pointed out";
    // The window's icon is built into the program: the artist is told when it shows.
    EXPECT_NE(r.out.find("built into the program: the art's DemoIcon.png shows in the "
                         "configuration window after the next build"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("-DSANDGLASS_ART_DIR=" + art.string()), std::string::npos) << r.out;
    SDL_Surface* icon = SDL_LoadBMP((out / "DemoIcon.bmp").c_str());
    ASSERT_NE(icon, nullptr);
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(icon, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(icon);
    ASSERT_NE(rgba, nullptr);
    const uint8_t* right = static_cast<uint8_t*>(rgba->pixels) + 31 * 4;
    EXPECT_EQ(right[2], 255); // blue
    EXPECT_EQ(right[3], 0x80);
    SDL_FreeSurface(rgba);

    std::vector<uint16_t> px = Member(out / "sandglas.dat", m.name, m.Pixels());
    EXPECT_EQ(px[0], 0xF800);
    EXPECT_EQ(px[w - 1], 0x001F);
    // Row 4 starts at 4 * 93 = 372, so these are indexes 375 and 377. Lying away from the middle
    // row, they would also miss the key pixels if the rows were stored upside down.
    EXPECT_EQ(px[4 * w + 3], KeyColour);
    EXPECT_EQ(px[4 * w + 5], KeyColour);
    // The last row starts at 26 * 93 = 2418; columns 45 and 46 there, indexes 2463 and 2464, are
    // the last red and the first blue. A row length wrong by one pixel would have moved this edge.
    EXPECT_EQ(px[(h - 1) * w + w / 2 - 1], 0xF800);
    EXPECT_EQ(px[(h - 1) * w + w / 2], 0x001F);
}

TEST_F(AssetsProgram, RefusesArtOfTheWrongSize) {
    const fs::path art = dir_ / "art", out = dir_ / "out";
    fs::create_directories(art);
    WritePng(art / "p4tv.png", 101, 75, [](int, int) { return 0x808080ffu; });
    Result r = Assets({out.string(), "--art", art.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("p4tv.png"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("101 x 75"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("102 x 75"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(out / "sandglas.dat")) << "nothing is written after a refusal";
}

// PNG's CRC-32 of a chunk's type and data.
uint32_t ChunkCrc(const std::string& typeAndData) {
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : typeAndData) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string Big32(uint32_t v) {
    return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
}

// A chunk as a PNG file holds it: length, type, data, CRC.
std::string Chunk(const std::string& type, const std::string& data) {
    return Big32(uint32_t(data.size())) + type + data + Big32(ChunkCrc(type + data));
}

// The signature, then a 13-byte first chunk of `type` that reads as a header
// of `width` x `height` (8-bit grey), then the end.
std::string PngWithFirstChunk(const std::string& type, uint32_t width, uint32_t height) {
    return std::string("\x89PNG\r\n\x1a\n", 8) +
           Chunk(type, Big32(width) + Big32(height) + std::string("\x08\0\0\0\0", 5)) +
           Chunk("IEND", "");
}

TEST_F(AssetsProgram, RefusesArtThatIsNoPngWhateverItsName) {
    const fs::path art = dir_ / "art", out = dir_ / "out";
    const fs::path file = art / (StemOf(GfxLabelMember) + ".png");
    fs::create_directories(art);
    SDL_Surface* bmp = SDL_CreateRGBSurfaceWithFormat(
        0, GfxLabelMember.width, GfxLabelMember.height, 32, SDL_PIXELFORMAT_RGBA32);
    ASSERT_NE(bmp, nullptr);
    const std::string bmpPath = (dir_ / "right-size.bmp").string();
    ASSERT_EQ(SDL_SaveBMP(bmp, bmpPath.c_str()), 0);
    SDL_FreeSurface(bmp);
    struct Case {
        const char* what;
        std::string bytes;
    };
    const Case cases[] = {
        {"text", "not a picture"},
        {"a BMP of the member's size", ReadFile(bmpPath)},
        {"a PNG signature alone", std::string("\x89PNG\r\n\x1a\n", 8)},
        {"a first chunk that is not IHDR, of the member's size",
         PngWithFirstChunk("tEXt", GfxLabelMember.width, GfxLabelMember.height)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(file, std::ios::binary) << c.bytes;
        Result r = Assets({out.string(), "--art", art.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("cannot read art '" + file.string() + "': not a PNG picture"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fs::exists(out / "sandglas.dat"));
    }
}

TEST_F(AssetsProgram, RefusesAPngClaimingAHugePictureFromItsHeader) {
    // 74 bytes: a grey PNG that claims 60000 x 60000 pixels (3.6 GB decoded)
    // over a few bytes of compressed zeros.
    const unsigned char bomb[] = {
        0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
        0x52, 0x00, 0x00, 0xea, 0x60, 0x00, 0x00, 0xea, 0x60, 0x08, 0x00, 0x00, 0x00, 0x00, 0xa5,
        0xb9, 0x2a, 0x9e, 0x00, 0x00, 0x00, 0x11, 0x49, 0x44, 0x41, 0x54, 0x78, 0xda, 0x63, 0x60,
        0x18, 0x05, 0xa3, 0x60, 0x14, 0x50, 0x0f, 0x00, 0x00, 0x03, 0x52, 0x00, 0x01, 0xdb, 0x8e,
        0x4f, 0x5b, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82,
    };
    static_assert(sizeof bomb == 74);
    // The same claim with the title's own width: the height alone is wrong.
    const std::string tall = PngWithFirstChunk("IHDR", TitleScreenMember.width, 60000);
    const struct {
        std::string bytes;
        const char* says;
    } cases[] = {
        {std::string(reinterpret_cast<const char*>(bomb), sizeof bomb),
         ": 60000 x 60000, expected 320 x 200"},
        {tall, ": 320 x 60000, expected 320 x 200"},
    };
    const fs::path art = dir_ / "art", out = dir_ / "out";
    const fs::path file = art / (StemOf(TitleScreenMember) + ".png");
    fs::create_directories(art);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.says);
        std::ofstream(file, std::ios::binary) << c.bytes;
        Result r = Assets({out.string(), "--art", art.string()});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find(file.string() + c.says), std::string::npos) << r.err;
        // Refused before decoding: the program never grows past its usual size
        // (about 12 MB; much more under the address sanitizer).
        EXPECT_LT(r.peakKb, 256 * 1024) << "peak resident set in kB";
        EXPECT_FALSE(fs::exists(out / "sandglas.dat"));
    }
}

TEST_F(AssetsProgram, AFullDiskLeavesTheOldOutputsAndNothingBeside) {
    const fs::path out = dir_ / "out", res = dir_ / "res";
    fs::create_directories(out);
    fs::create_directories(res);
    std::ofstream(out / "sandglas.dat") << "old library";
    std::ofstream(out / "sandglas.xm") << "old music";
    std::ofstream(res / "DemoIcon.bmp") << "old icon";
    // The library (about 1 MB) is the first file to pass 64 kB.
    Result r = Assets({out.string(), "--resources", res.string()}, 64 * 1024);
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("sandglass-assets: cannot write '" + (out / "sandglas.dat").string() +
                         "': File too large"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(ReadFile(out / "sandglas.dat"), "old library");
    EXPECT_EQ(ReadFile(out / "sandglas.xm"), "old music");
    // A 32 x 32 icon with alpha needs about 4 kB and fits under the 64 kB limit, so its old
    // content remains because the program did not replace it, not because the limit stopped the
    // write.
    EXPECT_EQ(ReadFile(res / "DemoIcon.bmp"), "old icon");
    auto listing = [](const fs::path& dir) {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.insert(e.path().filename().string());
        }
        return names;
    };
    // Whole listings are compared, so a scratch file under any name, or a new DemoBitmap.bmp that
    // had no old version, would fail here.
    EXPECT_EQ(listing(out), (std::set<std::string>{"sandglas.dat", "sandglas.xm"}));
    EXPECT_EQ(listing(res), std::set<std::string>{"DemoIcon.bmp"});
}

TEST_F(AssetsProgram, CommandLineErrors) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* says; // in stderr, or in stdout for --help
    };
    const Case cases[] = {
        {{}, 2, "no output folder"},
        {{"x", "y"}, 2, "one output folder only"},
        {{"x", "--png"}, 2, "--png needs a folder"},
        {{"x", "--fast"}, 2, "unknown option '--fast'"},
        {{"--help"}, 0, "Usage: sandglass-assets OUTDIR"},
        {{"x", "--art", "/nonexistent/art"}, 1, "art folder '/nonexistent/art' does not exist"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        for (std::string& a : args) {
            // The table's x and y become paths inside the test's folder, so a run that wrongly
            // goes ahead does not write to the current directory. The other arguments are passed
            // as they stand.
            if (a == "x" || a == "y") {
                a = (dir_ / a).string();
            }
        }
        Result r = Assets(args);
        SCOPED_TRACE(c.says);
        EXPECT_EQ(r.status, c.status);
        EXPECT_NE((c.status == 0 ? r.out : r.err).find(c.says), std::string::npos)
            << r.out << r.err;
    }
}
