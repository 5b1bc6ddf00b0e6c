// TAnimatedWebP: an animated WebP made frame by frame through libwebp's animation encoder
// (WebPAnimEncoder), for clips too long to hold as pictures: each frame is encoded as it is
// added, and only its encoded bytes are kept until Finish assembles the file.
//
// Frames are Width x Height pixels, top row first, of 8-bit channels: red-green-blue (AddRGB),
// red-green-blue-alpha (AddRGBA, alpha 0: nothing there, for a clip made with Alpha), or four
// bytes a pixel whose fourth is ignored, red-green-blue (AddRGBX) or blue-green-red (AddBGRX,
// the order in which OpenGL reads a frame back fastest from Mesa's buffers).
// Each frame starts at its timestamp in milliseconds from the clip's start (the first at 0,
// each later one after the one before) and lasts until the next one's, the last until the end
// given to Finish; a frame identical to the one before only lengthens it. A picture viewer
// plays the clip over and over, for ever.
//
// TWebPSettings: lossless unless Quality (0 to 100) is given, then lossy at that quality;
// Method is libwebp's effort (0 fastest to 6 smallest). A lossy frame after the first is stored
// as the rectangle that changed, its unchanged blocks transparent over the frame before. A
// lossless frame decodes to the
// pixels given, exactly, those of alpha 0 included when the clip has Alpha. The encoder runs on the
// calling thread with fixed settings, so the same frames give the same bytes. Every failure (a bad
// size, a timestamp out of order, the library's error) raises platform::Exception "Unable to write
// NAME: reason" (Name for messages only); the object is then of no further use. One thread at a
// time; movable only as a whole (held by pointer).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TWebPSettings {
    std::optional<int> Quality; // none: lossless
    int Method = 4;
    bool Alpha = false; // the frames have alpha (AddRGBA); the canvas shows nothing behind them
};

class TAnimatedWebP {
public:
    TAnimatedWebP(const std::string& Name, int Width, int Height,
                  const TWebPSettings& Settings = {});
    ~TAnimatedWebP();
    TAnimatedWebP(const TAnimatedWebP&) = delete;
    TAnimatedWebP& operator=(const TAnimatedWebP&) = delete;

    // Stride: the bytes from one row to the next (at least Width * 3, or * 4 for AddRGBX).
    void AddRGB(const std::uint8_t* Rows, int Stride, int TimestampMs);
    void AddRGBA(const std::uint8_t* Rows, int Stride, int TimestampMs);
    void AddRGBX(const std::uint8_t* Rows, int Stride, int TimestampMs);
    void AddBGRX(const std::uint8_t* Rows, int Stride, int TimestampMs);
    // The file's bytes; EndMs is the end of the last frame (after its timestamp). At least one
    // frame must have been added.
    std::vector<std::uint8_t> Finish(int EndMs);

    int Width() const;
    int Height() const;
    int FramesAdded() const;

private:
    struct TState;
    enum class TLayout { RGB, RGBA, RGBX, BGRX };
    void Add(const std::uint8_t* Rows, int Stride, TLayout Layout, int TimestampMs);
    std::unique_ptr<TState> State;
};

// A clip whose frames are encoded one by one, on any thread and in any order, then put together
// (the viewer's recording, whose frames may be encoded by two threads):
// EncodeWebPStillBGRX makes one frame, Width x Height blue-green-red pixels with a fourth byte
// ignored, top row first, Stride bytes a row, a still lossy WebP file at Quality (0 to 100) with
// libwebp's Method (0 fastest to 6); AssembleAnimatedWebP puts such stills of Width x Height in
// order into an animated WebP, each shown for its duration in milliseconds (at least 1), played
// for ever. Each frame is whole (no frame leans on the one before, so any may be encoded
// first). Failures raise platform::Exception "Unable to write NAME: reason".
std::vector<std::uint8_t> EncodeWebPStillBGRX(const std::string& Name, const std::uint8_t* Rows,
                                              int Width, int Height, int Stride, int Quality,
                                              int Method);
std::vector<std::uint8_t> AssembleAnimatedWebP(const std::string& Name, int Width, int Height,
                                               const std::vector<std::vector<std::uint8_t>>& Stills,
                                               const std::vector<int>& DurationsMs);

} // namespace platform
