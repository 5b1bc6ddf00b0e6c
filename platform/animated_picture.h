// Writing clips of pictures as animated WebP and GIF files (velkor-tool render's clips).
//
// A clip is Width x Height frames of 8-bit red-green-blue pixels, each stored top row first,
// rows packed (Width * 3 bytes), each shown for its duration in milliseconds; a picture
// viewer plays the clip over and over, for ever.
//
// EncodeAnimatedWebP makes the file through libwebp's animation encoder: lossless unless
// Quality (0 to 100) is given, then lossy at that quality. A lossless frame decodes to the
// pixels given, exactly. The encoder runs on one thread with fixed settings, so the same clip
// gives the same bytes.
//
// EncodeAnimatedGIF makes the file through giflib with one palette for the whole clip, so that
// no colour flickers from frame to frame: the clip's own colours when it has no more than 255
// (the pixels then kept exactly), else 255 chosen by libimagequant (every frame's pixels in one
// histogram, then each frame mapped to it without dithering, whose patterns would crawl from
// frame to frame). The first frame is whole; each later one is the smallest rectangle holding
// the pixels that changed, drawn over the one before, its unchanged pixels transparent (the
// palette's 256th index). GIF counts time in hundredths of a second: the frames start at the
// nearest hundredth of their time in the clip, each at least one hundredth long.
//
// Both raise platform::Exception naming Name (for messages only) when the clip is empty, its
// frames are not of Width x Height pixels, or the library fails. Pure functions: the bytes are
// returned, for the caller to write (TStagedFile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TClip {
    int Width = 0, Height = 0;
    std::vector<std::vector<std::uint8_t>> Frames; // RGB, top row first, Width * 3 a row
    std::vector<int> DurationsMs;                  // one for each frame, each at least 1
};

std::vector<std::uint8_t> EncodeAnimatedWebP(const std::string& Name, const TClip& Clip,
                                             std::optional<int> Quality = std::nullopt);

std::vector<std::uint8_t> EncodeAnimatedGIF(const std::string& Name, const TClip& Clip);

} // namespace platform
