// The generated pictures as the show uses them: member names and sizes,
// sprites whose bounding ring is key colour with no holes inside, the TV's
// key-colour screen, a lizard stored upside down, textures that tile; and the
// drawing kit's pieces that could quietly spoil them (dither, distance field,
// hole filling, quantiser, library writer).
#include <gtest/gtest.h>

#include "library/file_library.h"
#include "tools/assets/demo_files.h"
#include "tools/assets/figures.h"
#include "tools/assets/image_files.h"
#include "tools/assets/pictures.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace assets;
namespace fs = std::filesystem;

namespace {

// Each picture drawn at most once per test program, when first asked for
// (gtest runs every case in a process of its own, so only what a case needs).
const std::vector<uint16_t>& Drawn(const DataMember& member) {
    static Typesetter type(DefaultFontDir());
    static std::map<const DataMember*, std::vector<uint16_t>> drawn;
    auto it = drawn.find(&member);
    if (it == drawn.end()) {
        for (const PictureEntry& p : Pictures) {
            if (p.member == &member) {
                it = drawn.emplace(&member, MakePicture(p, type)).first;
            }
        }
    }
    return it->second;
}

bool Key(const std::vector<uint16_t>& px, int w, int x, int y) {
    return px[size_t(y) * w + x] == KeyColour;
}

int Channel(uint16_t p, int c) {
    return c == 0 ? p >> 11 : c == 1 ? (p >> 5 & 63) / 2 : p & 31;
}

int Difference(uint16_t a, uint16_t b) {
    int d = 0;
    for (int c = 0; c < 3; ++c) {
        d += std::abs(Channel(a, c) - Channel(b, c));
    }
    return d;
}

} // namespace

// ---- the member table ----------------------------------------------------------

TEST(MemberTable, NamesFitTheLibraryAndEachMemberHasOneArtFileAndOneDrawing) {
    std::set<std::string> names, stems;
    for (const DataMember* m : DataMembers) {
        SCOPED_TRACE(m->name);
        const std::string name = m->name;
        EXPECT_LE(name.size(), size_t(LibraryNameLength)); // a longer one would be cut
        EXPECT_EQ(name.substr(name.size() - 4), ".raw");
        EXPECT_TRUE(names.insert(name).second);
        EXPECT_TRUE(stems.insert(StemOf(*m)).second);
        EXPECT_GT(m->Pixels(), 0u);
    }
    for (const PictureEntry& p : Pictures) {
        EXPECT_NE(p.plain == nullptr, p.lettered == nullptr) << p.member->name << ": one drawing";
    }
}

// ---- sprites ------------------------------------------------------------------------

TEST(Sprites, RingIsKeyAndNoKeyIsEnclosedByTheFigure) {
    for (const DataMember* p : DataMembers) {
        if (p->role != MemberRole::Sprite) {
            continue;
        }
        SCOPED_TRACE(p->name);
        const auto& px = Drawn(*p);
        const int w = p->width, h = p->height;
        for (int x = 0; x < w; ++x) {
            ASSERT_TRUE(Key(px, w, x, 0) && Key(px, w, x, h - 1)) << "column " << x;
        }
        for (int y = 0; y < h; ++y) {
            ASSERT_TRUE(Key(px, w, 0, y) && Key(px, w, w - 1, y)) << "row " << y;
        }
        // Key pixels that the ring cannot reach are holes in the figure. Large
        // ones are windows meant to be seen through (the TV's screen, the gaps
        // between the hourglass's pillars and its glass); pin holes are faults.
        std::vector<int> region(px.size(), -1);
        std::vector<int> sizes;
        std::vector<uint16_t> filled = px;
        FillEnclosedKey(filled, w, h, 0);
        for (size_t start = 0; start < px.size(); ++start) {
            if (filled[start] != 0 || px[start] != KeyColour || region[start] >= 0) {
                continue;
            }
            int id = int(sizes.size()), n = 0;
            std::vector<size_t> todo = {start};
            region[start] = id;
            while (!todo.empty()) {
                size_t i = todo.back();
                todo.pop_back();
                ++n;
                int x = int(i % size_t(w)), y = int(i / size_t(w));
                const int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
                for (int k = 0; k < 4; ++k) {
                    int nx = x + dx[k], ny = y + dy[k];
                    size_t j = size_t(ny) * w + nx;
                    if (filled[j] == 0 && px[j] == KeyColour && region[j] < 0) {
                        region[j] = id;
                        todo.push_back(j);
                    }
                }
            }
            sizes.push_back(n);
            EXPECT_GE(n, 30) << "pin hole at " << start % size_t(w) << "," << start / size_t(w);
        }
        int opaque = 0;
        for (uint16_t q : px) {
            opaque += q != KeyColour;
        }
        EXPECT_GT(opaque, w * h / 5) << "the figure should fill a fair part of its box";
    }
}

TEST(Sprites, CoresOfTheDrawnFiguresAreSolid) {
    struct Core {
        const DataMember& member;
        int x0, y0, x1, y1; // inclusive rectangle that lies inside the figure
    };
    const Core cores[] = {
        {BallMember, 8, 8, 23, 23},            // the sphere's middle
        {FinalSpriteMember, 4, 3, 79, 6},      // the top cap of the hourglass
        {FinalSpriteMember, 30, 20, 53, 40},   // the upper bulb
        {TunnelSpriteMember, 36, 60, 48, 110}, // body (stored upside down)
    };
    for (const Core& c : cores) {
        SCOPED_TRACE(c.member.name);
        const auto& px = Drawn(c.member);
        for (int y = c.y0; y <= c.y1; ++y) {
            for (int x = c.x0; x <= c.x1; ++x) {
                ASSERT_FALSE(Key(px, c.member.width, x, y)) << x << "," << y;
            }
        }
    }
}

TEST(Sprites, TelevisionScreenIsExactlyTheInsetWindow) {
    const auto& px = Drawn(TvMember);
    const int w = TvMember.width;
    const int right = TvScreenLeft + TvScreenWidth, bottom = TvScreenTop + TvScreenHeight;
    for (int y = TvScreenTop; y < bottom; ++y) {
        for (int x = TvScreenLeft; x < right; ++x) {
            ASSERT_TRUE(Key(px, w, x, y)) << x << "," << y;
        }
        // The bezel frames the screen on both sides.
        EXPECT_FALSE(Key(px, w, TvScreenLeft - 1, y)) << y;
        EXPECT_FALSE(Key(px, w, right, y)) << y;
    }
    for (int x = TvScreenLeft; x < right; ++x) {
        EXPECT_FALSE(Key(px, w, x, TvScreenTop - 1)) << x;
        EXPECT_FALSE(Key(px, w, x, bottom)) << x;
    }
}

TEST(Sprites, LizardIsStoredUpsideDown) {
    // The show turns it half a turn; stored upright it would crawl head down.
    // Its thin tail tip must therefore be at the top and its head (with the
    // front legs) at the bottom.
    const auto& px = Drawn(TunnelSpriteMember);
    auto opaqueRows = [&](int y0, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y) {
            for (int x = 0; x < 85; ++x) {
                n += !Key(px, 85, x, y);
            }
        }
        return n;
    };
    EXPECT_LT(opaqueRows(0, 30) * 3, opaqueRows(110, 140));
}

TEST(FullPictures, NeverUseTheKeyColour) {
    for (const DataMember* p : DataMembers) {
        if (p->role == MemberRole::Sprite) {
            continue;
        }
        SCOPED_TRACE(p->name);
        const auto& px = Drawn(*p);
        EXPECT_EQ(std::count(px.begin(), px.end(), KeyColour), 0);
    }
}

TEST(Textures, TileAcrossBothSeams) {
    for (const DataMember* p : DataMembers) {
        if (p->role != MemberRole::Texture) {
            continue;
        }
        SCOPED_TRACE(p->name);
        const auto& px = Drawn(*p);
        auto at = [&](int x, int y) { return px[size_t(y & 255) * 256 + (x & 255)]; };
        // The mean difference between neighbouring columns k and k + 1 (and
        // rows), for every k; k = 255 is the wrap seam. A seam must look like
        // the picture's own column and row boundaries, not like a cut.
        auto columnStep = [&](int k, bool rows) {
            double sum = 0;
            for (int i = 0; i < 256; ++i) {
                sum +=
                    rows ? Difference(at(i, k), at(i, k + 1)) : Difference(at(k, i), at(k + 1, i));
            }
            return sum / 256;
        };
        for (bool rows : {false, true}) {
            double largest = 0, mean = 0;
            for (int k = 0; k < 255; ++k) {
                largest = std::max(largest, columnStep(k, rows));
                mean += columnStep(k, rows) / 255;
            }
            EXPECT_LE(columnStep(255, rows), largest * 1.1) << (rows ? "rows" : "columns");
            EXPECT_GT(mean, 1.0) << "a flat texture would tile trivially";
        }
    }
}

// ---- the drawing kit ----------------------------------------------------------------

TEST(Typesetter, AMissingFontNamesItsFileAndPackage) {
    Typesetter type("/nonexistent/fonts");
    try {
        type.Set(Font::SansBold, 12, "x");
        FAIL() << "no error";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("'/nonexistent/fonts/DejaVuSans-Bold.ttf'"),
                  std::string::npos)
            << e.what();
        EXPECT_NE(std::string(e.what()).find("fonts-dejavu-core"), std::string::npos);
    }
}

TEST(Dither, KeepsTheMeanAndNeverMakesTheKey) {
    struct Case {
        Rgba colour;
    };
    const Case cases[] = {{{0.5f, 0.25f, 0.75f, 1}}, {{1, 0, 1, 1}}, {{0.02f, 0.98f, 0.5f, 1}}};
    for (const Case& c : cases) {
        double sum[3] = {0, 0, 0};
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                uint16_t p = To565(c.colour, x, y);
                ASSERT_NE(p, KeyColour);
                sum[0] += p >> 11;
                sum[1] += p >> 5 & 63;
                sum[2] += p & 31;
            }
        }
        // Magenta is nudged off the key by one green step; everything else
        // averages to the exact value within a sixteenth of a level.
        EXPECT_NEAR(sum[0] / 16, c.colour.r * 31, 1.0 / 16 + 1e-6);
        EXPECT_NEAR(sum[1] / 16, c.colour.g * 63, 1.0 + 1e-6);
        EXPECT_NEAR(sum[2] / 16, c.colour.b * 31, 1.0 / 16 + 1e-6);
    }
}

TEST(DistanceField, MeasuresInTargetPixelsAfterPlacing) {
    // A 40 x 20 block in a 60 x 40 mask, placed at twice its size.
    Mask m{60, 40, std::vector<float>(60 * 40, 0.0f)};
    for (int y = 10; y < 30; ++y) {
        for (int x = 10; x < 50; ++x) {
            m.a[size_t(y) * 60 + x] = 1;
        }
    }
    TextField f(m, 100, 50, 120, 80);
    // Block edges in target space: x 120..200, y 70..110.
    EXPECT_NEAR(f.Distance(110, 90), 10, 1.0);  // left of it
    EXPECT_NEAR(f.Distance(160, 120), 10, 1.0); // below it
    EXPECT_NEAR(f.Distance(130, 90), -10, 1.0); // inside, 10 from the left edge
    EXPECT_NEAR(f.Distance(160, 30), 40, 1.5);  // above the placed box
}

TEST(FillEnclosedKey, FillsHolesUpToASizeButNotNotches) {
    // 8 x 7: a one-pixel hole, a two-pixel hole, and a notch open to the edge.
    const uint16_t K = KeyColour;
    const std::vector<uint16_t> px = {
        K, K, K, K, K, K, K, K, //
        K, 1, 1, 1, 1, 1, 1, K, //
        K, 1, K, 1, 1, K, K, K, //
        K, 1, 1, 1, 1, 1, 1, K, //
        K, 1, K, K, 1, 1, 1, K, //
        K, 1, 1, 1, 1, 1, 1, K, //
        K, K, K, K, K, K, K, K,
    };
    std::vector<uint16_t> all = px, small = px;
    FillEnclosedKey(all, 8, 7, 9);
    FillEnclosedKey(small, 8, 7, 9, 1);
    std::vector<uint16_t> want = px;
    want[2 * 8 + 2] = 9;
    EXPECT_EQ(small, want);
    want[4 * 8 + 2] = want[4 * 8 + 3] = 9;
    EXPECT_EQ(all, want);
}

TEST(Quantise, KeepsFewColoursExactlyAndManyClosely) {
    // Few distinct colours (red on blue with a green stripe) come back exact.
    Canvas few(7, 5, Hex(0x0000ff));
    for (int y = 0; y < 5; ++y) {
        few.At(1, y) = Hex(0xff0000);
        few.At(5, y) = Hex(0x00ff00);
    }
    Indexed q = Quantise(few);
    ASSERT_EQ(q.palette.size(), 256u);
    EXPECT_EQ(q.palette[q.index[1]], 0xff0000u);
    EXPECT_EQ(q.palette[q.index[5]], 0x00ff00u);
    EXPECT_EQ(q.palette[q.index[3]], 0x0000ffu);
    // A smooth two-way gradient has far more than 256 colours.
    Canvas many(200, 64);
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 200; ++x) {
            many.At(x, y) = {x / 199.0f, y / 63.0f, 0.5f, 1};
        }
    }
    Indexed g = Quantise(many);
    double err = 0;
    for (int i = 0; i < 200 * 64; ++i) {
        uint32_t c = g.palette[g.index[size_t(i)]];
        err += std::abs(int(c >> 16) - int(std::lround(many.pixels[size_t(i)].r * 255))) +
               std::abs(int(c >> 8 & 255) - int(std::lround(many.pixels[size_t(i)].g * 255)));
    }
    EXPECT_LT(err / (200 * 64), 10.0); // 256 boxes over 12800 colours: about 4 per channel
}

TEST(LibraryWriter, PacksMembersLittleEndianAsTheLibraryReadsThem) {
    fs::path dir = fs::temp_directory_path() / ("sg-assets-lib-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    WriteWholeFile(dir / "test.dat", PackLibrary({{"a.raw", {0x1234, 0xF81F, 0x0001}},
                                                  {"bee.raw", {}},
                                                  {"twelve.chars", {0xABCD}}}));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir)) {
        left.push_back(e.path().filename().string());
    }
    EXPECT_EQ(left, std::vector<std::string>{"test.dat"});

    FileLibrary lib((dir / "test.dat").c_str(), false, 0);
    ASSERT_NE(lib.Stream, nullptr);
    EXPECT_EQ(lib.MemberCount, 3);
    ASSERT_TRUE(lib.SeekFile("a.raw"));
    unsigned char bytes[6] = {};
    ASSERT_EQ(std::fread(bytes, 1, 6, lib.Stream), 6u);
    const unsigned char want[6] = {0x34, 0x12, 0x1F, 0xF8, 0x01, 0x00};
    EXPECT_EQ(std::memcmp(bytes, want, 6), 0);
    ASSERT_TRUE(lib.SeekFile("twelve.chars"));
    ASSERT_EQ(std::fread(bytes, 1, 3, lib.Stream), 2u) << "the last member ends the file";
    EXPECT_EQ(bytes[0], 0xCD);
    EXPECT_EQ(bytes[1], 0xAB);
    lib.Close();
    fs::remove_all(dir);

    for (const char* bad : {"", "thirteen.char", "sub/a.raw"}) {
        EXPECT_THROW(PackLibrary({{bad, {1}}}), std::runtime_error) << bad;
    }
}

TEST(OutputFiles, NothingMovesBeforeCommitAndNothingStaysAfterAFailure) {
    fs::path dir = fs::temp_directory_path() / ("sg-assets-out-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    auto listing = [&] {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.insert(e.path().filename().string());
        }
        return names;
    };
    std::ofstream(dir / "old") << "old";
    {
        OutputFiles files;
        files.Add(dir / "old", {'n', 'e', 'w'});
        files.Add(dir / "fresh", {'f'});
        EXPECT_EQ(listing().size(), 3u) << "written beside, not yet in place";
        try {
            files.Add(dir / "missing" / "x", {'x'});
            ADD_FAILURE() << "no error";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find("cannot write '" +
                                                 (dir / "missing" / "x").string() +
                                                 "': No such file or directory"),
                      std::string::npos)
                << e.what();
        }
        // The caller gives up here: the files it added go with it.
    }
    EXPECT_EQ(listing(), std::set<std::string>{"old"});
    std::ifstream in(dir / "old");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");

    OutputFiles files;
    files.Add(dir / "old", {'n', 'e', 'w'});
    files.Add(dir / "fresh", {'f'});
    files.Commit();
    EXPECT_EQ(listing(), (std::set<std::string>{"fresh", "old"}));
    std::ifstream again(dir / "old");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(again), {}), "new");
    fs::remove_all(dir);
}
