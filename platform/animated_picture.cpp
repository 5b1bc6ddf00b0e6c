#include "animated_picture.h"
#include "exceptions.h"

#include <gif_lib.h>
#include <libimagequant.h>
#include <webp/encode.h>
#include <webp/mux.h>

#include <algorithm>
#include <cstring>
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
    if (clip.DurationsMs.size() != clip.Frames.size()) Fail(name, "a frame without a duration");
    const std::size_t size =
        static_cast<std::size_t>(clip.Width) * static_cast<std::size_t>(clip.Height) * 3;
    for (std::size_t i = 0; i < clip.Frames.size(); ++i) {
        if (clip.Frames[i].size() != size) Fail(name, "a frame of the wrong size");
        if (clip.DurationsMs[i] < 1) Fail(name, "a frame of no duration");
    }
    return size;
}

struct TAnimEncoderDelete {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

} // namespace

std::vector<std::uint8_t> EncodeAnimatedWebP(const std::string& Name, const TClip& Clip,
                                             std::optional<int> Quality) {
    CheckClip(Name, Clip);
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) Fail(Name, "libwebp version mismatch");
    options.anim_params.loop_count = 0; // for ever
    options.anim_params.bgcolor = 0xFF000000;
    options.allow_mixed = 0;
    options.minimize_size = 0;
    options.kmin = 0;
    options.kmax = 0; // no forced key frames: every frame may be a difference
    std::unique_ptr<WebPAnimEncoder, TAnimEncoderDelete> encoder(
        WebPAnimEncoderNew(Clip.Width, Clip.Height, &options));
    if (!encoder) Fail(Name, "out of memory");

    WebPConfig config;
    if (!WebPConfigInit(&config)) Fail(Name, "libwebp version mismatch");
    if (Quality) {
        config.lossless = 0;
        config.quality = static_cast<float>(*Quality);
    } else {
        config.lossless = 1;
        config.quality = 75; // the effort of lossless coding, libwebp's default
        config.exact = 1;
    }
    config.method = 4;
    config.thread_level = 0;
    if (!WebPValidateConfig(&config)) Fail(Name, "bad encoder settings");

    WebPPicture picture;
    if (!WebPPictureInit(&picture)) Fail(Name, "libwebp version mismatch");
    picture.use_argb = 1;
    picture.width = Clip.Width;
    picture.height = Clip.Height;
    const auto freePicture = [](WebPPicture* p) { WebPPictureFree(p); };
    std::unique_ptr<WebPPicture, decltype(freePicture)> owned(&picture, freePicture);
    int timestamp = 0;
    for (std::size_t i = 0; i < Clip.Frames.size(); ++i) {
        if (!WebPPictureImportRGB(&picture, Clip.Frames[i].data(), Clip.Width * 3))
            Fail(Name, "out of memory");
        if (!WebPAnimEncoderAdd(encoder.get(), &picture, timestamp, &config))
            Fail(Name, WebPAnimEncoderGetError(encoder.get()));
        timestamp += Clip.DurationsMs[i];
    }
    // The end of the last frame.
    if (!WebPAnimEncoderAdd(encoder.get(), nullptr, timestamp, nullptr))
        Fail(Name, WebPAnimEncoderGetError(encoder.get()));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(encoder.get(), &data))
        Fail(Name, WebPAnimEncoderGetError(encoder.get()));
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

namespace {

struct TLiqDelete {
    void operator()(liq_attr* a) const { liq_attr_destroy(a); }
    void operator()(liq_histogram* h) const { liq_histogram_destroy(h); }
    void operator()(liq_image* i) const { liq_image_destroy(i); }
    void operator()(liq_result* r) const { liq_result_destroy(r); }
};
template <typename T> using TLiq = std::unique_ptr<T, TLiqDelete>;

// The colours of a GIF's palette; its last index, Unchanged, is transparent: a pixel of a
// later frame that is as in the frame before, so that those runs compress to little.
constexpr unsigned MostColours = 255;
constexpr GifPixelType Unchanged = 255;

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
std::size_t CompressedSize(const std::string& name, const TRect& rect,
                           std::vector<GifPixelType>& pixels) {
    TGifWriter scratch(name);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    if (!map) Fail(name, "out of memory");
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> owned(map, GifFreeMapObject);
    scratch.Check(EGifPutScreenDesc(scratch.get(), rect.X + rect.W, rect.Y + rect.H, 8, 0, map));
    WriteImage(scratch, rect, pixels);
    return scratch.Close().size();
}

// The clip's own colours, in increasing RGB order, and each frame's pixels as indices of them;
// false (nothing filled) when it has more than MostColours.
bool ExactIndices(const TClip& clip, GifColorType (&colours)[256],
                  std::vector<std::vector<GifPixelType>>& indices) {
    std::vector<std::uint8_t> seen(std::size_t{1} << 24);
    std::size_t count = 0;
    for (const std::vector<std::uint8_t>& frame : clip.Frames)
        for (std::size_t p = 0; p < frame.size(); p += 3) {
            const std::uint32_t rgb =
                (std::uint32_t{frame[p]} << 16) | (std::uint32_t{frame[p + 1]} << 8) | frame[p + 2];
            if (seen[rgb]) continue;
            if (++count > MostColours) return false;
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
        indices[f].resize(frame.size() / 3);
        for (std::size_t p = 0, q = 0; p < frame.size(); p += 3, ++q)
            indices[f][q] = index[(std::uint32_t{frame[p]} << 16) |
                                  (std::uint32_t{frame[p + 1]} << 8) | frame[p + 2]];
    }
    return true;
}

// The palette libimagequant chooses for the whole clip (every frame in one histogram), and each
// frame mapped to it without dithering, whose patterns would crawl from frame to frame.
void QuantisedIndices(const std::string& name, const TClip& clip, GifColorType (&colours)[256],
                      std::vector<std::vector<GifPixelType>>& indices) {
    const int w = clip.Width, h = clip.Height;
    const std::size_t pixels = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
    TLiq<liq_attr> attr(liq_attr_create());
    if (!attr) Fail(name, "out of memory");
    liq_set_max_colors(attr.get(), MostColours);
    liq_set_speed(attr.get(), 4);
    TLiq<liq_histogram> histogram(liq_histogram_create(attr.get()));
    std::vector<std::vector<std::uint8_t>> rgba(clip.Frames.size());
    std::vector<TLiq<liq_image>> images;
    for (std::size_t f = 0; f < clip.Frames.size(); ++f) {
        rgba[f].resize(pixels * 4);
        const std::uint8_t* in = clip.Frames[f].data();
        std::uint8_t* out = rgba[f].data();
        for (std::size_t p = 0; p < pixels; ++p, in += 3, out += 4) {
            out[0] = in[0];
            out[1] = in[1];
            out[2] = in[2];
            out[3] = 255;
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
    for (std::size_t f = 0; f < clip.Frames.size(); ++f) {
        indices[f].resize(pixels);
        if (liq_write_remapped_image(result.get(), images[f].get(), indices[f].data(), pixels) !=
            LIQ_OK)
            Fail(name, "unable to map a frame to the palette");
    }
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count && i < MostColours; ++i)
        colours[i] = {palette->entries[i].r, palette->entries[i].g, palette->entries[i].b};
}

} // namespace

std::vector<std::uint8_t> EncodeAnimatedGIF(const std::string& Name, const TClip& Clip) {
    CheckClip(Name, Clip);
    const int w = Clip.Width, h = Clip.Height;

    // One palette for the whole clip: its own colours when it has no more than 255, else those
    // libimagequant chooses.
    GifColorType colours[256] = {};
    std::vector<std::vector<GifPixelType>> indices(Clip.Frames.size());
    if (!ExactIndices(Clip, colours, indices)) QuantisedIndices(Name, Clip, colours, indices);
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map) Fail(Name, "out of memory");
    const std::unique_ptr<ColorMapObject, void (*)(ColorMapObject*)> ownedMap(map,
                                                                              GifFreeMapObject);

    TGifWriter gif(Name);
    EGifSetGifVersion(gif.get(), true);
    gif.Check(EGifPutScreenDesc(gif.get(), w, h, 8, 0, map));
    // NETSCAPE2.0: loop for ever (a loop count of 0).
    static const GifByteType netscape[] = "NETSCAPE2.0";
    static const GifByteType loop[] = {1, 0, 0};
    gif.Check(EGifPutExtensionLeader(gif.get(), APPLICATION_EXT_FUNC_CODE));
    gif.Check(EGifPutExtensionBlock(gif.get(), 11, netscape));
    gif.Check(EGifPutExtensionBlock(gif.get(), 3, loop));
    gif.Check(EGifPutExtensionTrailer(gif.get()));

    long clipMs = 0;  // where the frame starts in the clip
    long startCs = 0; // where the frame starts in the file, in hundredths
    for (std::size_t f = 0; f < indices.size(); ++f) {
        // The rectangle of the pixels that changed (the whole first frame); one pixel when
        // nothing did, as a frame must have one.
        int x0 = 0, y0 = 0, x1 = w, y1 = h;
        if (f > 0) {
            const GifPixelType* now = indices[f].data();
            const GifPixelType* before = indices[f - 1].data();
            x0 = w, y0 = h, x1 = 0, y1 = 0;
            for (int y = 0; y < h; ++y) {
                const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
                if (std::memcmp(now + row, before + row, static_cast<std::size_t>(w)) == 0)
                    continue;
                y0 = std::min(y0, y);
                y1 = y + 1;
                int a = 0, b = w;
                while (now[row + static_cast<std::size_t>(a)] ==
                       before[row + static_cast<std::size_t>(a)])
                    ++a;
                while (now[row + static_cast<std::size_t>(b - 1)] ==
                       before[row + static_cast<std::size_t>(b - 1)])
                    --b;
                x0 = std::min(x0, a);
                x1 = std::max(x1, b);
            }
            if (x1 <= x0) x0 = y0 = 0, x1 = y1 = 1;
        }
        const TRect rect{x0, y0, x1 - x0, y1 - y0};
        // The rectangle's pixels as they are, and with those unchanged from the frame before
        // transparent: the smaller of the two once compressed is written (the first helps a
        // still camera, where most of the rectangle stays; the second a turning one, where
        // scattered unchanged pixels break the runs of colours).
        std::vector<GifPixelType> plain, masked;
        plain.reserve(static_cast<std::size_t>(rect.W) * static_cast<std::size_t>(rect.H));
        for (int y = y0; y < y1; ++y) {
            const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = x0; x < x1; ++x) {
                const std::size_t at = row + static_cast<std::size_t>(x);
                plain.push_back(indices[f][at]);
                if (f > 0)
                    masked.push_back(indices[f][at] == indices[f - 1][at] ? Unchanged
                                                                          : indices[f][at]);
            }
        }
        const bool useMask =
            f > 0 && CompressedSize(Name, rect, masked) < CompressedSize(Name, rect, plain);

        clipMs += Clip.DurationsMs[f];
        const long endCs = std::max(startCs + 1, (clipMs + 5) / 10);
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSE_DO_NOT;
        control.UserInputFlag = false;
        control.DelayTime = static_cast<int>(std::min(endCs - startCs, 65535L));
        control.TransparentColor = useMask ? Unchanged : NO_TRANSPARENT_COLOR;
        startCs = endCs;
        GifByteType extension[4];
        EGifGCBToExtension(&control, extension);
        gif.Check(EGifPutExtension(gif.get(), GRAPHICS_EXT_FUNC_CODE, 4, extension));
        WriteImage(gif, rect, useMask ? masked : plain);
    }
    return gif.Close();
}

} // namespace platform
