// Writes the PCX fuzzer's seed corpus into the folder named by the first argument: small valid
// pictures from the writer (runs, single pixels, values of 192 and more, odd widths), the stored
// form with its count, 24-bit pictures in three planes, and near-misses: padded rows, data
// ending early, other header values.
#include "resources/pcx.h"

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Picture(int width, int height, bool stored) {
    TPCXImage img;
    img.SetPixelFormat(platform::TPixelFormat::pf8bit);
    for (int i = 0; i < 256; ++i)
        img.Palette()[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i),
                                                      static_cast<std::uint8_t>(i * 7),
                                                      static_cast<std::uint8_t>(255 - i), 0};
    img.SetPaletteSize(256);
    img.SetSize(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            img.ScanLine(y)[x] = static_cast<std::uint8_t>(x < width / 2 ? 5 : (x * 37 + y) & 0xFF);
    platform::TByteWriter w;
    stored ? img.WriteData(w) : img.SaveToStream(w);
    return w.Bytes();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = true;
    const auto save = [&](const std::string& name, const Bytes& bytes) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        ok = ok && static_cast<bool>(out);
    };
    save("3x2.pcx", Picture(3, 2, false));
    save("odd_33x9.pcx", Picture(33, 9, false));
    save("wide_130x2.pcx", Picture(130, 2, false));
    save("stored_7x3.pcx", Picture(7, 3, true));

    Bytes padded = Picture(5, 4, false); // bytes per line 6: one padding byte a row
    padded[66] = 6;
    save("padded.pcx", padded);
    Bytes early = Picture(16, 16, false); // data ends early: drop half the run-length data
    early.erase(early.begin() + 128 + (static_cast<long>(early.size()) - 897) / 2,
                early.end() - 769);
    save("early_end.pcx", early);
    Bytes planes = Picture(4, 4, false); // 24-bit, its data ending early, a palette block after
    planes[65] = 3;
    save("three_planes.pcx", planes);
    // 24-bit pictures: the rows of a picture three times as wide are the planes of each row, and
    // a 24-bit file has no palette block. Of 6 pixels, then of 5 with a padding byte a plane.
    for (const int width : {6, 5}) {
        Bytes rgb = Picture(18, 4, false);
        rgb.resize(rgb.size() - 769);
        rgb[8] = static_cast<std::uint8_t>(width - 1);
        rgb[65] = 3;
        rgb[66] = 6;
        save("rgb_" + std::to_string(width) + "x4.pcx", rgb);
    }
    Bytes huge = Picture(2, 2, false); // 16384 x 16384 declared, four pixels of data
    huge[8] = 0xFF;
    huge[9] = 0x3F;
    huge[10] = 0xFF;
    huge[11] = 0x3F;
    save("declared_huge.pcx", huge);
    return ok ? 0 : 1;
}
