// Our PCX decoder on whole files held in memory, in megabytes (10^6 bytes) of decoded 8-bit
// pixels per second: prints "pcx-MBps VALUE". Also writes the generated pictures the run
// decodes with both decoders.
//
//   velkor_pcx FILE...          decodes every file in turn, repeatedly for a second
//   velkor_pcx --generate DIR   writes DIR/runs.pcx and DIR/random.pcx (4096 x 4096)
#include "bench/peers/measure.h"
#include "platform/exceptions.h"
#include "resources/pcx.h"

#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>

namespace {

constexpr int GeneratedSide = 4096;

// Runs of 1 to MaxRun equal pixels of random values (MaxRun 1: every pixel drawn on its own).
void WriteGenerated(const std::filesystem::path& file, int maxRun, std::uint32_t seed) {
    TPCXImage img;
    img.SetPixelFormat(platform::TPixelFormat::pf8bit);
    img.SetPaletteSize(256);
    img.SetSize(GeneratedSide, GeneratedSide);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int y = 0; y < GeneratedSide; ++y) {
        std::uint8_t* row = img.ScanLine(y);
        for (int x = 0; x < GeneratedSide;) {
            const int run = std::min(1 + static_cast<int>(next() % static_cast<unsigned>(maxRun)),
                                     GeneratedSide - x);
            std::memset(row + x, static_cast<int>(next() & 0xFF), static_cast<std::size_t>(run));
            x += run;
        }
    }
    platform::TByteWriter w;
    img.SaveToStream(w);
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(w.Bytes().data()),
              static_cast<std::streamsize>(w.Bytes().size()));
    if (!out) throw std::runtime_error("cannot write " + file.string());
}

} // namespace

int main(int argc, char** argv) try {
    if (argc == 3 && std::strcmp(argv[1], "--generate") == 0) {
        WriteGenerated(std::filesystem::path(argv[2]) / "runs.pcx", 12, 12345);
        WriteGenerated(std::filesystem::path(argv[2]) / "random.pcx", 1, 54321);
        return 0;
    }
    if (argc < 2 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: velkor_pcx FILE... | --generate DIR\n");
        return 2;
    }
    std::vector<peers::Bytes> files;
    for (int i = 1; i < argc; ++i) {
        files.push_back(peers::ReadWholeFile(argv[i]));
        if (files.back().empty()) throw std::runtime_error(std::string("cannot read ") + argv[i]);
    }
    std::size_t pixels = 0;
    platform::TBitmap out;
    for (const peers::Bytes& f : files) {
        platform::TByteReader r(f.data(), f.size());
        TPCXImage::Decode(r, f.size(), out);
        pixels += static_cast<std::size_t>(out.Width()) * static_cast<std::size_t>(out.Height());
    }
    const double seconds = peers::SecondsPerRun([&] {
        for (const peers::Bytes& f : files) {
            platform::TByteReader r(f.data(), f.size());
            TPCXImage::Decode(r, f.size(), out);
        }
    });
    peers::PrintResult("pcx-MBps", static_cast<double>(pixels) / seconds / 1e6);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "velkor_pcx: %s\n", e.what());
    return 1;
}
