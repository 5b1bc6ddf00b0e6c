// Helpers for the main window's tests: tiny generated player folders (box-shaped body and weapon
// with 198 identical frames, solid-colour 8 x 8 PCX skins), roster files, and a fixture with a
// TGLForm in a current GL context.
#pragma once

#include "app/velkor1.h"
#include "models/shared_caches.h"
#include "support/test_support.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

// An MD2 model of Frames identical frames: a box from -Half to +Half in x and y and from ZLow to
// ZHigh, every face in both windings, all corners on the texel (4, 4) of an 8 x 8 skin; Skins
// are the skin names of its header, FrameNames the names of its first frames (the others none).
std::vector<std::uint8_t> BoxModel(int frames, float half, float zLow, float zHigh,
                                   const std::vector<std::string>& skins = {},
                                   const std::vector<std::string>& frameNames = {});
// An 8 x 8 PCX picture (8 bits, palette) of the one colour Rgb (0xRRGGBB).
std::vector<std::uint8_t> SolidPCX(std::uint32_t rgb);

// Writes Folder/tris.md2 (a box 24 x 24 x 48 around the origin, z from -24 to 24, faces
// double-sided), Folder/weapon.md2 (a 4-unit cube), one SKIN.pcx per skin in the colour Rgb
// (0xRRGGBB) and weapon.pcx (grey) below Dir.
void WritePlayerFolder(const TempDir& dir, const std::string& folder,
                       const std::vector<std::string>& skins, std::uint32_t rgb);

// A roster file: [Options] Path (when not empty) and Extra lines, then [Velkor] with the entries
// labelled p1, p2, ... Returns its path.
std::string WriteRosterIni(const TempDir& dir, const std::string& path,
                           const std::vector<std::string>& entries, const std::string& extra = {});

// A main window (not shown, no native window) in a 640 x 480 GL context with the fixed GL state
// and the font lists the program sets up, and the caches and the file formats running. The random
// generator is fixed to "no gesture" so that standing players keep standing.
class GameTest : public GLTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Generates Count players (all of one folder "hero", skin "red" unless told) and loads them
    // through LoadRoster. The tick source is driven by Tick.
    void LoadPlayers(int count, std::uint32_t rgb = 0xFF0000);
    // Loads the roster entries given; the folders "hero" (skin "red", red) and "other" (skin
    // "green", green) exist.
    void LoadEntries(const std::vector<std::string>& entries);
    // One frame of simulation after Milliseconds.
    void Advance(int milliseconds);

    std::unique_ptr<TempDir> Dir;
    std::unique_ptr<TSharedCaches> Caches; // as main makes them, with the file formats
    std::unique_ptr<TGLForm> Form;
    std::uint32_t Tick = 1000;
};

} // namespace testing_support
