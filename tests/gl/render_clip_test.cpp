// velkor-tool render's clips, read by other programs: an animated WebP by libwebp's own tools
// (webpmux -info: frames, durations, loop) and decoder, a GIF by ImageMagick (identify). A
// lossless WebP frame is the still picture of the same pose, pixel for pixel; two runs give the
// same bytes; the folder form writes one clip a player; bad command lines write nothing.
#include "platform/picture.h"
#include "support/program_under_test.h"
#include "support/test_support.h"
#include "support/webp_frames.h"

#include <png.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;

const fs::path kSamples = VELKOR_BINARY_DIR "/players";

#define REQUIRE_SAMPLES_AND(program)                                                               \
    do {                                                                                           \
        if (!fs::is_directory(kSamples))                                                           \
            GTEST_SKIP() << "build/players/ is absent: the default build writes it "               \
                            "(target sample-players)";                                             \
        if (!fs::exists("/usr/bin/" program))                                                      \
            GTEST_SKIP() << program " is absent: scripts/install-deps tests installs it";          \
    } while (0)

// The values of every match of Pattern's first group in Text.
std::vector<std::string> Matches(const std::string& text, const std::string& pattern) {
    std::vector<std::string> found;
    const std::regex re(pattern);
    for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
         ++it)
        found.push_back((*it)[1].str());
    return found;
}

// The frames of an animated WebP as its decoder composes them, RGBA top row first.
std::vector<std::vector<std::uint8_t>> DecodeWebP(const fs::path& file, int& width, int& height) {
    TWebPFrames clip = testing_support::DecodeWebP(file);
    width = clip.Width;
    height = clip.Height;
    return std::move(clip.Frames);
}

// The pixels of a PNG as RGBA, top row first (none when it cannot be read).
std::vector<std::uint8_t> ReadRGBA(const fs::path& file, int& width, int& height) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    std::vector<std::uint8_t> pixels;
    if (!png_image_begin_read_from_file(&image, file.c_str())) return pixels;
    image.format = PNG_FORMAT_RGBA;
    width = static_cast<int>(image.width);
    height = static_cast<int>(image.height);
    pixels.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) pixels.clear();
    return pixels;
}

class RenderClip : public ::testing::Test {
protected:
    // Runs velkor-tool with Args, expecting status 0 and nothing on stderr.
    static void Run(const std::vector<std::string>& args) {
        const TRunResult r = RunToEnd(kToolBinary, args);
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(r.Err, "");
    }

    TempDir Dir;
    const std::string Player = (kSamples / "vanguard").string();
};

// At 10 frames a second every clip frame is a model frame: run's six, 100 ms each, looping for
// ever, each the still picture of its frame; at the default 20 a second the model's frames are
// blended between, twice as many frames of half the time; a turntable with no animation is two
// seconds of stand.
TEST_F(RenderClip, WebPHasTheAnimationsFramesAndEachIsItsStillPicture) {
    REQUIRE_SAMPLES_AND("webpmux");
    const fs::path webp = Dir.Path() / "run.webp";
    ASSERT_NO_FATAL_FAILURE(Run({"render", Player, "--anim", "run", "--fps", "10", "--size",
                                 "96x80", "-o", webp.string()}));
    const TRunResult info = RunToEnd("/usr/bin/webpmux", {"-info", webp.string()});
    ASSERT_EQ(info.Status, 0) << info.Err;
    EXPECT_EQ(Matches(info.Out, "Number of frames: (\\d+)"), std::vector<std::string>{"6"});
    EXPECT_EQ(Matches(info.Out, "Loop Count *: (\\d+)"), std::vector<std::string>{"0"});
    EXPECT_EQ(Matches(info.Out, "\\n *\\d+: +(?:\\S+ +){5}(\\d+)"),
              std::vector<std::string>(6, "100"))
        << info.Out;
    EXPECT_EQ(Matches(info.Out, "(lossy)"), std::vector<std::string>{});

    int w = 0, h = 0;
    const auto frames = DecodeWebP(webp, w, h);
    ASSERT_EQ(frames.size(), 6u);
    ASSERT_EQ(w, 96);
    ASSERT_EQ(h, 80);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const fs::path png = Dir.Path() / "still.png";
        ASSERT_NO_FATAL_FAILURE(Run({"render", Player, "--frame", std::to_string(40 + k), "--size",
                                     "96x80", "-o", png.string()}));
        platform::TBitmap still;
        platform::LoadPicture(png.string(), still);
        long differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint8_t* p =
                    frames[static_cast<std::size_t>(k)].data() + (std::size_t(y) * 96 + x) * 4;
                const std::uint32_t rgb = (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
                differing += rgb != still.PixelRGB(x, y);
            }
        EXPECT_EQ(differing, 0);
    }

    const fs::path blended = Dir.Path() / "blended.webp", again = Dir.Path() / "again.webp";
    for (const fs::path& out : {blended, again})
        ASSERT_NO_FATAL_FAILURE(
            Run({"render", Player, "--anim", "run", "--size", "96x80", "-o", out.string()}));
    EXPECT_EQ(ReadFileBytes(blended), ReadFileBytes(again));
    const TRunResult twice = RunToEnd("/usr/bin/webpmux", {"-info", blended.string()});
    EXPECT_EQ(Matches(twice.Out, "Number of frames: (\\d+)"), std::vector<std::string>{"12"});
    EXPECT_EQ(Matches(twice.Out, "\\n *\\d+: +(?:\\S+ +){5}(\\d+)"),
              std::vector<std::string>(12, "50"));
    const auto blendedFrames = DecodeWebP(blended, w, h);
    ASSERT_EQ(blendedFrames.size(), 12u);
    EXPECT_EQ(blendedFrames[2], frames[1]); // frame 41 exactly
    EXPECT_NE(blendedFrames[1], frames[0]); // between 40 and 41
    EXPECT_NE(blendedFrames[1], frames[1]);

    const fs::path turntable = Dir.Path() / "turntable.webp";
    ASSERT_NO_FATAL_FAILURE(Run({"render", Player, "--turntable", "--quality", "80", "--size",
                                 "32x32", "-o", turntable.string()}));
    const TRunResult round = RunToEnd("/usr/bin/webpmux", {"-info", turntable.string()});
    EXPECT_EQ(Matches(round.Out, "Number of frames: (\\d+)"), std::vector<std::string>{"40"});
    EXPECT_EQ(Matches(round.Out, "(lossless)"), std::vector<std::string>{});
}

// A GIF turntable of every animation, one for each player of a folder run: as many frames as
// the animations' model frames at 10 a second, each 10 hundredths, looping for ever; the same
// bytes on every run; a player that cannot be loaded is named on stderr and the next goes on.
TEST_F(RenderClip, GifTurntablesIntoAFolderHaveEveryFrameAndLoop) {
    REQUIRE_SAMPLES_AND("identify");
    const fs::path folder = Dir.Path() / "clips";
    const std::string missing = (Dir.Path() / "nobody").string();
    const std::vector<std::string> args = {"render",
                                           Player,
                                           missing,
                                           (kSamples / "nomad").string(),
                                           "--anim",
                                           "all",
                                           "--turntable",
                                           "--fps",
                                           "10",
                                           "--size",
                                           "32x32",
                                           "--format",
                                           "gif",
                                           "-o",
                                           folder.string() + "/"};
    const auto run = [&] {
        const TRunResult r = RunToEnd(kToolBinary, args);
        EXPECT_EQ(r.Status, 1);
        const std::vector<std::string> err = Lines(r.Err);
        ASSERT_EQ(err.size(), 1u) << r.Err;
        EXPECT_EQ(err[0].rfind("velkor-tool: FAIL " + missing + ": ", 0), 0u) << r.Err;
        EXPECT_EQ(Lines(r.Out), (std::vector<std::string>{(folder / "vanguard.gif").string(),
                                                          (folder / "nomad.gif").string()}));
    };
    ASSERT_NO_FATAL_FAILURE(run());
    const std::vector<std::uint8_t> first = ReadFileBytes(folder / "vanguard.gif");
    for (const char* name : {"vanguard.gif", "nomad.gif"}) {
        SCOPED_TRACE(name);
        const TRunResult r =
            RunToEnd("/usr/bin/identify", {"-format", "%T\\n", (folder / name).string()});
        ASSERT_EQ(r.Status, 0) << r.Err;
        EXPECT_EQ(Lines(r.Out), std::vector<std::string>(198, "10"));
        // ImageMagick reads a missing loop block as "for ever" too: the block itself, loop
        // count 0.
        const std::vector<std::uint8_t> bytes = ReadFileBytes(folder / name);
        const std::string loop("NETSCAPE2.0\x03\x01\x00\x00", 15);
        EXPECT_NE(std::search(bytes.begin(), bytes.end(), loop.begin(), loop.end()), bytes.end());
    }
    ASSERT_NO_FATAL_FAILURE(run());
    EXPECT_EQ(ReadFileBytes(folder / "vanguard.gif"), first);
}

// A GIF's frames, as ImageMagick composes them, are the still pictures of their poses but for
// the palette's rounding: each is nearer its own still than the next frame's is.
TEST_F(RenderClip, GifFramesComposeToTheirStillPictures) {
    REQUIRE_SAMPLES_AND("convert");
    const fs::path gif = Dir.Path() / "run.gif";
    ASSERT_NO_FATAL_FAILURE(Run(
        {"render", Player, "--anim", "run", "--fps", "10", "--size", "64x64", "-o", gif.string()}));
    const TRunResult r = RunToEnd(
        "/usr/bin/convert", {gif.string(), "-coalesce", (Dir.Path() / "frame-%d.png").string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    std::vector<platform::TBitmap> stills(6);
    for (int k = 0; k < 6; ++k) {
        const fs::path png = Dir.Path() / ("still-" + std::to_string(k) + ".png");
        ASSERT_NO_FATAL_FAILURE(Run({"render", Player, "--frame", std::to_string(40 + k), "--size",
                                     "64x64", "-o", png.string()}));
        platform::LoadPicture(png.string(), stills[static_cast<std::size_t>(k)]);
    }
    // The sum of the channels' differences of two pictures.
    const auto distance = [](const platform::TBitmap& a, const platform::TBitmap& b) {
        long sum = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                for (int shift : {0, 8, 16})
                    sum += std::abs(static_cast<int>((a.PixelRGB(x, y) >> shift) & 0xFF) -
                                    static_cast<int>((b.PixelRGB(x, y) >> shift) & 0xFF));
        return sum;
    };
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        platform::TBitmap frame;
        platform::LoadPicture((Dir.Path() / ("frame-" + std::to_string(k) + ".png")).string(),
                              frame);
        const platform::TBitmap& still = stills[static_cast<std::size_t>(k)];
        const platform::TBitmap& next = stills[static_cast<std::size_t>((k + 1) % 6)];
        EXPECT_LT(distance(frame, still) * 4, distance(still, next));
    }
}

// --transparent: nothing drawn around the model, in each frame of a run (whose legs leave
// pixels empty that the frame before filled): a lossless WebP's frames are the transparent
// still pictures of their poses, RGBA pixel for pixel; a GIF's frames, as ImageMagick composes
// them, have alpha 0 exactly where the stills do (their colours those of its palette), so none
// keeps a pixel of the frame before, nor does the first drawn again over the last (a viewer that
// keeps the canvas when the clip starts again). Both files state their alpha.
TEST_F(RenderClip, TransparentClipsShowNothingAroundTheModel) {
    REQUIRE_SAMPLES_AND("webpmux");
    REQUIRE_SAMPLES_AND("convert");
    // Six model frames: frame k is the still of frame 40 + k.
    const std::vector<std::string> clip = {"--anim", "run",           "--fps",  "10",    "--view",
                                           "front",  "--transparent", "--size", "96x96", "-o"};
    const fs::path webp = Dir.Path() / "clear.webp", gif = Dir.Path() / "clear.gif";
    for (const fs::path& out : {webp, gif}) {
        std::vector<std::string> args = {"render", Player};
        args.insert(args.end(), clip.begin(), clip.end());
        args.push_back(out.string());
        ASSERT_NO_FATAL_FAILURE(Run(args));
    }
    const TRunResult info = RunToEnd("/usr/bin/webpmux", {"-info", webp.string()});
    EXPECT_EQ(Matches(info.Out, "Features present: (.*)"),
              std::vector<std::string>{"animation transparency"})
        << info.Out;
    const TRunResult channels =
        RunToEnd("/usr/bin/identify", {"-format", "%[channels]\\n", gif.string()});
    EXPECT_EQ(Lines(channels.Out), std::vector<std::string>(6, "srgba")) << channels.Err;
    const TRunResult composed =
        RunToEnd("/usr/bin/convert", {gif.string(), gif.string() + "[0]", "-coalesce",
                                      (Dir.Path() / "frame-%d.png").string()});
    ASSERT_EQ(composed.Status, 0) << composed.Err;

    int w = 0, h = 0;
    const auto frames = DecodeWebP(webp, w, h);
    ASSERT_EQ(frames.size(), 6u);
    for (int k = 0; k < 7; ++k) { // the seventh: the first again
        SCOPED_TRACE(k);
        const fs::path png = Dir.Path() / "still.png";
        ASSERT_NO_FATAL_FAILURE(
            Run({"render", Player, "--frame", std::to_string(40 + k % 6), "--view", "front",
                 "--transparent", "--size", "96x96", "-o", png.string()}));
        const std::vector<std::uint8_t> still = ReadRGBA(png, w, h);
        ASSERT_EQ(still.size(), 96u * 96 * 4);
        const std::vector<std::uint8_t>& frame = frames[static_cast<std::size_t>(k % 6)];
        EXPECT_TRUE(frame == still) << "WebP frame differs";
        const std::vector<std::uint8_t> composedFrame =
            ReadRGBA(Dir.Path() / ("frame-" + std::to_string(k) + ".png"), w, h);
        ASSERT_EQ(composedFrame.size(), still.size());
        long opaque = 0, differing = 0;
        for (std::size_t p = 3; p < still.size(); p += 4) {
            opaque += still[p] == 255;
            differing += composedFrame[p] != still[p];
        }
        EXPECT_GT(opaque, 100);
        EXPECT_EQ(differing, 0) << "GIF pixels whose alpha differs";
        for (const std::size_t corner : {0, 95, 96 * 95, 96 * 96 - 1}) {
            EXPECT_EQ(frame[corner * 4 + 3], 0);
            EXPECT_EQ(composedFrame[corner * 4 + 3], 0);
        }
    }
}

// Each bad command line: status 2, its first line names the argument at fault, nothing written;
// an animation that a model's frames do not reach (a lone weapon of 173 frames) the same with
// status 1, found once the model is loaded.
TEST_F(RenderClip, BadArgumentsAreNamedAndNothingIsWritten) {
    if (!fs::is_directory(kSamples))
        GTEST_SKIP() << "build/players/ is absent: the default build writes it (target "
                        "sample-players)";
    const std::string out = (Dir.Path() / "x.webp").string();
    const std::string folder = (Dir.Path() / "dir").string() + "/";
    const std::string weapon = (kSamples / "vanguard" / "weapon.md2").string();
    struct TCase {
        std::vector<std::string> Args;
        std::string Named;
        int Status = 2;
    } cases[] = {
        {{"-o", (Dir.Path() / "x.jpg").string()}, "x.jpg"},
        {{"-o", folder, "--format", "bmp"}, "bmp"},
        {{"-o", (Dir.Path() / "x.gif").string(), "--format", "webp"}, "x.gif"},
        {{"-o", out, "--anim", "dance"}, "dance"},
        {{"-o", out, "--fps", "0"}, "--fps"},
        {{"-o", out, "--fps", "51"}, "51"},
        {{"-o", out, "--size", "4097x16"}, "--size"},
        {{"-o", out, "--quality", "101"}, "101"},
        {{"-o", (Dir.Path() / "x.gif").string(), "--quality", "50"}, "--quality"},
        {{"-o", out, "--frame", "3"}, "--frame"},
        {{"-o", (Dir.Path() / "x.png").string(), "--turntable"}, "--turntable"},
        {{"-o", (Dir.Path() / "missing" / "x.webp").string()}, "missing"},
        {{weapon, "-o", out, "--anim", "death3"}, "death3", 1},
    };
    for (const TCase& c : cases) {
        // A case of status 1 names its own player.
        std::vector<std::string> args = {"render"};
        if (c.Status == 2) args.push_back(Player);
        args.insert(args.end(), c.Args.begin(), c.Args.end());
        SCOPED_TRACE(c.Named);
        const TRunResult r = RunToEnd(kToolBinary, args);
        EXPECT_EQ(r.Status, c.Status);
        const std::vector<std::string> lines = Lines(r.Err);
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find(c.Named), std::string::npos) << r.Err;
        EXPECT_TRUE(fs::is_empty(Dir.Path()));
    }
}

} // namespace
