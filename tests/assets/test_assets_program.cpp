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
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

using namespace assets;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status = -1;
    std::string out, err;
};

std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A fresh folder per test, removed afterwards.
class AssetsProgram : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() /
               ("sg-assets-" + std::to_string(getpid()) + "-" + info->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    Result Assets(std::vector<std::string> args) {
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
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(pid, &status, 0);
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
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            uint32_t v = pixel(x, y);
            uint8_t* o = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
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
    std::vector<uint16_t> px(pixels, 0);
    if (!lib.Stream || !lib.SeekFile(name)) {
        ADD_FAILURE() << "no member " << name;
        return px;
    }
    std::vector<unsigned char> bytes(pixels * 2);
    EXPECT_EQ(std::fread(bytes.data(), 1, bytes.size(), lib.Stream), bytes.size());
    for (size_t i = 0; i < pixels; ++i) {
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
    ASSERT_EQ(lib.MemberCount, PictureCount);
    LibraryWalk walk;
    LibraryMember m;
    lib.BeginWalk(&walk);
    for (const PictureEntry& p : Pictures) {
        ASSERT_TRUE(lib.NextMember(&walk, &m)) << p.member;
        EXPECT_STREQ(m.entry.Name, p.member);
        EXPECT_EQ(m.entry.Size, uint32_t(p.width * p.height * 2)) << p.member;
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
    for (const PictureEntry& p : Pictures) {
        SDL_Surface* s = IMG_Load((png / (StemOf(p) + ".png")).c_str());
        ASSERT_NE(s, nullptr) << p.member;
        EXPECT_EQ(s->w, p.width);
        EXPECT_EQ(s->h, p.height);
        SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
        uint8_t cornerAlpha = static_cast<uint8_t*>(rgba->pixels)[3];
        EXPECT_EQ(cornerAlpha, p.kind == Kind::Sprite ? 0 : 255) << p.member;
        SDL_FreeSurface(rgba);
        SDL_FreeSurface(s);
    }
    EXPECT_TRUE(fs::exists(png / "DemoBitmap.png"));
    EXPECT_TRUE(fs::exists(png / "DemoIcon.png"));

    // The music: its bytes, or a warning while none is composed.
    std::vector<uint8_t> music = BuildSandglassModule();
    if (music.empty()) {
        EXPECT_FALSE(fs::exists(a / "sandglas.xm"));
        EXPECT_NE(first.err.find("warning"), std::string::npos);
    } else {
        EXPECT_EQ(ReadFile(a / "sandglas.xm"), std::string(music.begin(), music.end()));
    }

    // A second run, with the resources beside the data this time.
    Result second = Assets({b.string()});
    ASSERT_EQ(second.status, 0) << second.err;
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
    EXPECT_TRUE(ReadFile(a / "sandglas.dat") == ReadFile(c / "sandglas.dat"))
        << (a / "sandglas.dat") << " and " << (c / "sandglas.dat") << " differ";
    EXPECT_TRUE(ReadFile(res / "DemoIcon.bmp") == ReadFile(c / "DemoIcon.bmp"))
        << (res / "DemoIcon.bmp") << " and " << (c / "DemoIcon.bmp") << " differ";
    EXPECT_TRUE(ReadFile(res / "DemoBitmap.bmp") == ReadFile(c / "DemoBitmap.bmp"))
        << (res / "DemoBitmap.bmp") << " and " << (c / "DemoBitmap.bmp") << " differ";
    EXPECT_EQ(third.err.find("ignoring"), std::string::npos) << third.err;
}

TEST_F(AssetsProgram, TakesArtInPlaceOfAGeneratedPicture) {
    // 93 x 27, the size of "p1gfx": red left, blue right, a transparent pixel
    // and an exact key-magenta pixel; a PNG that matches no member beside it.
    const fs::path art = dir_ / "art", out = dir_ / "out";
    fs::create_directories(art);
    WritePng(art / "p1gfx.png", 93, 27, [](int x, int y) -> uint32_t {
        if (x == 3 && y == 4) {
            return 0x12345600; // transparent, whatever its colour
        }
        if (x == 5 && y == 4) {
            return 0xff00ffff;
        }
        return x < 46 ? 0xff0000ff : 0x0000ffff;
    });
    WritePng(art / "p1gxf.png", 4, 4, [](int, int) { return 0xffffffffu; });
    Result r = Assets({out.string(), "--art", art.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("p1gxf.png"), std::string::npos) << "an unmatched PNG is pointed out";

    std::vector<uint16_t> px = Member(out / "sandglas.dat", "p1gfx.raw", 93 * 27);
    EXPECT_EQ(px[0], 0xF800);
    EXPECT_EQ(px[92], 0x001F);
    EXPECT_EQ(px[4 * 93 + 3], KeyColour);
    EXPECT_EQ(px[4 * 93 + 5], KeyColour);
    EXPECT_EQ(px[26 * 93 + 45], 0xF800);
    EXPECT_EQ(px[26 * 93 + 46], 0x001F);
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

TEST_F(AssetsProgram, RefusesArtThatIsNoPicture) {
    const fs::path art = dir_ / "art", out = dir_ / "out";
    fs::create_directories(art);
    std::ofstream(art / "p1title.png") << "not a picture";
    Result r = Assets({out.string(), "--art", art.string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot read art '" + (art / "p1title.png").string() + "'"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(out / "sandglas.dat"));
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
