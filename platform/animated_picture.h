// Writing clips of pictures as animated WebP and GIF files (velkor-tool render's clips).
//
// A clip is Width x Height frames of 8-bit pixels, red-green-blue (Channels 3) or red-green-
// blue-alpha (Channels 4, alpha 0: nothing there), each stored top row first, rows packed
// (Width * Channels bytes), each shown for its duration in milliseconds; a picture viewer plays
// the clip over and over, for ever.
//
// EncodeAnimatedWebP makes the file through libwebp's animation encoder (TAnimatedWebP,
// animated_webp.h, given the frames one by one): lossless unless
// Quality (0 to 100) is given, then lossy at that quality; with alpha when Channels is 4. A
// lossless frame decodes to the pixels given, exactly (those of alpha 0 included). The encoder
// runs on one thread with fixed settings, so the same clip gives the same bytes.
//
// EncodeAnimatedGIF makes the file through giflib with one palette for the whole clip, so that
// no colour flickers from frame to frame: the clip's own colours when it has no more than 255
// (the pixels then kept exactly), else at most 255 chosen by libimagequant, as few as come
// within a hair of the clip's own (its quality 99: every frame's pixels in one histogram, then
// each frame mapped to it without dithering, whose patterns would crawl from frame to frame).
// The palette has the fewest entries, a power of two, that hold its colours and, last, a
// transparent one (fewer entries, shorter codes): it stands for the pixels of alpha below 128
// of a clip with alpha (GIF has no partial transparency) and, in every frame after the first,
// for pixels left as the frame before showed them. The first frame is whole; each later one is
// a rectangle holding the pixels that changed, drawn over the one before. A frame after which
// the next (the first after the last, as the clip loops) has nothing where it has something is
// cleared to transparent when its time is over (GIF's disposal to background, which viewers
// take as transparent), its rectangle then holding those pixels too; no viewer is asked to
// restore an earlier frame, which some do not. Of the ways to write a frame's rectangle
// (changed pixels only, every pixel, or unchanged pixels written where they continue a run) the
// one that compresses smallest is written. GIF counts time in hundredths of a second: the
// frames start at the nearest hundredth of their time in the clip, each at least one hundredth
// long.
//
// Both raise platform::Exception naming Name (for messages only) when the clip is empty, its
// frames are not of Width x Height pixels of 3 or 4 channels, or the library fails. Pure
// functions: the bytes are returned, for the caller to write (TStagedFile).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct TClip {
    int Width = 0, Height = 0;
    int Channels = 3;                              // 3: RGB; 4: RGBA
    std::vector<std::vector<std::uint8_t>> Frames; // top row first, Width * Channels a row
    std::vector<int> DurationsMs;                  // one for each frame, each at least 1
};

std::vector<std::uint8_t> EncodeAnimatedWebP(const std::string& Name, const TClip& Clip,
                                             std::optional<int> Quality = std::nullopt);

std::vector<std::uint8_t> EncodeAnimatedGIF(const std::string& Name, const TClip& Clip);

} // namespace platform
