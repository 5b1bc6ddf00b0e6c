// The animated WebP made frame by frame (platform/animated_webp.h): each frame lasts from its
// timestamp to the next one's, the last to the end given, as libwebp's decoder reads the file
// back; what the encoder cannot take is refused with a message naming the file.
#include "platform/animated_webp.h"
#include "platform/exceptions.h"
#include "support/test_support.h"
#include "support/webp_frames.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace {

using platform::TAnimatedWebP;
using namespace testing_support;

constexpr int W = 8, H = 6;

// A W x H frame of one colour, four bytes a pixel.
std::vector<std::uint8_t> Solid(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    // Grows to W * H * 4 = 192 bytes with no padding between rows, which is why callers pass a
    // stride of W * 4 = 32.
    std::vector<std::uint8_t> pixels;
    for (int i = 0; i < W * H; ++i)
        pixels.insert(pixels.end(), {r, g, b, 255});
    return pixels;
}

TEST(AnimatedWebP, EachFrameLastsUntilTheNextAndTheLastUntilTheEnd) {
    TAnimatedWebP webp("clip.webp", W, H);
    const auto red = Solid(255, 0, 0), green = Solid(0, 255, 0), blue = Solid(0, 0, 255);
    webp.AddRGBX(red.data(), W * 4, 0);
    webp.AddRGBX(green.data(), W * 4, 30);
    webp.AddBGRX(red.data(), W * 4, 100); // read as blue-green-red: blue
    const std::vector<std::uint8_t> bytes = webp.Finish(150);
    const TempDir dir;
    const auto file = dir.Path() / "clip.webp";
    // The stream is a temporary: it is flushed and closed at the end of this statement, before
    // DecodeWebP opens the file.
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    const TWebPFrames clip = DecodeWebP(file);
    // Fatal on a mismatch, since the loop below indexes Frames up to 2.
    ASSERT_EQ(clip.Frames.size(), 3u);
    // Starts at 0, 30 and 100 with the end at 150 make frames of 30, 70 and 50 ms; the decoder
    // reports where each one ends.
    EXPECT_EQ(clip.EndsMs, (std::vector<int>{30, 100, 150}));
    for (std::size_t k = 0; k < 3; ++k) {
        const std::vector<std::uint8_t>& want = k == 0 ? red : k == 1 ? green : blue;
        // Compares red, green and blue of the top left pixel alone, exactly: each frame is one
        // colour, and alpha is left out.
        EXPECT_TRUE(std::equal(want.begin(), want.begin() + 3, clip.Frames[k].begin())) << k;
    }
}

TEST(AnimatedWebP, WhatTheEncoderCannotTakeIsRefusedNamingTheFile) {
    const auto frame = Solid(10, 20, 30);
    struct TCase {
        const char* What;
        std::function<void(TAnimatedWebP&)> Do;
        const char* Reason;
    };
    // Each Reason is the text after the file name in the message. The short rows are W * 3 = 24
    // bytes where a row of four-byte pixels takes 32.
    const TCase cases[] = {
        {"a first frame after 0", [&](TAnimatedWebP& w) { w.AddRGBX(frame.data(), W * 4, 5); },
         "a frame out of time order"},
        {"two frames at one time",
         [&](TAnimatedWebP& w) {
             w.AddRGBX(frame.data(), W * 4, 0);
             // A first frame at 0 is valid, so it is this one that is refused: its time is not
             // later than the one before.
             w.AddRGBX(frame.data(), W * 4, 0);
         },
         "a frame out of time order"},
        {"rows too short", [&](TAnimatedWebP& w) { w.AddRGBX(frame.data(), W * 3, 0); },
         "a frame of the wrong size"},
        {"alpha in a clip without", [&](TAnimatedWebP& w) { w.AddRGBA(frame.data(), W * 4, 0); },
         "frames with and without alpha"},
        {"no frames", [&](TAnimatedWebP& w) { w.Finish(40); }, "no frames"},
        {"an end not after the last frame",
         [&](TAnimatedWebP& w) {
             w.AddRGBX(frame.data(), W * 4, 0);
             // The last frame would run from 0 to 0.
             w.Finish(0);
         },
         "a frame of no duration"},
    };
    for (const TCase& c : cases) {
        // A new clip for each case, so that frames added by one do not count in the next.
        TAnimatedWebP webp("clip.webp", W, H);
        try {
            c.Do(webp);
            // Reached only when nothing was thrown; it does not stop the loop, so the remaining
            // cases still run.
            ADD_FAILURE() << c.What << ": accepted";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unable to write clip.webp: ") + c.Reason)
                << c.What;
        }
    }
    // A zero width is refused by the constructor itself, before any frame is added.
    EXPECT_THROW(TAnimatedWebP("clip.webp", 0, H), platform::Exception);
}

} // namespace
