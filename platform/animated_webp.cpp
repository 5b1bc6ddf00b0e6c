/*
 * Turns rows of pixels into WebP files in memory by two separate routes through libwebp. In the
 * first, one object keeps an animation encoder, a configuration and a reusable picture: the
 * constructor sets them up, each added frame passes through one shared Add that checks and encodes
 * it, and Finish closes the clip and gives up the encoder. In the second, free functions encode
 * stills that share no state, and the mux library later joins them without encoding them again.
 * Both report failure by throwing through Fail, with libwebp's C objects released by deleters, a
 * destructor or explicit calls.
 */
#include "animated_webp.h"
#include "exceptions.h"

#include <webp/encode.h>
#include <webp/mux.h>

namespace platform {

namespace {

[[noreturn]] void Fail(const std::string& name, const std::string& why) {
    throw Exception("Unable to write " + name + ": " + why);
}

} // namespace

// Lets unique_ptr release the encoder through libwebp's own function, also when a check throws
// halfway.
struct TAnimEncoderDelete {
    void operator()(WebPAnimEncoder* e) const { WebPAnimEncoderDelete(e); }
};

// Holds what libwebp needs between calls, so that the class's header names no libwebp type.
struct TAnimatedWebP::TState {
    std::string Name;
    int Width = 0, Height = 0;
    std::unique_ptr<WebPAnimEncoder, TAnimEncoderDelete> Encoder;
    WebPConfig Config{};
    // Zeroed at once because ~TState frees it even when the constructor throws before
    // WebPPictureInit; freeing a picture with null buffers does nothing.
    WebPPicture Picture{};
    int Frames = 0;
    // Below every valid timestamp, so the first frame's 0 passes the test for strictly rising
    // times.
    int LastTimestamp = -1;
    bool Alpha = false;

    ~TState() { WebPPictureFree(&Picture); }
};

TAnimatedWebP::TAnimatedWebP(const std::string& Name, int Width, int Height,
                             const TWebPSettings& Settings)
    : State(std::make_unique<TState>()) {
    TState& s = *State;
    s.Name = Name;
    s.Width = Width;
    s.Height = Height;
    s.Alpha = Settings.Alpha;
    // 16383 is the largest side a WebP image can have. The limit also keeps the row arithmetic in
    // Add small: 16383 * 4 is 65532 bytes.
    if (Width <= 0 || Height <= 0 || Width > 16383 || Height > 16383)
        Fail(Name, "bad picture size");
    WebPAnimEncoderOptions options;
    if (!WebPAnimEncoderOptionsInit(&options)) Fail(Name, "libwebp version mismatch");
    options.anim_params.loop_count = 0; // for ever
    // A hint for players that show the canvas on a colour: opaque black, or nothing with alpha.
    options.anim_params.bgcolor = Settings.Alpha ? 0x00000000 : 0xFF000000;
    // Frames are not tried both ways: each is coded lossy or lossless as Config says.
    options.allow_mixed = 0;
    options.minimize_size = 0;
    options.kmin = 0;
    options.kmax = 0; // no forced key frames: every frame may be a difference
    s.Encoder.reset(WebPAnimEncoderNew(Width, Height, &options));
    if (!s.Encoder) Fail(Name, "out of memory");

    if (!WebPConfigInit(&s.Config)) Fail(Name, "libwebp version mismatch");
    // Tests whether a quality was given, not its value: a Quality of 0 means lossy at 0, not
    // lossless.
    if (Settings.Quality) {
        s.Config.lossless = 0;
        s.Config.quality = static_cast<float>(*Settings.Quality);
    } else {
        s.Config.lossless = 1;
        // The effort of lossless coding: below libwebp's default of 75, which takes about twice
        // as long for files within a few tenths of a percent of these (40-frame turntables of
        // the shared players, smaller as often as larger).
        s.Config.quality = 50;
        // The colours under alpha 0 kept as given only in a clip with alpha, where they are
        // the clip's own; in one without, the only such pixels are those the animation encoder
        // makes transparent to show the frame before, whose colours no one sees.
        s.Config.exact = Settings.Alpha;
    }
    s.Config.method = Settings.Method;
    s.Config.thread_level = 0;
    // Catches a quality outside 0 to 100 or a method outside 0 to 6 before any frame is taken.
    if (!WebPValidateConfig(&s.Config)) Fail(Name, "bad encoder settings");

    if (!WebPPictureInit(&s.Picture)) Fail(Name, "libwebp version mismatch");
    // The import calls then fill the ARGB buffer instead of converting to YUV at once, which would
    // lose colour detail even in a lossless clip.
    s.Picture.use_argb = 1;
    s.Picture.width = Width;
    s.Picture.height = Height;
}

// Defined here, where TState is complete, since unique_ptr cannot delete an incomplete type.
TAnimatedWebP::~TAnimatedWebP() = default;

int TAnimatedWebP::Width() const {
    return State->Width;
}
int TAnimatedWebP::Height() const {
    return State->Height;
}
int TAnimatedWebP::FramesAdded() const {
    return State->Frames;
}

void TAnimatedWebP::AddRGB(const std::uint8_t* Rows, int Stride, int TimestampMs) {
    Add(Rows, Stride, TLayout::RGB, TimestampMs);
}

void TAnimatedWebP::AddRGBA(const std::uint8_t* Rows, int Stride, int TimestampMs) {
    Add(Rows, Stride, TLayout::RGBA, TimestampMs);
}

void TAnimatedWebP::AddRGBX(const std::uint8_t* Rows, int Stride, int TimestampMs) {
    Add(Rows, Stride, TLayout::RGBX, TimestampMs);
}

void TAnimatedWebP::AddBGRX(const std::uint8_t* Rows, int Stride, int TimestampMs) {
    Add(Rows, Stride, TLayout::BGRX, TimestampMs);
}

// Checks come before the import, so a refused frame never reaches the encoder. The last timestamp
// and the count move on only after the encoder has accepted the frame.
void TAnimatedWebP::Add(const std::uint8_t* Rows, int Stride, TLayout Layout, int TimestampMs) {
    TState& s = *State;
    if (!s.Encoder) Fail(s.Name, "the clip is finished");
    // For a width of 100, RGB rows need a stride of at least 300 and the four-byte layouts 400; a
    // larger stride skips padding.
    if (Stride < s.Width * (Layout == TLayout::RGB ? 3 : 4))
        Fail(s.Name, "a frame of the wrong size");
    // Times 0, 40, 80 pass; 0, 40, 40 fails at the third frame, and a clip starting at 10 fails at
    // its first.
    if (TimestampMs <= s.LastTimestamp || (s.Frames == 0 && TimestampMs != 0))
        Fail(s.Name, "a frame out of time order");
    // RGBA is required with Alpha and refused without it; the other three layouts may be mixed
    // within one clip.
    if ((Layout == TLayout::RGBA) != s.Alpha) Fail(s.Name, "frames with and without alpha");
    int imported = 0;
    switch (Layout) {
    case TLayout::RGB:
        imported = WebPPictureImportRGB(&s.Picture, Rows, Stride);
        break;
    case TLayout::RGBA:
        imported = WebPPictureImportRGBA(&s.Picture, Rows, Stride);
        break;
    case TLayout::RGBX:
        imported = WebPPictureImportRGBX(&s.Picture, Rows, Stride);
        break;
    case TLayout::BGRX:
        imported = WebPPictureImportBGRX(&s.Picture, Rows, Stride);
        break;
    }
    // Each import replaces the pixel buffer of the frame before, so one Picture serves the whole
    // clip.
    if (!imported) Fail(s.Name, "out of memory");
    if (!WebPAnimEncoderAdd(s.Encoder.get(), &s.Picture, TimestampMs, &s.Config))
        Fail(s.Name, WebPAnimEncoderGetError(s.Encoder.get()));
    s.LastTimestamp = TimestampMs;
    ++s.Frames;
}

// With frames at 0 and 40, an EndMs of 100 shows the last one for 60 ms. Success drops the
// encoder, whose absence makes later calls to Add or Finish fail, while the size and frame count
// stay readable.
std::vector<std::uint8_t> TAnimatedWebP::Finish(int EndMs) {
    TState& s = *State;
    if (!s.Encoder) Fail(s.Name, "the clip is finished");
    if (s.Frames == 0) Fail(s.Name, "no frames");
    if (EndMs <= s.LastTimestamp) Fail(s.Name, "a frame of no duration");
    // The end of the last frame.
    if (!WebPAnimEncoderAdd(s.Encoder.get(), nullptr, EndMs, nullptr))
        Fail(s.Name, WebPAnimEncoderGetError(s.Encoder.get()));
    WebPData data;
    WebPDataInit(&data);
    if (!WebPAnimEncoderAssemble(s.Encoder.get(), &data))
        Fail(s.Name, WebPAnimEncoderGetError(s.Encoder.get()));
    // The assembled buffer belongs to libwebp, so it is copied out before being cleared.
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    s.Encoder.reset();
    WebPPictureFree(&s.Picture);
    return bytes;
}

std::vector<std::uint8_t> EncodeWebPStillBGRX(const std::string& Name, const std::uint8_t* Rows,
                                              int Width, int Height, int Stride, int Quality,
                                              int Method) {
    if (Width <= 0 || Height <= 0 || Width > 16383 || Height > 16383)
        Fail(Name, "bad picture size");
    if (Stride < Width * 4) Fail(Name, "a frame of the wrong size");
    WebPConfig config;
    if (!WebPConfigInit(&config)) Fail(Name, "libwebp version mismatch");
    config.lossless = 0;
    config.quality = static_cast<float>(Quality);
    config.method = Method;
    config.thread_level = 0;
    if (!WebPValidateConfig(&config)) Fail(Name, "bad encoder settings");
    WebPPicture picture;
    if (!WebPPictureInit(&picture)) Fail(Name, "libwebp version mismatch");
    picture.use_argb = 1;
    picture.width = Width;
    picture.height = Height;
    WebPMemoryWriter writer;
    WebPMemoryWriterInit(&writer);
    // The encoder hands its output over in pieces, which WebPMemoryWrite appends to the writer
    // found through custom_ptr.
    picture.writer = WebPMemoryWrite;
    picture.custom_ptr = &writer;
    const bool ok = WebPPictureImportBGRX(&picture, Rows, Stride) && WebPEncode(&config, &picture);
    // The reason is settled first and thrown only after the picture and writer are freed, so a
    // failure leaks neither.
    const std::string why = ok ? ""
                            : picture.error_code == VP8_ENC_ERROR_OUT_OF_MEMORY
                                ? "out of memory"
                                : "the encoder failed";
    WebPPictureFree(&picture);
    std::vector<std::uint8_t> bytes(writer.mem, writer.mem + writer.size);
    WebPMemoryWriterClear(&writer);
    if (!ok) Fail(Name, why);
    return bytes;
}

struct TMuxDelete {
    void operator()(WebPMux* m) const { WebPMuxDelete(m); }
};

// Takes durations where the class takes timestamps: 40 and 60 start the second still at 40 ms and
// end the loop at 100.
std::vector<std::uint8_t> AssembleAnimatedWebP(const std::string& Name, int Width, int Height,
                                               const std::vector<std::vector<std::uint8_t>>& Stills,
                                               const std::vector<int>& DurationsMs) {
    if (Stills.empty()) Fail(Name, "no frames");
    if (Stills.size() != DurationsMs.size()) Fail(Name, "a frame without its duration");
    std::unique_ptr<WebPMux, TMuxDelete> mux(WebPMuxNew());
    if (!mux) Fail(Name, "out of memory");
    for (std::size_t i = 0; i < Stills.size(); ++i) {
        if (DurationsMs[i] < 1) Fail(Name, "a frame of no duration");
        WebPMuxFrameInfo frame{};
        frame.bitstream.bytes = Stills[i].data();
        frame.bitstream.size = Stills[i].size();
        frame.x_offset = 0;
        frame.y_offset = 0;
        frame.duration = DurationsMs[i];
        frame.id = WEBP_CHUNK_ANMF;
        // Without blending or disposal, each full-size still simply overwrites the canvas.
        frame.dispose_method = WEBP_MUX_DISPOSE_NONE;
        frame.blend_method = WEBP_MUX_NO_BLEND;
        // The final 1 makes the mux copy the still's bytes instead of pointing into Stills.
        if (WebPMuxPushFrame(mux.get(), &frame, 1) != WEBP_MUX_OK) Fail(Name, "a bad frame");
    }
    WebPMuxAnimParams params{};
    params.bgcolor = 0xFF000000; // opaque black
    params.loop_count = 0;       // for ever
    if (WebPMuxSetAnimationParams(mux.get(), &params) != WEBP_MUX_OK ||
        WebPMuxSetCanvasSize(mux.get(), Width, Height) != WEBP_MUX_OK)
        Fail(Name, "bad clip settings");
    WebPData data;
    WebPDataInit(&data);
    if (WebPMuxAssemble(mux.get(), &data) != WEBP_MUX_OK) Fail(Name, "out of memory");
    std::vector<std::uint8_t> bytes(data.bytes, data.bytes + data.size);
    WebPDataClear(&data);
    return bytes;
}

} // namespace platform
