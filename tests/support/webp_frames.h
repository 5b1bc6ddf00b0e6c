// Reading an animated WebP back with libwebp's own decoder (its demux library), as a picture
// viewer composes it: every frame as the whole canvas.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace testing_support {

struct TWebPFrames {
    int Width = 0, Height = 0;                     // the canvas
    std::vector<std::vector<std::uint8_t>> Frames; // RGBA, top row first
    std::vector<int> EndsMs;                       // each frame's end, from the clip's start
};

// Empty (no frames) when the file is not an animated WebP the decoder takes.
TWebPFrames DecodeWebP(const std::filesystem::path& File);

} // namespace testing_support
