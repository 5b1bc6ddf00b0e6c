/*
 * Builds a fixed 256-colour palette and maps pictures onto a palette the caller passes in. The two
 * functions share no state: a table filled by SkinPalette can be handed to Quantise, which accepts
 * other tables too. Quantise visits pixels row by row, left to right, looks up the closest entry
 * by squared RGB distance and, when dithering, passes the rounding error on to pixels not yet
 * visited.
 */
#include "resources/skin_palette.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace resources {

namespace {

// Squared distance of two colours.
int Distance(int r, int g, int b, const platform::TPaletteEntry& e) {
    const int dr = r - e.Red, dg = g - e.Green, db = b - e.Blue;
    return dr * dr + dg * dg + db * db;
}

} // namespace

// Fills all 256 entries: 0 to 15 are greys, then 15 hues of 16 shades each, ending at 16 + 14 * 16
// + 15 = 255.
void SkinPalette(TPalette& Out) {
    for (int i = 0; i < 16; ++i) {
        // Steps of 17 reach both ends exactly: 0 gives black and 15 * 17 = 255 gives white.
        const auto v = static_cast<std::uint8_t>(i * 17);
        Out[static_cast<std::size_t>(i)] = {v, v, v, 0};
    }
    for (int ramp = 0; ramp < 15; ++ramp) {
        // Hues lie 24 degrees apart, so ramp 4 gives 1.6: sextant 1, fraction 0.6.
        const double hue = ramp * 24.0 / 60.0; // sextant
        const int sextant = static_cast<int>(hue);
        const double f = hue - sextant;
        for (int shade = 0; shade < 16; ++shade) {
            // Darker shades at full saturation, the lightest ones towards white.
            const double value = std::min(1.0, (shade + 1) / 11.0);
            // Shade 9 is still fully saturated, shade 10 drops to 0.875 and shade 15 to 0.25,
            // while value stays at 1 from shade 10 on.
            const double saturation = shade < 10 ? 1.0 : 1.0 - (shade - 9) / 8.0;
            const double p = value * (1 - saturation), q = value * (1 - saturation * f),
                         t = value * (1 - saturation * (1 - f));
            double r = 0, g = 0, b = 0;
            switch (sextant % 6) {
            case 0:
                r = value, g = t, b = p;
                break;
            case 1:
                r = q, g = value, b = p;
                break;
            case 2:
                r = p, g = value, b = t;
                break;
            case 3:
                r = p, g = q, b = value;
                break;
            case 4:
                r = t, g = p, b = value;
                break;
            default:
                r = value, g = p, b = q;
                break;
            }
            const auto c = [](double x) { return static_cast<std::uint8_t>(std::lround(x * 255)); };
            Out[static_cast<std::size_t>(16 + ramp * 16 + shade)] = {c(r), c(g), c(b), 0};
        }
    }
}

platform::TBitmap Quantise(const platform::TBitmap& Picture, const TPalette& Palette, bool Dither) {
    const int w = Picture.Width(), h = Picture.Height();
    platform::TBitmap out;
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    out.Palette() = Palette;
    out.SetPaletteSize(256);
    out.SetSize(w, h);
    // Remembers the entry found for each exact colour, so the palette is searched once per
    // distinct colour.
    std::unordered_map<std::uint32_t, std::uint8_t> nearest;
    const auto find = [&](int r, int g, int b) {
        const std::uint32_t key = static_cast<std::uint32_t>(r << 16 | g << 8 | b);
        if (const auto it = nearest.find(key); it != nearest.end()) return it->second;
        int best = 0, bestD = Distance(r, g, b, Palette[0]);
        // The strict comparison keeps the lowest index on a tie, and an exact match ends the
        // search.
        for (int i = 1; i < 256 && bestD > 0; ++i)
            if (const int d = Distance(r, g, b, Palette[static_cast<std::size_t>(i)]); d < bestD) {
                best = i;
                bestD = d;
            }
        return nearest[key] = static_cast<std::uint8_t>(best);
    };
    // Error rows: this one and the next, 3 channels, one pixel of margin each side.
    std::vector<float> err(static_cast<std::size_t>(w + 2) * 3 * 2, 0.0f);
    for (int y = 0; y < h; ++y) {
        float* cur = err.data() + static_cast<std::size_t>(y % 2) * (w + 2) * 3;
        float* next = err.data() + static_cast<std::size_t>((y + 1) % 2) * (w + 2) * 3;
        // This buffer last served as an earlier row's errors, which must be cleared before new
        // ones accumulate.
        std::fill_n(next, static_cast<std::size_t>(w + 2) * 3, 0.0f);
        std::uint8_t* row = out.ScanLine(y);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t c = Picture.PixelRGB(x, y);
            float want[3] = {float(c >> 16 & 0xFF), float(c >> 8 & 0xFF), float(c & 0xFF)};
            int q[3];
            for (int k = 0; k < 3; ++k) {
                if (Dither) want[k] += cur[(x + 1) * 3 + k];
                // Only the lookup colour is clamped, which also keeps each channel within its 8
                // bits of the key; want keeps its excess, so that error is spread too.
                q[k] = std::clamp(static_cast<int>(std::lround(want[k])), 0, 255);
            }
            const std::uint8_t index = find(q[0], q[1], q[2]);
            row[x] = index;
            if (!Dither) continue;
            const platform::TPaletteEntry& e = Palette[index];
            const float got[3] = {float(e.Red), float(e.Green), float(e.Blue)};
            for (int k = 0; k < 3; ++k) {
                const float d = want[k] - got[k];
                // Floyd-Steinberg weights, 7 + 3 + 5 + 1 = 16 sixteenths. Slot x + 1 belongs to
                // pixel x, so the margins absorb writes left of the first pixel and right of the
                // last.
                cur[(x + 2) * 3 + k] += d * 7 / 16;
                next[x * 3 + k] += d * 3 / 16;
                next[(x + 1) * 3 + k] += d * 5 / 16;
                next[(x + 2) * 3 + k] += d * 1 / 16;
            }
        }
    }
    return out;
}

} // namespace resources
