// Procedural humanoid figures for the sample players: a jointed skeleton, a body of lofted
// tubes skinned to it, a gun held in the right hand, and the geometry of every frame of the
// standard player animations (the poses themselves come from poses.h).
//
// Model space: z up, the figure faces +x, its right hand is on the -y side; the feet stand on
// z = -24 and the head top is near z = +30. Everything is computed in double precision from
// fixed numbers (no clock, no randomness), so one style always gives the same geometry.
//
// Triangles are stored clockwise as seen from outside the surface. Texture coordinates are in
// pixels of the skin picture, origin at its top-left corner.
#pragma once

#include <string>
#include <vector>

namespace samples {

struct TVec3 {
    double x = 0, y = 0, z = 0;
};

struct TMeshTexCoord {
    int s = 0, t = 0;
};

struct TMeshTriangle {
    int Vertex[3] = {};
    int TexCoord[3] = {};
};

// A model ready for writing: shared texture coordinates and triangles, and the position of
// every vertex in every frame.
struct TAnimatedMesh {
    int SkinWidth = 0, SkinHeight = 0;
    std::vector<TMeshTexCoord> TexCoords;
    std::vector<TMeshTriangle> Triangles;
    std::vector<std::vector<TVec3>> Frames;
};

// A rectangle of a skin, in pixels.
struct TSkinRect {
    int x = 0, y = 0, w = 0, h = 0;
};

// Where the body's parts take their colours from on the skin. Each tube is unrolled into its
// rectangle: across, from the back seam (left edge) round to the front (middle) and back again;
// down, from the tube's start (top edge) to its end. Left and right limbs share one rectangle,
// mirrored, so the middle column is always the front and the columns either side of it the
// inner and outer sides alike. The fractions say at which height of their rectangle features
// of the geometry lie, for the painter.
struct TBodyLayout {
    int SkinWidth = 0, SkinHeight = 0;
    TSkinRect Head, Neck, Torso, Arm, Hand, Leg, Foot, Pack;
    double EyeV = 0, MouthV = 0, BrowV = 0, ChinV = 0;        // of Head
    double ShoulderV = 0, ChestV = 0, BeltV = 0, CrotchV = 0; // of Torso
    double ElbowV = 0, WristV = 0;                            // of Arm (the cuff starts at WristV)
    double KneeV = 0, BootV = 0;                              // of Leg
};

// The weapon skin's regions (the gun is a few boxes and one tube).
struct TWeaponLayout {
    int SkinWidth = 0, SkinHeight = 0;
    TSkinRect Receiver, Barrel, Grip, Stock, Sight;
};

// What makes one sample player's body differ from another's.
struct TFigureStyle {
    double Bulk = 1.0;      // girth of torso, arms and legs (1 = average)
    double Shoulders = 1.0; // width of the shoulders
    bool Helmet = false;    // a rounder, larger head top (painted as a helmet)
    int SkinWidth = 256, SkinHeight = 256;
};

TBodyLayout BodyLayoutFor(int SkinWidth, int SkinHeight);
TWeaponLayout WeaponLayout();

struct TFigure {
    TAnimatedMesh Body;   // PlayerFrameCount frames
    TAnimatedMesh Weapon; // WeaponFrameCount frames: the weapon has no death frames
};

constexpr int PlayerFrameCount = 198;
constexpr int WeaponFrameCount = 173;

TFigure BuildFigure(const TFigureStyle& Style);

// The name of frame Frame (0 <= Frame < PlayerFrameCount): "stand01" ... "death308".
std::string FrameName(int Frame);

} // namespace samples
