// Paints the skins of the sample players into 8-bit palettised bitmaps, following the texture
// layout of figure.h: a suit with armour plates, belt, gloves, boots and a face on the body,
// gun metal on the weapon.
//
// The palette holds eight colour ramps of 32 shades each (darkest first): suit, armour, accent,
// flesh, hair or helmet, leather, metal and eye white. The painting is a pure function of the
// layout and the look (its fabric grain comes from a fixed hash, not from a random generator),
// so the same arguments always give the same pixels.
#pragma once

#include "figure.h"

#include "platform/bitmap.h"

#include <cstdint>

namespace samples {

// Colours as 0xRRGGBB.
struct TLook {
    std::uint32_t Suit, Armour, Accent, Flesh, Hair, Leather, Metal;
    bool Helmet = false;    // paint the head top as a helmet with a visor instead of hair
    std::uint32_t Seed = 1; // varies the grain between players
};

// Out becomes a Layout.SkinWidth x Layout.SkinHeight 8-bit picture with a 256-entry palette.
void PaintBodySkin(const TBodyLayout& Layout, const TLook& Look, platform::TBitmap& Out);
void PaintWeaponSkin(const TWeaponLayout& Layout, const TLook& Look, platform::TBitmap& Out);
// The 32 x 32 icon of a body skin painted by PaintBodySkin: its face, with the same palette.
void PaintIcon(const TBodyLayout& Layout, const platform::TBitmap& Skin, platform::TBitmap& Out);

} // namespace samples
