// PNG and BMP files of the asset maker (SDL2_image for PNG, SDL for BMP).
#include "tools/assets/image_files.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <stdexcept>

namespace assets {

// Turns 16-bit pictures and float canvases into PNG or BMP bytes in memory, and reads art PNGs
// back into either form. The encoders fill an SDL surface and hand it to FileBytes, which collects
// the encoder's output through a MemoryOut. Both loaders go through LoadRgba, which checks the
// size in the header with PngSize before it lets SDL_image decode. Quantise reduces a canvas to a
// palette of 256 colours and serves both Quantised, which gives a canvas again, and BitmapBmp,
// which writes an indexed file.
std::optional<PictureSize> PngSize(const uint8_t* bytes, size_t size) {
    // The signature, then the first chunk, which must be a 13-byte IHDR
    // starting with the width and height (big-endian).
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    static const uint8_t ihdr[8] = {0, 0, 0, 13, 'I', 'H', 'D', 'R'};
    // The length test must come first, since the comparisons and the two reads below go as far as
    // byte 23.
    if (size < PngHeaderSize || !std::equal(signature, signature + 8, bytes) ||
        !std::equal(ihdr, ihdr + 8, bytes + 8)) {
        return std::nullopt;
    }
    // The bytes are widened to unsigned before shifting, as a top byte of 0x80 or more would
    // overflow an int. 00 00 02 80 reads as 640.
    auto big = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 |
               uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    return PictureSize{big(16), big(20)};
}

namespace {

// Lets a unique_ptr own the surface, so it is freed on the throwing paths as well.
struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const { SDL_FreeSurface(s); }
};
using Surface = std::unique_ptr<SDL_Surface, SurfaceDeleter>;

Surface NewSurface(int w, int h, uint32_t format) {
    Surface s(SDL_CreateRGBSurfaceWithFormat(0, w, h, SDL_BITSPERPIXEL(format), format));
    if (!s) {
        throw std::runtime_error(std::string("sandglass-assets: cannot make a picture: ") +
                                 SDL_GetError());
    }
    return s;
}

uint8_t To8(float v) {
    // Clamping first keeps out-of-range colours from wrapping round in the cast. The result is
    // rounded, not cut: 0.5 becomes 127.5 and then 128.
    return uint8_t(std::lround(Clamp01(v) * 255.0f));
}

// Pixel (x, y) of an RGBA32 surface (bytes R, G, B, A in memory).
uint8_t* At(SDL_Surface* s, int x, int y) {
    // Rows are pitch bytes apart, which may be more than 4 * width.
    return static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch + size_t(x) * 4;
}

// An SDL stream that writes into a growing byte vector, so that a picture
// file is made in memory and written to disk with the other outputs.
class MemoryOut {
public:
    MemoryOut() : rw_(SDL_AllocRW()) {
        if (!rw_) {
            throw std::runtime_error(std::string("sandglass-assets: ") + SDL_GetError());
        }
        rw_->type = SDL_RWOPS_UNKNOWN;
        // The callbacks are plain functions without captures and find their object through this
        // pointer. A copied or moved object would leave the stream pointing at the old one, hence
        // the deleted copies.
        rw_->hidden.unknown.data1 = this;
        rw_->size = [](SDL_RWops* rw) { return Sint64(Of(rw).bytes_.size()); };
        // A position past the end is allowed and does not grow the vector; a later write there
        // does, and resize fills the gap with zeros.
        rw_->seek = [](SDL_RWops* rw, Sint64 offset, int whence) -> Sint64 {
            MemoryOut& m = Of(rw);
            const Sint64 base = whence == RW_SEEK_SET   ? 0
                                : whence == RW_SEEK_CUR ? Sint64(m.at_)
                                                        : Sint64(m.bytes_.size());
            if (base + offset < 0) {
                return SDL_SetError("seek before the start");
            }
            m.at_ = size_t(base + offset);
            return Sint64(m.at_);
        };
        // The stream is write-only, so a read reports zero objects.
        rw_->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
        rw_->write = [](SDL_RWops* rw, const void* data, size_t size, size_t count) -> size_t {
            MemoryOut& m = Of(rw);
            const size_t n = size * count;
            // Writing inside the existing bytes overwrites them, which lets an encoder go back and
            // fill in sizes it did not know earlier. With 100 bytes held and the position at 90,
            // writing 20 grows the vector to 110.
            if (m.bytes_.size() < m.at_ + n) {
                m.bytes_.resize(m.at_ + n);
            }
            std::memcpy(m.bytes_.data() + m.at_, data, n);
            m.at_ += n;
            // SDL expects the number of objects written, not bytes.
            return count;
        };
        // Closing releases nothing, because the destructor frees the stream.
        rw_->close = [](SDL_RWops*) { return 0; };
    }
    ~MemoryOut() { SDL_FreeRW(rw_); }
    MemoryOut(const MemoryOut&) = delete;
    MemoryOut& operator=(const MemoryOut&) = delete;

    SDL_RWops* Stream() { return rw_; }
    // Moves the bytes out, so it is meant to be called once, after the encoder has finished.
    std::vector<uint8_t> Take() { return std::move(bytes_); }

private:
    static MemoryOut& Of(SDL_RWops* rw) {
        return *static_cast<MemoryOut*>(rw->hidden.unknown.data1);
    }
    SDL_RWops* rw_;
    std::vector<uint8_t> bytes_;
    size_t at_ = 0;
};

// The file that `save` (IMG_SavePNG_RW, SDL_SaveBMP_RW) makes of `s`.
std::vector<uint8_t> FileBytes(SDL_Surface* s, int (*save)(SDL_Surface*, SDL_RWops*, int)) {
    MemoryOut out;
    // The 0 tells the encoder not to close the stream, which still belongs to out.
    if (save(s, out.Stream(), 0) != 0) {
        throw std::runtime_error(std::string("sandglass-assets: cannot make a picture file: ") +
                                 SDL_GetError());
    }
    return out.Take();
}

struct RwDeleter {
    // For a stream opened from a file, SDL_RWclose closes the file and frees the stream too.
    void operator()(SDL_RWops* rw) const { SDL_RWclose(rw); }
};
using ReadStream = std::unique_ptr<SDL_RWops, RwDeleter>;

[[noreturn]] void RefuseArt(const std::string& path, const std::string& why) {
    throw std::runtime_error("sandglass-assets: cannot read art '" + path + "': " + why);
}

// Loads the PNG `path` as RGBA32. Its size is read from its header first and
// checked, so that a file claiming a huge picture costs nothing to refuse.
Surface LoadRgba(const std::string& path, int width, int height) {
    ReadStream in(SDL_RWFromFile(path.c_str(), "rb"));
    if (!in) {
        RefuseArt(path, SDL_GetError());
    }
    uint8_t header[PngHeaderSize] = {};
    // A short file simply gives a smaller count, which PngSize then refuses.
    const size_t got = SDL_RWread(in.get(), header, 1, sizeof header);
    const std::optional<PictureSize> size = PngSize(header, got);
    if (!size) {
        RefuseArt(path, "not a PNG picture (the art folder takes PNG files only)");
    }
    // Compared as unsigned, so that a header value above the int range cannot turn negative and
    // slip through.
    if (size->width != uint32_t(width) || size->height != uint32_t(height)) {
        throw std::runtime_error("sandglass-assets: " + path + ": " + std::to_string(size->width) +
                                 " x " + std::to_string(size->height) + ", expected " +
                                 std::to_string(width) + " x " + std::to_string(height));
    }
    // The header bytes were consumed above, and the decoder needs the signature at its current
    // position.
    if (SDL_RWseek(in.get(), 0, RW_SEEK_SET) != 0) {
        RefuseArt(path, SDL_GetError());
    }
    // The loader leaves the stream open, so it stays with `in` and is closed on return.
    Surface raw(IMG_LoadPNG_RW(in.get()));
    if (!raw) {
        RefuseArt(path, IMG_GetError());
    }
    if (raw->w != width || raw->h != height) { // the decoder's view, should it ever differ
        RefuseArt(path, "its picture is not the size its header gives");
    }
    // PNGs may decode to palette, grey or RGB surfaces. Converting them to one layout lets At
    // assume four bytes per pixel in R, G, B, A order.
    Surface rgba(SDL_ConvertSurfaceFormat(raw.get(), SDL_PIXELFORMAT_RGBA32, 0));
    if (!rgba) {
        throw std::runtime_error("sandglass-assets: cannot convert art '" + path +
                                 "': " + SDL_GetError());
    }
    return rgba;
}

} // namespace

// ---- PNG ------------------------------------------------------------------------

std::vector<uint8_t> PicturePng(const std::vector<uint16_t>& px, int width, int height,
                                bool keyed) {
    Surface s = NewSurface(width, height, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            uint16_t p = px[size_t(y) * width + x];
            uint8_t* o = At(s.get(), x, y);
            // Splits 5-6-5 bits: 0x07E0 gives red 0, green 63 and blue 0 before each is widened to
            // 8 bits.
            o[0] = Expand5(p >> 11);
            o[1] = Expand6((p >> 5) & 63);
            o[2] = Expand5(p & 31);
            // Without keyed, the key colour is an ordinary opaque colour.
            o[3] = keyed && p == KeyColour ? 0 : 255;
        }
    }
    return FileBytes(s.get(), IMG_SavePNG_RW);
}

std::vector<uint8_t> CanvasPng(const Canvas& c) {
    Surface s = NewSurface(c.width, c.height, SDL_PIXELFORMAT_RGBA32);
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const Rgba& p = c.At(x, y);
            uint8_t* o = At(s.get(), x, y);
            o[0] = To8(p.r);
            o[1] = To8(p.g);
            o[2] = To8(p.b);
            o[3] = To8(p.a);
        }
    }
    return FileBytes(s.get(), IMG_SavePNG_RW);
}

std::vector<uint16_t> LoadArtPng(const std::string& path, int width, int height) {
    Surface s = LoadRgba(path, width, height);
    std::vector<uint16_t> out(size_t(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = At(s.get(), x, y);
            // A 16-bit pixel has no alpha, so coverage becomes a yes or no: alpha 127 turns into
            // the key colour, while 128 keeps its full colour.
            out[size_t(y) * width + x] = p[3] < 128 ? KeyColour : Pack565(p[0], p[1], p[2]);
        }
    }
    return out;
}

Canvas LoadArtCanvas(const std::string& path, int width, int height) {
    Surface s = LoadRgba(path, width, height);
    Canvas c(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* p = At(s.get(), x, y);
            c.At(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        }
    }
    return c;
}

// ---- BMP ---------------------------------------------------------------------------

std::vector<uint8_t> IconBmp(const Canvas& c) {
    Surface s = NewSurface(c.width, c.height, SDL_PIXELFORMAT_ARGB8888);
    for (int y = 0; y < c.height; ++y) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch);
        for (int x = 0; x < c.width; ++x) {
            const Rgba& p = c.At(x, y);
            // ARGB8888 is defined on the 32-bit number, not on byte order in memory, so the pixel
            // is built with shifts and stored whole.
            row[x] = uint32_t(To8(p.a)) << 24 | uint32_t(To8(p.r)) << 16 | uint32_t(To8(p.g)) << 8 |
                     To8(p.b);
        }
    }
    return FileBytes(s.get(), SDL_SaveBMP_RW);
}

Indexed Quantise(const Canvas& c) {
    // Median cut over the picture's 8-bit colours, composited over black.
    std::vector<uint32_t> colours(c.pixels.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        const Rgba& p = c.pixels[i];
        // Multiplying by alpha is compositing over black: red 1.0 at alpha 0.5 is stored as 128.
        colours[i] =
            uint32_t(To8(p.r * p.a)) << 16 | uint32_t(To8(p.g * p.a)) << 8 | To8(p.b * p.a);
    }
    struct Box {
        size_t begin, end;
    };
    std::vector<uint32_t> sorted = colours;
    std::sort(sorted.begin(), sorted.end());
    // Channel 0 is red, 1 green and 2 blue, taken from 0xRRGGBB.
    auto channel = [](uint32_t v, int ch) { return int(v >> (16 - 8 * ch) & 255); };
    // Returns the widest spread of any channel in the box and names that channel in best; on a tie
    // the earlier channel wins. A result of 0 means the box holds a single colour.
    auto range = [&](const Box& b, int& best) {
        int widest = -1;
        for (int ch = 0; ch < 3; ++ch) {
            int lo = 255, hi = 0;
            for (size_t i = b.begin; i < b.end; ++i) {
                lo = std::min(lo, channel(sorted[i], ch));
                hi = std::max(hi, channel(sorted[i], ch));
            }
            if (hi - lo > widest) {
                widest = hi - lo;
                best = ch;
            }
        }
        return widest;
    };
    // The boxes are slices of sorted that together cover it without overlap. Each turn splits one
    // of them, so there are at most 256 and an index fits in a byte.
    std::vector<Box> boxes = {{0, sorted.size()}};
    while (boxes.size() < 256) {
        size_t pick = boxes.size();
        int pickScore = 0, pickChannel = 0;
        for (size_t i = 0; i < boxes.size(); ++i) {
            int ch = 0;
            int r = range(boxes[i], ch);
            // Weigh by population so that large smooth areas get enough shades.
            long score = long(r) * long(std::sqrt(double(boxes[i].end - boxes[i].begin)));
            // Boxes of one colour cannot be split and are passed over. A spread of 40 over 10000
            // pixels scores 40 * 100 = 4000 and beats a spread of 200 over 100 pixels, which
            // scores 2000.
            if (r > 0 && (pick == boxes.size() || score > long(pickScore))) {
                pick = i;
                pickScore = int(score);
                pickChannel = ch;
            }
        }
        if (pick == boxes.size()) {
            break; // every box holds one colour
        }
        Box b = boxes[pick];
        // Only this box's slice is reordered, so the other boxes stay valid. Comparing the whole
        // colour on a tie makes the order independent of the sort's inner workings.
        std::sort(sorted.begin() + ptrdiff_t(b.begin), sorted.begin() + ptrdiff_t(b.end),
                  [&](uint32_t x, uint32_t y) {
                      int cx = channel(x, pickChannel), cy = channel(y, pickChannel);
                      return cx != cy ? cx < cy : x < y;
                  });
        // Cut at the boundary between two values nearest the median, so the
        // halves never share a value and every box ends as one colour when
        // the picture has 256 colours or fewer.
        auto value = [&](size_t i) { return channel(sorted[i], pickChannel); };
        size_t mid = (b.begin + b.end) / 2, down = mid, up = mid;
        // down and up walk to the two ends of the run of equal values around the median. For 1 1 5
        // 5 5 5 mid starts at 3, down stops at 2 and up reaches the end.
        while (down > b.begin && value(down) == value(down - 1)) {
            --down;
        }
        while (up < b.end && value(up) == value(up - 1)) {
            ++up;
        }
        bool downOk = down > b.begin, upOk = up < b.end;
        // The nearer usable boundary wins, the lower one on a tie; in that example only down = 2
        // is usable. The box has a spread above 0, so at least one of them lies strictly inside
        // and neither half is empty.
        mid = downOk && (!upOk || mid - down <= up - mid) ? down : up;
        boxes[pick] = {b.begin, mid};
        boxes.push_back({mid, b.end});
    }
    Indexed out;
    for (const Box& b : boxes) {
        uint64_t sum[3] = {0, 0, 0};
        for (size_t i = b.begin; i < b.end; ++i) {
            for (int ch = 0; ch < 3; ++ch) {
                sum[ch] += uint64_t(channel(sorted[i], ch));
            }
        }
        // Adding n / 2 rounds the mean to the nearest value: a sum of 8 over 3 pixels gives 3. The
        // floor of 1 avoids dividing by zero for the single empty box of an empty canvas.
        uint64_t n = std::max<uint64_t>(1, b.end - b.begin);
        out.palette.push_back(uint32_t((sum[0] + n / 2) / n) << 16 |
                              uint32_t((sum[1] + n / 2) / n) << 8 | uint32_t((sum[2] + n / 2) / n));
    }
    out.index.resize(colours.size());
    for (size_t i = 0; i < colours.size(); ++i) {
        size_t best = 0;
        long bestD = -1;
        // Searches the whole palette by squared distance, as a colour may lie closer to another
        // box's mean than to its own. On equal distances the first entry is kept.
        for (size_t k = 0; k < out.palette.size(); ++k) {
            long d = 0;
            for (int ch = 0; ch < 3; ++ch) {
                long e = channel(colours[i], ch) - channel(out.palette[k], ch);
                d += e * e;
            }
            if (bestD < 0 || d < bestD) {
                bestD = d;
                best = k;
            }
        }
        out.index[i] = uint8_t(best);
    }
    // Keep only the colours in use, in ascending order, then pad with black:
    // a picture that already has 256 colours or fewer (such as the PNG
    // preview of this bitmap) then comes back with the very same bytes.
    std::vector<uint32_t> used;
    for (uint8_t k : out.index) {
        used.push_back(out.palette[k]);
    }
    std::sort(used.begin(), used.end());
    used.erase(std::unique(used.begin(), used.end()), used.end());
    for (uint8_t& k : out.index) {
        uint32_t colour = out.palette[k];
        // The colour is certain to be found, since used was gathered from these same indexes. With
        // 0xff0000 at 0 and 0x000010 at 1, both in use, the sorted order swaps them and index 0
        // becomes 1. The old palette must stay in place until this loop ends.
        k = uint8_t(std::lower_bound(used.begin(), used.end(), colour) - used.begin());
    }
    out.palette = used;
    out.palette.resize(256, 0);
    return out;
}

Canvas Quantised(const Canvas& c) {
    Indexed q = Quantise(c);
    Canvas out(c.width, c.height);
    // Looks up the same indexes and palette that BitmapBmp stores, so for the same canvas both
    // show the same colours.
    for (size_t i = 0; i < out.pixels.size(); ++i) {
        out.pixels[i] = Hex(q.palette[q.index[i]]);
    }
    return out;
}

std::vector<uint8_t> BitmapBmp(const Canvas& c) {
    Indexed q = Quantise(c);
    Surface s = NewSurface(c.width, c.height, SDL_PIXELFORMAT_INDEX8);
    SDL_Color colours[256];
    for (int k = 0; k < 256; ++k) {
        uint32_t v = q.palette[size_t(k)];
        // The casts keep the low 8 bits, so each shift alone is enough to pick out a channel.
        colours[k] = {uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v), 255};
    }
    SDL_SetPaletteColors(s->format->palette, colours, 0, 256);
    for (int y = 0; y < c.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(s->pixels) + size_t(y) * s->pitch;
        // The indexes are packed c.width to a row, while the surface may pad its rows, so they are
        // copied row by row.
        std::copy_n(q.index.begin() + ptrdiff_t(y) * c.width, c.width, row);
    }
    return FileBytes(s.get(), SDL_SaveBMP_RW);
}

} // namespace assets
