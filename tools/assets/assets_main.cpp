// sandglass-assets: makes the demo's data from code. Writes the picture
// library "sandglas.dat" and the music "sandglas.xm" into the demo folder,
// the configuration window's DemoIcon.bmp and DemoBitmap.bmp into the
// resources folder, PNG previews on request, and takes an artist's PNGs in
// place of the generated pictures.
#include "demo/data_files.h"
#include "tools/assets/demo_files.h"
#include "tools/assets/image_files.h"
#include "tools/assets/music/music.h"
#include "tools/assets/pictures.h"
#include "tools/options.h"

#include <SDL2/SDL_image.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace fs = std::filesystem;
using namespace assets;

namespace {

// Folders for one run. An empty path means the option was not given: png, art and icons then
// switch their feature off, while resources falls back to out once parsing is over.
struct Options {
    fs::path out, png, art, resources, icons;
};

// The member pointer is a template argument, so each instantiation is a plain function that the
// option table can hold. It accepts whatever text it gets; whether the folder exists or can be
// made is settled later, in ReadArt and MakeFolder.
template <fs::path Options::*Folder> bool StoreFolder(Options& o, const tools::OptionValue& v) {
    o.*Folder = v.text;
    return true;
}

// One table feeds the parser, the synopsis and the help text, so an option added here appears in
// all three.
const tools::Option<Options> Rows[] = {
    {"--png", 0, "DIR",
     "also write every picture, the icon and the bitmap as PNG\n"
     "(sprites with a transparent background)",
     StoreFolder<&Options::png>},
    {"--art", 0, "DIR",
     "take DIR/<member>.png (p1title.png, p4tv.png, ..., DemoIcon.png,\n"
     "DemoBitmap.png) in place of a generated picture; it must have\n"
     "the picture's exact size; transparent pixels and pixels of\n"
     "exactly 0xF81F become the key colour",
     StoreFolder<&Options::art>},
    {"--resources", 0, "DIR", "where the BMPs go (default OUTDIR)",
     StoreFolder<&Options::resources>},
    {"--icons", 0, "DIR",
     "also write the desktop icon in the hicolor theme's sizes:\n"
     "DIR/16x16/apps/sandglass.png ... DIR/256x256/apps/sandglass.png",
     StoreFolder<&Options::icons>},
};

// Built from Rows and then used by Tool. Initialisation within a source file runs from top to
// bottom, so these three definitions must keep their order.
const std::string Synopsis = "OUTDIR " + tools::OptionSynopsis(tools::Texts(Rows));

const tools::ToolInfo Tool = {"sandglass-assets", Synopsis,
                              "Makes the demo's pictures, music and window resources from code."};

// The hand-set lines start their descriptions after 28 characters, matching the 28 passed to
// HelpLine; change them together. The count of 21 pictures is typed in here too, whereas the
// closing message of Run counts the members.
std::string HelpText() {
    return "Files, the same bytes on every run:\n" +
           tools::HelpLine(std::string("OUTDIR/") + DataFileName,
                           "the 21 pictures, RGB565, packed as a file library", 28) +
           tools::HelpLine(std::string("OUTDIR/") + MusicFileName, "the music", 28) +
           "  RESOURCES/DemoIcon.bmp    the windows' icon (32 x 32)\n"
           "  RESOURCES/DemoIcon16.bmp, DemoIcon48.bmp, DemoIcon64.bmp  the same at\n"
           "                            16, 48 and 64 px, for the window manager\n"
           "  RESOURCES/DemoBitmap.bmp  the configuration window's bitmap (200 x 64,\n"
           "                            256 colours)\n"
           "\n"
           "Options:\n" +
           tools::OptionLines(tools::Texts(Rows), 19) +
           "\n"
           "Exit status: 0 done, 1 failure, 2 usage error.\n";
}

// Returns 0 to go on, or the exit status: that of --help and --version, or 2
// for a usage error (as `*answered`, which is true then).
int ParseOptions(int argc, char** argv, Options& o, bool* answered) {
    tools::CommandLine line;
    std::string error;
    *answered = true;
    // Help, version and usage errors return from inside the switch with *answered still true; a
    // normal run alone breaks out of it.
    switch (tools::ParseCommandLine(Rows, argc, argv, &o, &line, &error)) {
    case tools::Parsed::Help:
        return tools::PrintHelp(Tool, HelpText());
    case tools::Parsed::Version:
        return tools::PrintVersion(Tool);
    case tools::Parsed::UsageError:
        return tools::UsageError(Tool, error);
    case tools::Parsed::Run:
        break;
    }
    if (line.operands.empty()) {
        return tools::UsageError(Tool, "no output folder given");
    }
    if (line.operands.size() > 1) {
        return tools::UsageError(Tool, "one output folder only ('" + line.operands[0] +
                                           "', then '" + line.operands[1] + "')");
    }
    o.out = line.operands[0];
    // Has to follow the assignment of out. With the operand "data" and no --resources, the BMPs go
    // to "data" as well.
    if (o.resources.empty()) {
        o.resources = o.out;
    }
    *answered = false;
    return 0;
}

// An existing folder is no error, so calling this twice for the same path is harmless. The
// is_directory test catches a path taken by something else, in which case ec may be clear and the
// message says "not a folder".
void MakeFolder(const fs::path& p) {
    std::error_code ec;
    fs::create_directories(p, ec);
    if (ec || !fs::is_directory(p)) {
        throw std::runtime_error("sandglass-assets: cannot make folder '" + p.string() +
                                 "': " + (ec ? ec.message() : "not a folder"));
    }
}

// Overrides read from the art folder. A picture missing from the map, or an empty optional, means
// that Run uses the generated one.
struct Art {
    std::map<std::string, std::vector<uint16_t>> pictures; // by member
    std::optional<Canvas> icon, bitmap;
};

// Reads every override before anything is drawn, so a bad file fails fast.
Art ReadArt(const fs::path& dir) {
    Art art;
    if (dir.empty()) {
        return art;
    }
    if (!fs::is_directory(dir)) {
        throw std::runtime_error("sandglass-assets: art folder '" + dir.string() +
                                 "' does not exist");
    }
    // Starts with the two window files, which are not library members. The loop adds every
    // picture's file name, present or not, and the scan for strangers below compares against the
    // full set.
    std::set<std::string> known = {"DemoIcon.png", "DemoBitmap.png"};
    for (const PictureEntry& p : Pictures) {
        std::string file = StemOf(*p.member) + ".png";
        known.insert(file);
        if (fs::exists(dir / file)) {
            // The member's own size goes along, so a picture of other dimensions throws here and
            // ends the run before any output exists.
            art.pictures[p.member->name] =
                LoadArtPng((dir / file).string(), p.member->width, p.member->height);
            std::printf("sandglass-assets: using art %s\n", (dir / file).c_str());
        }
    }
    if (fs::exists(dir / "DemoIcon.png")) {
        art.icon = LoadArtCanvas((dir / "DemoIcon.png").string(), WindowIconSize, WindowIconSize);
        std::printf("sandglass-assets: using art %s\n", (dir / "DemoIcon.png").c_str());
    }
    if (fs::exists(dir / "DemoBitmap.png")) {
        art.bitmap =
            LoadArtCanvas((dir / "DemoBitmap.png").string(), WindowBitmapWidth, WindowBitmapHeight);
        std::printf("sandglass-assets: using art %s\n", (dir / "DemoBitmap.png").c_str());
    }
    // Collected in a set because directory order is unspecified; the warnings then come out sorted
    // by name.
    std::set<std::string> strangers;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::string name = e.path().filename().string();
        // Other kinds of file may lie in the folder without causing a warning.
        if (e.path().extension() == ".png" && !known.count(name)) {
            strangers.insert(name);
        }
    }
    for (const std::string& name : strangers) {
        std::fprintf(stderr,
                     "sandglass-assets: warning: ignoring art '%s': no picture of that name\n",
                     (dir / name).c_str());
    }
    return art;
}

// Ties SDL2_image to a scope, so that IMG_Quit also runs when an exception leaves Run. Copying is
// deleted because each copy would call IMG_Quit again.
struct ImageLibrary {
    ImageLibrary() { IMG_Init(IMG_INIT_PNG); }
    ~ImageLibrary() { IMG_Quit(); }
    ImageLibrary(const ImageLibrary&) = delete;
    ImageLibrary& operator=(const ImageLibrary&) = delete;
};

// Tells where the window's art goes: into the program, at its next build.
void NoteWindowArt(const Art& art, const Options& o) {
    if (!art.icon && !art.bitmap) {
        return;
    }
    std::printf("sandglass-assets: note: the window's icon and bitmap are built into the "
                "program: the art's %s shows in the configuration window after the next build "
                "(a build configured with -DSANDGLASS_ART_DIR=%s takes them from there itself)\n",
                art.icon && art.bitmap ? "DemoIcon.png and DemoBitmap.png"
                : art.icon             ? "DemoIcon.png"
                                       : "DemoBitmap.png",
                o.art.c_str());
}

// Order matters: read art, make folders, draw everything, write the files aside, then commit.
// Failures throw, apart from empty music, which returns 1.
int Run(const Options& o) {
    // Declared first so that it outlives all PNG reading and writing below.
    ImageLibrary images;
    Art art = ReadArt(o.art);
    for (const fs::path* dir : {&o.out, &o.resources, &o.png, &o.icons}) {
        if (!dir->empty()) {
            MakeFolder(*dir);
        }
    }

    Typesetter type(DefaultFontDir());
    // The callback skips pictures that art replaces. The loop below reads drawn by the index of
    // Pictures, so a skipped picture must still occupy its slot.
    std::vector<std::vector<uint16_t>> drawn = MakePictures(
        type, [&](const PictureEntry& p) { return !art.pictures.count(p.member->name); });
    std::vector<RawMember> members;
    for (size_t i = 0; i < Pictures.size(); ++i) {
        const char* name = Pictures[i].member->name;
        auto it = art.pictures.find(name);
        members.push_back({name, it != art.pictures.end() ? it->second : drawn[i]});
    }
    std::vector<uint8_t> music = BuildSandglassModule();
    // Tested before any file is added, so the old outputs stay untouched, although the folders
    // have been made by now.
    if (music.empty()) {
        std::fprintf(stderr, "sandglass-assets: the music came out empty; nothing written\n");
        return 1;
    }
    Canvas icon = art.icon ? *art.icon : MakeIcon();
    Canvas bitmap = art.bitmap ? *art.bitmap : MakeBitmap(type);

    // Every output is written first and put in place only when all are, so
    // that a failure (a full disk) leaves the old ones as they were.
    OutputFiles files;
    const std::vector<uint8_t> library = PackLibrary(members);
    files.Add(o.out / DataFileName, library);
    files.Add(o.out / MusicFileName, music);
    files.Add(o.resources / "DemoIcon.bmp", IconBmp(icon));
    // Art supplies the icon at WindowIconSize alone, so these sizes are drawn from code even when
    // the icon is overridden.
    for (int size : WindowIconOtherSizes) {
        files.Add(o.resources / WindowIconFile(size), IconBmp(MakeIcon(size)));
    }
    files.Add(o.resources / "DemoBitmap.bmp", BitmapBmp(bitmap));
    if (!o.png.empty()) {
        for (size_t i = 0; i < Pictures.size(); ++i) {
            const DataMember& m = *Pictures[i].member;
            // Takes the pixels from members, not drawn, so previews show the art overrides too.
            files.Add(o.png / (StemOf(m) + ".png"), PicturePng(members[i].pixels, m.width, m.height,
                                                               m.role == MemberRole::Sprite));
        }
        files.Add(o.png / "DemoIcon.png", CanvasPng(icon));
        // Quantised first, so the preview shows the 256-colour picture that the BMP holds.
        files.Add(o.png / "DemoBitmap.png", CanvasPng(Quantised(bitmap)));
    }
    if (!o.icons.empty()) {
        for (int size : ThemeIconSizes) {
            const fs::path dir = o.icons / ThemeIconFolder(size);
            // Needed for each size, because Add expects the folder to exist already.
            MakeFolder(dir);
            files.Add(dir / "sandglass.png",
                      CanvasPng(size == WindowIconSize ? icon : MakeIcon(size)));
        }
    }
    // Must come after the last Add. If something throws earlier, the destructor of files removes
    // what was written aside. The messages below report finished work because they follow this
    // call.
    files.Commit();

    std::printf("sandglass-assets: wrote %s (%zu pictures, %zu bytes)\n",
                (o.out / DataFileName).c_str(), members.size(), library.size());
    std::printf("sandglass-assets: wrote %s (%zu bytes)\n", (o.out / MusicFileName).c_str(),
                music.size());
    std::printf("sandglass-assets: wrote %s (and at %zu more sizes) and %s\n",
                (o.resources / "DemoIcon.bmp").c_str(), WindowIconOtherSizes.size(),
                (o.resources / "DemoBitmap.bmp").c_str());
    if (!o.png.empty()) {
        // The two extra files are the icon and the bitmap: 21 pictures give 23 PNGs.
        std::printf("sandglass-assets: wrote %zu PNG files into %s\n", Pictures.size() + 2,
                    o.png.c_str());
    }
    if (!o.icons.empty()) {
        std::printf("sandglass-assets: wrote the icon at %zu sizes into %s\n",
                    ThemeIconSizes.size(), o.icons.c_str());
    }
    NoteWindowArt(art, o);
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    bool answered = false;
    const int status = ParseOptions(argc, argv, o, &answered);
    // Tests the flag and not the status, since an answered --help may also yield 0.
    if (answered) {
        return status;
    }
    try {
        return Run(o);
    } catch (const std::exception& e) {
        std::string what = e.what();
        // Searching backwards from position 0 can match at the very start only, so this is a
        // prefix test. Messages from ReadArt and MakeFolder already carry the tool's name; "disk
        // full" from elsewhere becomes "sandglass-assets: disk full".
        if (what.rfind("sandglass-assets:", 0) != 0) {
            what = "sandglass-assets: " + what;
        }
        std::fprintf(stderr, "%s\n", what.c_str());
        return 1;
    }
}
