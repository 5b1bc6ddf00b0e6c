#include "animated_picture.h"
#include "animated_webp.h"
#include "exceptions.h"

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

namespace platform {

namespace {

[[noreturn]] void Fail(const std::string& name, const std::string& why) {
    throw Exception("Unable to write " + name + ": " + why);
}

// Checks the clip's shape; the byte size of one frame.
std::size_t CheckClip(const std::string& name, const TClip& clip) {
    if (clip.Frames.empty()) Fail(name, "no frames");
    if (clip.Width <= 0 || clip.Height <= 0 || clip.Width > 65535 || clip.Height > 65535)
        Fail(name, "bad picture size");
    if (clip.Channels != 3 && clip.Channels != 4) Fail(name, "frames neither RGB nor RGBA");
    if (clip.DurationsMs.size() != clip.Frames.size()) Fail(name, "a frame without a duration");
    const std::size_t size = static_cast<std::size_t>(clip.Width) *
                             static_cast<std::size_t>(clip.Height) *
                             static_cast<std::size_t>(clip.Channels);
    for (std::size_t i = 0; i < clip.Frames.size(); ++i) {
        if (clip.Frames[i].size() != size) Fail(name, "a frame of the wrong size");
        if (clip.DurationsMs[i] < 1) Fail(name, "a frame of no duration");
    }
    return size;
}

} // namespace

std::vector<std::uint8_t> EncodeAnimatedWebP(const std::string& Name, const TClip& Clip,
                                             std::optional<int> Quality) {
    CheckClip(Name, Clip);
    TAnimatedWebP webp(Name, Clip.Width, Clip.Height,
                       {.Quality = Quality, .Method = 4, .Alpha = Clip.Channels == 4});
    int timestamp = 0;
    for (std::size_t i = 0; i < Clip.Frames.size(); ++i) {
        const std::uint8_t* pixels = Clip.Frames[i].data();
        if (Clip.Channels == 4)
            webp.AddRGBA(pixels, Clip.Width * 4, timestamp);
        else
            webp.AddRGB(pixels, Clip.Width * 3, timestamp);
        timestamp += Clip.DurationsMs[i];
    }
    return webp.Finish(timestamp);
}

namespace {

struct TLiqDelete {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
    void operator()(liq_image* i) const { liq_image_destroy(i); }
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
template <typename T> using TLiq = std::unique_ptr<T, TLiqDelete>;

// The colours of a GIF's palette, and the index that stands for its transparent one while
// frames are prepared: a pixel with nothing drawn, or of a later frame left as the frame before
// showed it, so that those runs compress to little. The file's palette is the smallest of a
// power of two entries holding the colours and, last, the transparent one (TPalette).
constexpr unsigned MostColours = 255;
constexpr GifPixelType ShowThrough = 255;
// libimagequant's quality (0 to 100) that a palette it chooses is to reach with fewest colours.
constexpr int TargetQuality = 99;

// Whether pixel P (counted from the frame's first) of a clip's frame has nothing drawn.
bool IsClear(const TClip& clip, const std::vector<std::uint8_t>& frame, std::size_t p) {
    return clip.Channels == 4 && frame[p * 4 + 3] < 128;
}

// The colour of pixel P of a clip's frame, 0xRRGGBB.
std::uint32_t ColourAt(const TClip& clip, const std::vector<std::uint8_t>& frame, std::size_t p) {
    const std::uint8_t* c = frame.data() + p * static_cast<std::size_t>(clip.Channels);
    return (std::uint32_t{c[0]} << 16) | (std::uint32_t{c[1]} << 8) | c[2];
}

int AppendBytes(GifFileType* gif, const GifByteType* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(gif->UserData);
    out->insert(out->end(), data, data + size);
    return size;
}

// The giflib file written into a byte vector; closed (and its trailer written) by Close or,
// after a failure, by the destructor.
class TGifWriter {
public:
    explicit TGifWriter(const std::string& name) : Name(name) {
        int error = 0;
        Gif = EGifOpen(&Bytes, AppendBytes, &error);
        if (!Gif) Fail(Name, GifErrorString(error));
    }
    ~TGifWriter() {
        if (Gif) EGifCloseFile(Gif, nullptr);
    }
    TGifWriter(const TGifWriter&) = delete;
    TGifWriter& operator=(const TGifWriter&) = delete;

    GifFileType* operator->() const { return Gif; }
    GifFileType* get() const { return Gif; }
    void Check(int status) const {
        if (status != GIF_OK) Fail(Name, GifErrorString(Gif->Error));
    }
    std::vector<std::uint8_t> Close() {
        int error = 0;
        const int status = EGifCloseFile(Gif, &error);
        Gif = nullptr;
        if (status != GIF_OK) Fail(Name, GifErrorString(error));
        return std::move(Bytes);
    }

private:
    std::string Name;
    std::vector<std::uint8_t> Bytes;
    GifFileType* Gif = nullptr;
};

// A frame's rectangle in the picture.
struct TRect {
    int X, Y, W, H;
};

// The file's palette: Map holds the clip's colours first, then up to Clear, its last entry,
// which is transparent.
struct TPalette {
    ColorMapObject* Map;
    GifPixelType Clear;
};

// Writes the image of Pixels (Rect's, row by row) into Gif.
void WriteImage(TGifWriter& gif, const TRect& rect, std::vector<GifPixelType>& pixels) {
    gif.Check(EGifPutImageDesc(gif.get(), rect.X, rect.Y, rect.W, rect.H, false, nullptr));
    for (int y = 0; y < rect.H; ++y)
        gif.Check(EGifPutLine(gif.get(),
                              pixels.data() +
                                  static_cast<std::size_t>(y) * static_cast<std::size_t>(rect.W),
                              rect.W));
}

// The bytes Pixels take as one image of a file with a 256-colour palette.
std::size_t CompressedSize(const std::string& name, const TPalette& palette, const TRect& rect,
                           std::vector<GifPixelType>& pixels) {
    TGifWriter scratch(name);
    scratch.Check(
        EGifPutScreenDesc(scratch.get(), rect.X + rect.W, rect.Y + rect.H, 8, 0, palette.Map));
    WriteImage(scratch, rect, pixels);
    return scratch.Close().size();
}

// The clip's own colours (of pixels with something drawn), in increasing RGB order, and each
// frame's pixels as indices of them (ShowThrough where nothing is drawn); how many colours, or
// nullopt (nothing filled) when it has more than MostColours.
std::optional<std::size_t> ExactIndices(const TClip& clip, GifColorType (&colours)[256],
                                        std::vector<std::vector<GifPixelType>>& indices) {
    const std::size_t pixels =
        static_cast<std::size_t>(clip.Width) * static_cast<std::size_t>(clip.Height);
    std::vector<std::uint8_t> seen(std::size_t{1} << 24);
    std::size_t count = 0;
    for (const std::vector<std::uint8_t>& frame : clip.Frames)
        for (std::size_t p = 0; p < pixels; ++p) {
            if (IsClear(clip, frame, p)) continue;
            const std::uint32_t rgb = ColourAt(clip, frame, p);
            if (seen[rgb]) continue;
            if (++count > MostColours) return std::nullopt;
            seen[rgb] = 1;
        }
    // The index of each colour, by its place in RGB order.
    std::vector<std::uint32_t> palette;
    for (std::uint32_t rgb = 0; rgb < seen.size(); ++rgb)
        if (seen[rgb]) palette.push_back(rgb);
    std::vector<GifPixelType> index(std::size_t{1} << 24);
    for (std::size_t i = 0; i < palette.size(); ++i) {
        index[palette[i]] = static_cast<GifPixelType>(i);
        colours[i] = {static_cast<GifByteType>(palette[i] >> 16),
                      static_cast<GifByteType>(palette[i] >> 8),
                      static_cast<GifByteType>(palette[i])};
    }
    for (std::size_t f = 0; f < clip.Frames.size(); ++f) {
        const std::vector<std::uint8_t>& frame = clip.Frames[f];
        indices[f].resize(pixels);
        for (std::size_t p = 0; p < pixels; ++p)
            indices[f][p] = IsClear(clip, frame, p) ? ShowThrough : index[ColourAt(clip, frame, p)];
    }
    return count;
}

// The palette libimagequant chooses for the whole clip (every frame in one histogram), and each
// frame mapped to it without dithering, whose patterns would crawl from frame to frame. Pixels
// with nothing drawn are given to libimagequant as transparent black, for which one entry of
// its palette is kept (its others the MostColours), and are ShowThrough. Returns how many
// colours.
std::size_t QuantisedIndices(const std::string& name, const TClip& clip,
                             GifColorType (&colours)[256],
                             std::vector<std::vector<GifPixelType>>& indices) {
    const int w = clip.Width, h = clip.Height;
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const bool alpha = clip.Channels == 4;
    TLiq<liq_attr> attr(liq_attr_create());
    if (!attr) Fail(name, "out of memory");
    liq_set_max_colors(attr.get(), alpha ? MostColours + 1 : MostColours);
    liq_set_speed(attr.get(), 4);
    // No more colours than it takes to come within a hair of the clip's own (libimagequant's
    // quality 99, where the difference is not to be seen): fewer colours give LZW longer runs
    // and, under 128, shorter codes.
    liq_set_quality(attr.get(), 0, TargetQuality);
    TLiq<liq_histogram> histogram(liq_histogram_create(attr.get()));
    if (!histogram) Fail(name, "out of memory");
    if (alpha && liq_histogram_add_fixed_color(histogram.get(), liq_color{0, 0, 0, 0}, 0) != LIQ_OK)
        Fail(name, "unable to quantise a frame");
    std::vector<std::vector<std::uint8_t>> rgba(clip.Frames.size());
    std::vector<TLiq<liq_image>> images;
    for (std::size_t f = 0; f < clip.Frames.size(); ++f) {
        rgba[f].resize(pixels * 4);
        std::uint8_t* out = rgba[f].data();
        for (std::size_t p = 0; p < pixels; ++p, out += 4) {
            const std::uint32_t rgb = ColourAt(clip, clip.Frames[f], p);
            const bool clear = IsClear(clip, clip.Frames[f], p);
            out[0] = clear ? 0 : static_cast<std::uint8_t>(rgb >> 16);
            out[1] = clear ? 0 : static_cast<std::uint8_t>(rgb >> 8);
            out[2] = clear ? 0 : static_cast<std::uint8_t>(rgb);
            out[3] = clear ? 0 : 255;
        }
        images.emplace_back(liq_image_create_rgba(attr.get(), rgba[f].data(), w, h, 0));
        if (!images.back() ||
            liq_histogram_add_image(histogram.get(), attr.get(), images.back().get()) != LIQ_OK)
            Fail(name, "unable to quantise a frame");
    }
    liq_result* quantised = nullptr;
    if (liq_histogram_quantize(histogram.get(), attr.get(), &quantised) != LIQ_OK)
        Fail(name, "unable to choose a palette");
    const TLiq<liq_result> result(quantised);
    liq_set_dithering_level(result.get(), 0.0f);
    // libimagequant's entries in the file's order: its opaque ones first, in its order, then
    // the transparent one as ShowThrough.
    std::vector<GifPixelType> order(256, ShowThrough);
    std::vector<std::uint32_t> opaque; // the colours of the file's indices, 0xRRGGBB
    for (std::size_t f = 0; f < clip.Frames.size(); ++f) {
        indices[f].resize(pixels);
        if (liq_write_remapped_image(result.get(), images[f].get(), indices[f].data(), pixels) !=
            LIQ_OK)
            Fail(name, "unable to map a frame to the palette");
    }
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count && i < 256; ++i) {
        const liq_color& c = palette->entries[i];
        if (alpha && c.a < 128) continue;
        if (opaque.size() == MostColours) Fail(name, "unable to choose a palette");
        order[i] = static_cast<GifPixelType>(opaque.size());
        colours[opaque.size()] = {c.r, c.g, c.b};
        opaque.push_back((std::uint32_t{c.r} << 16) | (std::uint32_t{c.g} << 8) | c.b);
    }
    if (opaque.empty()) Fail(name, "unable to choose a palette");
    for (std::size_t f = 0; f < clip.Frames.size(); ++f)
        for (std::size_t p = 0; p < pixels; ++p) {
            GifPixelType& i = indices[f][p];
            i = order[i];
            if (IsClear(clip, clip.Frames[f], p)) {
                i = ShowThrough;
            } else if (i == ShowThrough) {
                // Something drawn, taken for nothing: its nearest opaque entry instead.
                const std::uint32_t rgb = ColourAt(clip, clip.Frames[f], p);
                long best = std::numeric_limits<long>::max();
                for (std::size_t k = 0; k < opaque.size(); ++k) {
                    long d = 0;
                    for (int shift : {0, 8, 16}) {
                        const long e = static_cast<long>((rgb >> shift) & 0xFF) -
                                       static_cast<long>((opaque[k] >> shift) & 0xFF);
                        d += e * e;
                    }
                    if (d < best) best = d, i = static_cast<GifPixelType>(k);
                }
            }
        }
    return opaque.size();
}

// A frame's changed pixels: the rectangle [X0, X1) x [Y0, Y1) holding them all (empty while
// X1 <= X0).
struct TBox {
    int X0, Y0, X1 = 0, Y1 = 0;
    void Add(int x0, int x1, int y) {
        X0 = std::min(X0, x0), X1 = std::max(X1, x1);
        Y0 = std::min(Y0, y), Y1 = std::max(Y1, y + 1);
    }
};

// The bytes of a frame's rectangle, ShowThrough written as Clear: its pixels as they are
// (Plain), or with those the canvas already shows as ShowThrough (Masked), or those written as
// they are where the pixel before in the rectangle's order was written so too, continuing its
// run, else ShowThrough (Runs).
enum class TFill { Plain, Masked, Runs };

std::vector<GifPixelType> FillRect(const TRect& rect, int width,
                                   const std::vector<GifPixelType>& now,
                                   const std::vector<GifPixelType>& canvas, TFill fill,
                                   GifPixelType clear) {
    std::vector<GifPixelType> out;
    out.reserve(static_cast<std::size_t>(rect.W) * static_cast<std::size_t>(rect.H));
    GifPixelType last = ShowThrough;
    for (int y = rect.Y; y < rect.Y + rect.H; ++y) {
        const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
        for (int x = rect.X; x < rect.X + rect.W; ++x) {
            const std::size_t at = row + static_cast<std::size_t>(x);
            GifPixelType p = now[at];
            if (fill != TFill::Plain && p == canvas[at] && (fill == TFill::Masked || p != last))
                p = ShowThrough;
            last = p;
            out.push_back(p == ShowThrough ? clear : p);
        }
    }
    return out;
}

} // namespace

std::vector<std::uint8_t> EncodeAnimatedGIF(const std::string& Name, const TClip& Clip) {
    CheckClip(Name, Clip);
    const int w = Clip.Width, h = Clip.Height;
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    const bool alpha = Clip.Channels == 4;

    // One palette for the whole clip: its own colours when it has no more than 255, else those
    // libimagequant chooses.
    GifColorType colours[256] = {};
    std::vector<std::vector<GifPixelType>> indices(Clip.Frames.size());
    std::optional<std::size_t> count = ExactIndices(Clip, colours, indices);
    if (!count) count = QuantisedIndices(Name, Clip, colours, indices);
    // The fewer the entries, the shorter LZW's codes: 2 at least, as GIF asks.
    int bits = 1;
    while ((std::size_t{1} << bits) < *count + 1)
        ++bits;
    const TPalette palette{GifMakeMapObject(1 << bits, colours),
                           static_cast<GifPixelType>((1 << bits) - 1)};
    if (!palette.Map) Fail(Name, "out of memory");
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> ownedMap(palette.Map,
                                                                              GifFreeMapObject);

    TGifWriter gif(Name);
    EGifSetGifVersion(gif.get(), true);
    gif.Check(EGifPutScreenDesc(gif.get(), w, h, 8, alpha ? palette.Clear : 0, palette.Map));
    // NETSCAPE2.0: loop for ever (a loop count of 0).
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    gif.Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
    gif.Check(EGifPutExtensionBlock(gif.get(), 11, netscape));
    gif.Check(EGifPutExtensionBlock(gif.get(), 3, loop));
    gif.Check(EGifPutExtensionTrailer(gif.get()));

    // What a viewer shows before each frame: nothing at first, then each frame whole, less
    // what its disposal cleared.
    std::vector<GifPixelType> canvas(pixels, ShowThrough);
    long clipMs = 0;  // where the frame starts in the clip
    long startCs = 0; // where the frame starts in the file, in hundredths
    for (std::size_t f = 0; f < indices.size(); ++f) {
        const std::vector<GifPixelType>& now = indices[f];
        const std::vector<GifPixelType>& next = indices[(f + 1) % indices.size()];
        // The rectangle of the pixels that differ from the canvas (the whole first frame, as a
        // viewer may or may not clear the canvas when the clip starts again), and of those the
        // next frame clears.
        TBox box{w, h};
        bool clears = false; // cleared after its time
        for (int y = 0; y < h; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            const auto differs = [&](int x) {
                const std::size_t at = row + static_cast<std::size_t>(x);
                return f == 0 || now[at] != canvas[at];
            };
            if (f == 0 || std::memcmp(now.data() + row, canvas.data() + row,
                                      static_cast<std::size_t>(w)) != 0) {
                int a = 0, b = w;
                while (!differs(a))
                    ++a;
                while (!differs(b - 1))
                    --b;
                box.Add(a, b, y);
            }
            if (!alpha) continue;
            for (int x = 0; x < w; ++x) {
                const std::size_t at = row + static_cast<std::size_t>(x);
                if (next[at] == ShowThrough && now[at] != ShowThrough) {
                    clears = true;
                    box.Add(x, x + 1, y);
                }
            }
        }
        // One pixel when nothing changed, as a frame must have one.
        if (box.X1 <= box.X0) box = {0, 0, 1, 1};
        const TRect rect{box.X0, box.Y0, box.X1 - box.X0, box.Y1 - box.Y0};
        // The smallest once compressed of the ways to fill the rectangle (Plain alone for the
        // first frame, drawn whole).
        std::vector<GifPixelType> best =
            FillRect(rect, w, now, canvas, TFill::Plain, palette.Clear);
        bool showsThrough = alpha;
        if (f > 0) {
            std::size_t bestSize = CompressedSize(Name, palette, rect, best);
            for (const TFill fill : {TFill::Masked, TFill::Runs}) {
                std::vector<GifPixelType> other =
                    FillRect(rect, w, now, canvas, fill, palette.Clear);
                const std::size_t size = CompressedSize(Name, palette, rect, other);
                if (size < bestSize) best = std::move(other), bestSize = size, showsThrough = true;
            }
        }
        for (int y = rect.Y; y < rect.Y + rect.H; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = rect.X; x < rect.X + rect.W; ++x) {
                const std::size_t at = row + static_cast<std::size_t>(x);
                canvas[at] = clears ? ShowThrough : now[at];
            }
        }

        clipMs += Clip.DurationsMs[f];
        const long endCs = std::max(startCs + 1, (clipMs + 5) / 10);
        GraphicsControlBlock control{};
        control.DisposalMode = clears ? DISPOSE_BACKGROUND : DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(std::min(endCs - startCs, 65535L));
        control.TransparentColor = showsThrough ? palette.Clear : NO_TRANSPARENT_COLOR;
        startCs = endCs;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        gif.Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension));
        WriteImage(gif, rect, best);
    }
    return gif.Close();
}

} // namespace platform
