/*
 * Paints skins pixel by pixel as palette indexes, each made of a material and a shade. Fill walks
 * a rectangle of the layout and asks a painter function for material and light at (u, v), adds
 * grain, and stores material * 32 + shade. The painters for torso, head, arm and leg are chains of
 * tests in which the first match that returns wins, so their order decides what lies on top. The
 * palette set by SetPalette must use the same material order as those indexes. PaintIcon reads a
 * finished body skin, so PaintBodySkin has to run first.
 */
#include "skins.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace samples {
namespace {

// The order fixes where each ramp sits in the palette and must match the base array in SetPalette.
// Eight materials of 32 shades use up all 256 values of a pixel byte, so neither number can grow
// alone.
enum TMaterial { Suit, Armour, Accent, Flesh, Hair, Leather, Metal, White, MaterialCount };
constexpr int Shades = 32;

// Painters may return a light outside 0..1 after adding their offsets; Fill clamps the resulting
// shade.
struct TPaint {
    int Material = Suit;
    double Light = 0.6; // 0 darkest .. 1 brightest
};

// Relies on unsigned arithmetic wrapping around. Changing a constant or shift changes the grain of
// every skin.
std::uint32_t Hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 0x8da6b343u ^ y * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    return h;
}

// Keeps the low 16 bits of the hash, giving 0..1 with both ends included.
double Grain(int x, int y, std::uint32_t seed) {
    return (Hash(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), seed) & 0xffff) /
           65535.0;
}

void SetPalette(const TLook& look, platform::TBitmap& out) {
    const std::uint32_t base[MaterialCount] = {look.Suit, look.Armour,  look.Accent, look.Flesh,
                                               look.Hair, look.Leather, look.Metal,  0xf0f0ea};
    for (int m = 0; m < MaterialCount; ++m)
        for (int s = 0; s < Shades; ++s) {
            // k runs from 0.18 at shade 0 to 1.30 at shade 31 and passes 1 at shade 23, where
            // bleaching starts. A channel of 100 becomes 18 at the dark end; at the bright end
            // white is 0.18, so it becomes 100 + 155 * 0.18, stored as 127.
            const double k = 0.18 + 1.12 * s / (Shades - 1);
            const double white = std::max(0.0, k - 1.0) * 0.6; // highlights bleach a little
            auto channel = [&](int shift) {
                const double c = ((base[m] >> shift) & 0xff) * std::min(k, 1.0);
                return static_cast<std::uint8_t>(std::clamp(c + (255 - c) * white, 0.0, 255.0));
            };
            platform::TPaletteEntry& e = out.Palette()[static_cast<std::size_t>(m * Shades + s)];
            e.Red = channel(16), e.Green = channel(8), e.Blue = channel(0), e.Flags = 0;
        }
    out.SetPaletteSize(256);
}

using TPainter = std::function<TPaint(double u, double v, int px, int py)>;

// Fills Rect (and a one-pixel margin round it, so that filtering at the edges picks up the
// same colours) with Painter's colours; u and v run 0..1 across and down the rectangle.
void Fill(platform::TBitmap& out, const TSkinRect& r, std::uint32_t seed, const TPainter& paint) {
    // The margin overwrites whatever was painted there before, so a rectangle that touches an
    // earlier one replaces that one's edge pixels.
    for (int py = r.y - 1; py <= r.y + r.h; ++py)
        for (int px = r.x - 1; px <= r.x + r.w; ++px) {
            // The margin of a rectangle at the picture's border falls outside the bitmap and is
            // skipped.
            if (px < 0 || py < 0 || px >= out.Width() || py >= out.Height()) continue;
            // Samples at pixel centres. The clamp gives margin pixels the u or v of the very edge:
            // with r.x = 0 and r.w = 10, pixel 0 has u = 0.05, while pixel -1 would have -0.05 and
            // gets 0.
            const double u = std::clamp((px + 0.5 - r.x) / r.w, 0.0, 1.0);
            const double v = std::clamp((py + 0.5 - r.y) / r.h, 0.0, 1.0);
            TPaint p = paint(u, v, px, py);
            // The grain shifts the light by at most 0.035, about one shade: a light of 0.6 lands
            // on shades 18 to 20. Without the clamp below, a very bright or dark pixel would spill
            // into the neighbouring material's ramp.
            const double light = p.Light + (Grain(px, py, seed) - 0.5) * 0.07;
            const int shade =
                std::clamp(static_cast<int>(std::lround(light * (Shades - 1))), 0, Shades - 1);
            out.ScanLine(py)[px] = static_cast<std::uint8_t>(p.Material * Shades + shade);
        }
}

// Light falling on an unrolled tube: brightest on its front (u = 0.5), darker round the sides
// and at the back seam.
double Round(double u) {
    // Gives 0.94 at the front and 0.50 at both u = 0 and u = 1, so the two sides of the seam
    // match.
    return 0.72 + 0.22 * std::cos((u - 0.5) * 2 * 3.14159265358979);
}

bool Near(double x, double at, double half) {
    return std::abs(x - at) <= half;
}

// A darker line along the edges of a plate: Inside is the plate's shape, Edge the width.
double Bevel(double d, double edge) {
    // d is the distance inward from the plate's edge. With an edge of 0.012, d = 0.01 is darkened
    // by 0.18, d = 0.02 is lightened by 0.08 as a highlight, and d = 0.03 is left alone.
    return d < edge ? -0.18 : (d < 2 * edge ? 0.08 : 0.0);
}

// v grows downward. The belt is tested first and everything below it returns next, so the plate
// and belly tests only see the part above the belt.
TPaint Torso(const TBodyLayout& l, double u, double v) {
    const double front = std::abs(u - 0.5); // 0 front .. 0.5 back
    const double light = Round(u);
    if (Near(v, l.BeltV, 0.035)) {
        // The buckle is bright (0.85) within 0.02 of the belt's middle and 0.65 on its rim.
        if (front < 0.045) return {Metal, 0.85 - (Near(v, l.BeltV, 0.02) ? 0 : 0.2)};
        return {Leather, light * 0.7 + (Near(v, l.BeltV, 0.028) ? 0 : -0.15)};
    }
    if (v > l.BeltV) { // hips and crotch
        const double seam = Near(u, 0.5, 0.006) || u < 0.01 || u > 0.99 ? -0.15 : 0;
        return {Suit, light * 0.85 + seam};
    }
    // Chest plate in front, back plate behind, joined over the shoulders.
    const double plateBottom = l.ChestV + 0.18;
    // The front plate narrows below the chest line, from a half width of 0.22 to 0.202 at its
    // lower end, 0.18 further down.
    const bool chest = front < 0.22 - 0.1 * std::max(0.0, v - l.ChestV) && v < plateBottom;
    const bool back = front > 0.33 && v < plateBottom - 0.05;
    const bool shoulder = v < l.ShoulderV + 0.06;
    if (chest || back || shoulder) {
        // Takes the distance to the nearest side edge, then to the bottom. The shoulder part has
        // no side edge of its own, so it starts at 1 and only the bottom can bevel it.
        double d = chest ? 0.22 - front : (back ? front - 0.33 : 1);
        d = std::min(d, plateBottom - v);
        double shade = light + Bevel(d, 0.012);
        if (chest && Near(u, 0.5, 0.004) && v > l.ShoulderV) shade -= 0.2;    // the plate's ridge
        if (chest && Near(v, l.ChestV, 0.012) && front > 0.03) shade -= 0.12; // pectoral line
        // front is the same on both sides of the middle, so this one test paints two spots, round
        // u = 0.38 and u = 0.62.
        if (chest && Near(v, l.ChestV - 0.1, 0.02) && Near(front, 0.12, 0.03))
            return {Accent, 0.95}; // two lights on the chest
        return {Armour, shade};
    }
    // Belly: the suit with a ribbed panel in front.
    if (front < 0.12 && std::fmod(v * 40, 1.0) < 0.25) return {Suit, light * 0.75};
    if (Near(front, 0.2, 0.01)) return {Accent, 0.7};
    return {Suit, light};
}

// Helmet or hair returns first and leaves the face opening. Within the face, some features return
// a colour at once, while others only adjust p.Light and let later ones add to it.
TPaint HeadPaint(const TBodyLayout& l, const TLook& look, double u, double v) {
    const double front = std::abs(u - 0.5);
    const double light = Round(u) + 0.05;
    // Tying the eye height to the distance between eyes and mouth keeps eyes, brows and visor in
    // proportion when the layout changes.
    const double eyeH = (l.MouthV - l.EyeV) * 0.22;
    if (look.Helmet) {
        const double visorBottom = l.EyeV + eyeH * 0.9;
        // Must come before the shell test, which covers everything above visorBottom and would
        // hide the visor.
        if (front < 0.2 && v > l.BrowV - 0.04 && v < visorBottom) // visor over the eyes
            return {Accent, 0.95 - 2.5 * std::abs(v - l.EyeV)};
        // Below the visor the face opening has a half width of 0.19 and widens by 0.2 per unit of
        // v.
        if (v < visorBottom || front > 0.19 + 0.2 * std::max(0.0, v - visorBottom)) {
            double shade = light;
            if (Near(u, 0.5, 0.01) && v < l.BrowV) shade += 0.15; // crest
            if (v > l.MouthV + 0.05) shade -= 0.15;
            return {Hair, shade};
        }
    } else {
        // The hairline lies 0.1 above the brows in front and drops toward the sides: at front =
        // 0.3 it is 0.03 lower. Further back the hair reaches down to the mouth's level.
        const double hairline = l.BrowV - 0.1 + 0.25 * std::max(0.0, front - 0.18);
        if (v < hairline || (front > 0.3 && v < l.MouthV)) {
            // Mixing a little v into u slants the strands; three tenths of each period is
            // darkened.
            const double strand = std::fmod(u * 37 + v * 3, 1.0) < 0.3 ? -0.08 : 0.0;
            return {Hair, light * 0.8 + strand};
        }
    }
    // Face.
    TPaint p{Flesh, light};
    // The eyes are centred at u = 0.445 and 0.555. The tests go from the pupil outward to the
    // white and the lid, so each smaller ring must come before the wider one.
    if (front < 0.11 && Near(v, l.EyeV, eyeH * 0.6)) { // eyes
        const double eyeU = std::abs(front - 0.055);
        if (eyeU < 0.008) return {Hair, 0.15};
        if (eyeU < 0.022) return {White, 0.78};
        if (eyeU < 0.03) return {Flesh, 0.4};
    }
    // Shades the socket round the eye, since eye pixels have already returned; the bridge of the
    // nose, within 0.012 of the middle, is left out.
    if (front < 0.11 && Near(v, l.EyeV, eyeH * 1.6) && front > 0.012) p.Light -= 0.08;
    if (!look.Helmet && Near(v, l.EyeV - eyeH * 1.6, eyeH * 0.3) && Near(front, 0.055, 0.035))
        return {Hair, 0.3};                                                        // brows
    if (Near(u, 0.5, 0.018) && v > l.EyeV && v < l.MouthV - 0.04) p.Light += 0.1;  // nose ridge
    if (Near(u, 0.5, 0.03) && Near(v, l.MouthV - 0.05, 0.012)) p.Light -= 0.18;    // nostrils
    if (Near(v, l.MouthV, 0.014) && front < 0.055) return {Flesh, 0.25};           // mouth
    if (Near(v, l.MouthV + 0.03, 0.01) && front < 0.04) p.Light += 0.06;           // lower lip
    if (v > l.ChinV) p.Light -= 0.12;                                              // under the chin
    if (Near(front, 0.25, 0.025) && Near(v, l.EyeV + 0.05, 0.08)) p.Light -= 0.15; // ears
    return p;
}

// Bands are tested from the shoulder pad, then the glove, then upward bands, so the bracer covers
// only what lies between 0.06 below the elbow and the wrist.
TPaint ArmPaint(const TBodyLayout& l, double u, double v) {
    const double light = Round(u);
    if (v < 0.2) { // shoulder pad
        const double shade = light + Bevel(0.2 - v, 0.02);
        return {Armour, shade};
    }
    if (v > l.WristV) return {Leather, light * 0.8};
    if (v > l.ElbowV + 0.06) { // bracer
        // The smaller of the distances to the two ends bevels the bracer at both the elbow and the
        // wrist.
        const double shade = light + Bevel(std::min(v - l.ElbowV - 0.06, l.WristV - v), 0.015);
        if (Near(u, 0.5, 0.03) && Near(v, (l.ElbowV + l.WristV) / 2, 0.1)) return {Accent, 0.8};
        return {Armour, shade * 0.95};
    }
    if (Near(v, l.ElbowV, 0.03)) return {Leather, light * 0.75};
    return {Suit, light};
}

// The boot comes first and hides anything that would reach below BootV.
TPaint LegPaint(const TBodyLayout& l, double u, double v) {
    const double light = Round(u);
    if (v > l.BootV) {
        const double cuff = Near(v, l.BootV + 0.03, 0.025) ? 0.12 : 0.0;
        return {Leather, light * 0.75 + cuff};
    }
    // The pad is a rectangle in (u, v), and the smaller distance to its sides gives a bevel all
    // the way round.
    if (Near(v, l.KneeV, 0.07) && std::abs(u - 0.5) < 0.2) // knee pad
        return {Armour,
                light +
                    Bevel(std::min(0.07 - std::abs(v - l.KneeV), 0.2 - std::abs(u - 0.5)), 0.015)};
    if (v < 0.1) return {Suit, light * 0.85};
    if (Near(std::abs(u - 0.5), 0.25, 0.012)) return {Accent, 0.65}; // side stripe
    return {Suit, light};
}

} // namespace

void PaintBodySkin(const TBodyLayout& l, const TLook& look, platform::TBitmap& out) {
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    out.SetSize(l.SkinWidth, l.SkinHeight);
    SetPalette(look, out);
    const TSkinRect all{0, 0, l.SkinWidth, l.SkinHeight};
    // Covers the whole picture first, so the gaps between the rectangles have a defined colour;
    // run later, it would wipe out the parts.
    Fill(out, all, look.Seed, [](double, double, int, int) { return TPaint{Leather, 0.2}; });
    Fill(out, l.Torso, look.Seed, [&](double u, double v, int, int) { return Torso(l, u, v); });
    Fill(out, l.Head, look.Seed,
         [&](double u, double v, int, int) { return HeadPaint(l, look, u, v); });
    // Under a helmet the lower 45 percent of the neck is covered by the suit.
    Fill(out, l.Neck, look.Seed, [&](double u, double v, int, int) {
        return look.Helmet && v > 0.55 ? TPaint{Suit, Round(u) * 0.8}
                                       : TPaint{Flesh, Round(u) * 0.85};
    });
    Fill(out, l.Arm, look.Seed, [&](double u, double v, int, int) { return ArmPaint(l, u, v); });
    Fill(out, l.Hand, look.Seed, [&](double u, double v, int, int) {
        const double knuckles = v > 0.55 && std::fmod(u * 8, 1.0) < 0.15 ? -0.1 : 0;
        return TPaint{Leather, Round(u) * 0.8 + knuckles};
    });
    Fill(out, l.Leg, look.Seed, [&](double u, double v, int, int) { return LegPaint(l, u, v); });
    Fill(out, l.Pack, look.Seed, [&](double u, double v, int, int) {
        // Four faces across, from the seam: right side, front (against the body), left side,
        // back; top down.
        const int face = static_cast<int>(u * 4) % 4;
        const double fu = u * 4 - std::floor(u * 4);
        static constexpr double light[4] = {0.6, 0.3, 0.6, 0.85};
        if (face == 3) {
            if (Near(v, 0.22, 0.05) && Near(fu, 0.5, 0.3)) return TPaint{Accent, 0.95}; // lamp
            if (Near(fu, 0.12, 0.035) || Near(fu, 0.88, 0.035)) return TPaint{Leather, 0.45};
            if (v > 0.45 && v < 0.88 && Near(fu, 0.5, 0.25)) // pocket with a flap
                return TPaint{Armour, Near(v, 0.5, 0.04) ? 0.55 : 0.8};
        }
        return TPaint{Suit, light[face] + (v < 0.04 || v > 0.96 ? -0.15 : 0)};
    });
    Fill(out, l.Foot, look.Seed, [&](double u, double v, int, int) {
        const double top = std::abs(u - 0.5); // 0 on the instep, 0.5 on the sole
        // The sole is tested before the toe cap so that the metal does not run underneath the
        // foot.
        if (top > 0.36) return TPaint{Leather, 0.15};
        if (v > 0.8) return TPaint{Metal, 0.5 + 0.3 * (0.36 - top)}; // toe cap
        return TPaint{Leather, 0.3 + 0.45 * (0.5 - top)};
    });
}

void PaintWeaponSkin(const TWeaponLayout& l, const TLook& look, platform::TBitmap& out) {
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    out.SetSize(l.SkinWidth, l.SkinHeight);
    SetPalette(look, out);
    // The offset gives the weapon a different grain from the body skin of the same look.
    const std::uint32_t seed = look.Seed + 99;
    Fill(out, {0, 0, l.SkinWidth, l.SkinHeight}, seed, [](double, double, int, int) {
        return TPaint{Metal, 0.3};
    });
    // Boxes unroll to four faces: left side, top, right side, bottom (u in quarters from the
    // seam; the top face is u 0.375 .. 0.625).
    auto boxLight = [](double u) {
        const int face = static_cast<int>(u * 4) % 4;
        static constexpr double light[4] = {0.55, 0.8, 0.55, 0.3};
        return light[face];
    };
    Fill(out, l.Receiver, seed, [&](double u, double v, int, int) {
        if (Near(v, 0.75, 0.05)) return TPaint{Accent, 0.85};
        if (std::fmod(v * 10, 1.0) < 0.12 && v < 0.5) return TPaint{Metal, boxLight(u) - 0.2};
        return TPaint{Metal, boxLight(u)};
    });
    Fill(out, l.Barrel, seed, [&](double u, double v, int, int) {
        // The last 8 percent of the barrel is nearly black, like the opening of a bore.
        if (v > 0.92) return TPaint{Metal, 0.1};
        return TPaint{Metal, Round(u) * 0.9};
    });
    Fill(out, l.Sight, seed, [&](double u, double, int, int) {
        return TPaint{Metal, boxLight(u) * 0.7};
    });
    Fill(out, l.Grip, seed, [&](double u, double v, int, int) {
        const double ridge = std::fmod(v * 8, 1.0) < 0.3 ? -0.08 : 0;
        return TPaint{Leather, boxLight(u) * 0.8 + ridge};
    });
    Fill(out, l.Stock, seed, [&](double u, double v, int, int) {
        if (Near(v, 0.5, 0.06)) return TPaint{Accent, 0.7};
        return TPaint{Armour, boxLight(u)};
    });
}

// The skin must be a separate bitmap from out, because out is resized before any pixel is read.
void PaintIcon(const TBodyLayout& l, const platform::TBitmap& skin, platform::TBitmap& out) {
    constexpr int Side = 32;
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    out.SetSize(Side, Side);
    // Pixels are copied as indexes, so the icon needs the skin's own palette to show the same
    // colours.
    out.Palette() = skin.Palette();
    out.SetPaletteSize(skin.PaletteSize());
    // The front third of the head's rectangle, from the crown to the chin, squeezed to a square.
    const double x0 = l.Head.x + l.Head.w / 3.0, w = l.Head.w / 3.0;
    const double y0 = l.Head.y, h = l.Head.h * l.ChinV;
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            // Takes the nearest pixel rather than an average, as averaged palette indexes would
            // name unrelated colours. With a head rectangle at x = 0 and 96 wide, x0 and w are
            // both 32, so icon columns 0 and 31 read skin columns 32 and 63.
            const int sx =
                std::clamp(static_cast<int>(x0 + (x + 0.5) * w / Side), 0, skin.Width() - 1);
            const int sy =
                std::clamp(static_cast<int>(y0 + (y + 0.5) * h / Side), 0, skin.Height() - 1);
            out.ScanLine(y)[x] = skin.ScanLine(sy)[sx];
        }
}

} // namespace samples
