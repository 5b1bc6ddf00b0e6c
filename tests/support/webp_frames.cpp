/*
 * Reads the whole file into memory and steps libwebp's animation decoder through it, keeping a
 * copy of each composed canvas with its timestamp, so that Frames and EndsMs match index by index.
 */
#include "support/webp_frames.h"

#include "support/test_support.h"

#include <webp/demux.h>

namespace testing_support {

TWebPFrames DecodeWebP(const std::filesystem::path& File) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(File);
    const WebPData data{bytes.data(), bytes.size()};
    WebPAnimDecoderOptions options;
    WebPAnimDecoderOptionsInit(&options);
    options.color_mode = MODE_RGBA;
    options.use_threads = 0;
    TWebPFrames clip;
    WebPAnimDecoder* decoder = WebPAnimDecoderNew(&data, &options);
    if (!decoder) return clip;
    WebPAnimInfo info;
    WebPAnimDecoderGetInfo(decoder, &info);
    clip.Width = static_cast<int>(info.canvas_width);
    clip.Height = static_cast<int>(info.canvas_height);
    const std::size_t size = std::size_t{info.canvas_width} * info.canvas_height * 4;
    while (WebPAnimDecoderHasMoreFrames(decoder)) {
        std::uint8_t* pixels = nullptr;
        int timestamp = 0;
        // A frame that fails to decode ends the loop; those before it are still returned.
        if (!WebPAnimDecoderGetNext(decoder, &pixels, &timestamp)) break;
        // The decoder owns this buffer and reuses it at the next step, hence the copy.
        clip.Frames.emplace_back(pixels, pixels + size);
        clip.EndsMs.push_back(timestamp);
    }
    WebPAnimDecoderDelete(decoder);
    return clip;
}

} // namespace testing_support
