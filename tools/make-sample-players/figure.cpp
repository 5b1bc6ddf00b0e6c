/*
 * Builds a player's body and gun as triangle meshes in one rest pose, then computes their vertex
 * positions for each animation frame. BuildFigure drives it: the skeleton and skin layouts come
 * first, AddBody and AddWeapon describe tubes, and TMeshBuilder turns these into vertices, texture
 * coordinates and triangles. For a frame, the pose is resolved into joint rotations and positions,
 * which carry the rest vertices along, and the result is set on the ground. Triangles are shared
 * by the frames, so the number and order of vertices must not change between them. The layout
 * functions use the same body dimensions as the tubes, so changes to a profile can move painted
 * features as well.
 */
#include "figure.h"

#include "poses.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

namespace samples {
namespace {

constexpr double Pi = std::numbers::pi;
// The height at which BuildFigure sets the lowest body vertex of a frame whose pose has no lift.
constexpr double GroundZ = -24.0;

TVec3 operator+(TVec3 a, TVec3 b) {
    return {a.x + b.x, a.y + b.y, a.z + b.z};
}
TVec3 operator-(TVec3 a, TVec3 b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
TVec3 operator*(TVec3 a, double k) {
    return {a.x * k, a.y * k, a.z * k};
}
double Dot(TVec3 a, TVec3 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
TVec3 Cross(TVec3 a, TVec3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Row-major 3 x 3 rotation; Apply(M, v) = M v.
struct TMat3 {
    // Starts as the identity, so the three rotation functions fill in just the four entries that
    // differ.
    double m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

// In a product a * b, b acts on the vector first. JointRotation and PoseSkeleton both depend on
// this order.
TMat3 operator*(const TMat3& a, const TMat3& b) {
    TMat3 r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    return r;
}

TVec3 Apply(const TMat3& a, TVec3 v) {
    return {a.m[0][0] * v.x + a.m[0][1] * v.y + a.m[0][2] * v.z,
            a.m[1][0] * v.x + a.m[1][1] * v.y + a.m[1][2] * v.z,
            a.m[2][0] * v.x + a.m[2][1] * v.y + a.m[2][2] * v.z};
}

// A positive angle turns +y towards +z: RotX(90) takes left to up.
TMat3 RotX(double deg) {
    const double c = std::cos(deg * Pi / 180), s = std::sin(deg * Pi / 180);
    TMat3 r;
    r.m[1][1] = c, r.m[1][2] = -s, r.m[2][1] = s, r.m[2][2] = c;
    return r;
}
// A positive angle turns +x towards -z, so it tips forward downwards. Raising a hanging arm to the
// front takes a negative one: RotY(-90) takes (0, 0, -1) to (1, 0, 0).
TMat3 RotY(double deg) {
    const double c = std::cos(deg * Pi / 180), s = std::sin(deg * Pi / 180);
    TMat3 r;
    r.m[0][0] = c, r.m[0][2] = s, r.m[2][0] = -s, r.m[2][2] = c;
    return r;
}
// A positive angle turns +x towards +y: RotZ(90) takes forward to left.
TMat3 RotZ(double deg) {
    const double c = std::cos(deg * Pi / 180), s = std::sin(deg * Pi / 180);
    TMat3 r;
    r.m[0][0] = c, r.m[0][1] = -s, r.m[1][0] = s, r.m[1][1] = c;
    return r;
}

// Roll acts first, then pitch, then yaw. Rotations do not commute, so another order would change
// the poses.
TMat3 JointRotation(const TJoint& j) {
    return RotZ(j.Yaw) * RotY(j.Pitch) * RotX(j.Roll);
}

// Indexed by bone, with -1 for the root. A parent stands before its children, which lets
// PoseSkeleton finish in a single pass; a new bone must keep that order.
constexpr std::array<int, BoneCount> Parent = {-1,        Root,   Spine, Chest,     Neck,   Chest,
                                               RShoulder, RElbow, Chest, LShoulder, LElbow, Root,
                                               RHip,      RKnee,  Root,  LHip,      LKnee};

// ---------------------------------------------------------------------------------------------
// Body dimensions (rest pose, model units).

constexpr double AnkleZ = -21.0, KneeZ = -11.0, HipZ = 1.0, RootZ = 2.0, SpineZ = 7.0,
                 ChestZ = 12.0, NeckZ = 19.0, HeadZ = 21.5, ShoulderZ = 17.2, ElbowZ = 8.3,
                 WristZ = 0.2, HeadTopZ = 30.0;
constexpr double HipY = 3.4;

struct TSkeleton {
    // Joint positions in model space, not offsets from the parent; PoseSkeleton takes the
    // differences itself.
    std::array<TVec3, BoneCount> Rest{};
};

TSkeleton MakeSkeleton(const TFigureStyle& style) {
    TSkeleton s;
    // The style moves the shoulders, and the elbows and wrists with them. The hips keep their
    // distance whatever the style.
    const double sy = 7.6 * style.Shoulders;
    s.Rest[Root] = {0, 0, RootZ};
    s.Rest[Spine] = {0, 0, SpineZ};
    s.Rest[Chest] = {0, 0, ChestZ};
    s.Rest[Neck] = {-0.3, 0, NeckZ};
    s.Rest[Head] = {-0.2, 0, HeadZ};
    for (int side = 0; side < 2; ++side) {
        const double y = side == 0 ? -1 : 1;
        // Adding 1 and 2 to the shoulder gives the elbow and the wrist, and the hip works in the
        // same way with knee and ankle, so the bones of a limb must stay consecutive. The right
        // side has negative y.
        const int b = side == 0 ? RShoulder : LShoulder;
        s.Rest[b] = {-0.4, y * sy, ShoulderZ};
        s.Rest[b + 1] = {-0.4, y * sy, ElbowZ};
        s.Rest[b + 2] = {-0.4, y * sy, WristZ};
        const int h = side == 0 ? RHip : LHip;
        s.Rest[h] = {0, y * HipY, HipZ};
        s.Rest[h + 1] = {0.2, y * HipY, KneeZ};
        s.Rest[h + 2] = {-0.3, y * HipY, AnkleZ};
    }
    return s;
}

// The world rotation and position of every joint of a pose.
struct TPosed {
    // Rotations are accumulated from the root down, so R[b] turns rest space directly into the
    // posed model and needs no further walk through the parents.
    std::array<TMat3, BoneCount> R{};
    std::array<TVec3, BoneCount> P{};
    // Where bone b carries a point p of the rest pose.
    TVec3 Carry(const TSkeleton& s, int b, TVec3 p) const {
        // The point is taken relative to the joint's rest position, turned, and placed at the
        // posed joint. With no rotation and an unmoved joint it comes back unchanged.
        return P[b] + Apply(R[b], p - s.Rest[b]);
    }
};

TPosed PoseSkeleton(const TSkeleton& s, const TPose& pose) {
    TPosed out;
    for (int b = 0; b < BoneCount; ++b) {
        const TMat3 local = JointRotation(pose.J[b]);
        if (Parent[b] < 0) {
            out.R[b] = local;
            // The pose moves the root sideways and forwards but not up or down: BuildFigure
            // settles the height once the vertices are known.
            out.P[b] = s.Rest[b] + TVec3{pose.OffsetX, pose.OffsetY, 0};
        } else {
            const int p = Parent[b];
            out.R[b] = out.R[p] * local;
            // A joint's position depends on its parent's rotation, not on its own; its own turns
            // what hangs from it. Bending an elbow therefore moves the wrist and leaves the elbow
            // where it was.
            out.P[b] = out.P[p] + Apply(out.R[p], s.Rest[b] - s.Rest[p]);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------------------------
// Lofted tubes: rings of an ellipse along an axis, optionally closed by a pole at either end.

struct TRing {
    double Along; // position on the axis
    double A, B;  // radii along U and V
    int Bone0, Bone1;
    double W;         // weight of Bone1 (0: Bone0 alone)
    double Shift = 0; // offset of the ring's centre along U
};

struct TLoft {
    // The three directions must be perpendicular and of unit length, since distances along them
    // are used directly as coordinates.
    TVec3 Origin, Axis, U, V; // U, V: the cross-section's axes; U is the tube's front
    std::vector<TRing> Rings;
    int Sides = 8;
    double StartCap = -1, EndCap = -1; // pole distance beyond the first/last ring; < 0: open
    TSkinRect Rect;
    double Phase = 0;   // turns the ring vertices about the axis, radians
    double Square = 0;  // 0: ellipse; 1: the ring's corners pushed out towards a rectangle
    bool FlipV = false; // the rectangle's top edge is the tube's end (tubes that run upwards)
};

// One skinned vertex: a rest position carried by one or two bones.
struct TSkinVertex {
    // The two bones' results are mixed by W in PosedVertices. The position is kept in the rest
    // pose, so the frames can be computed in any order without adding up errors.
    TVec3 Rest;
    int Bone0, Bone1;
    double W;
};

// Gathers tubes into one mesh. Indices are offset by what is already stored, so Add can be called
// repeatedly.
class TMeshBuilder {
public:
    std::vector<TSkinVertex> Vertices;
    std::vector<TMeshTexCoord> TexCoords;
    std::vector<TMeshTriangle> Triangles;

    // Needs at least one ring and a length above zero, since the texture coordinate is divided by
    // that length. Rings must run in the direction of the axis.
    void Add(const TLoft& l) {
        const int n = l.Sides;
        const int rings = static_cast<int>(l.Rings.size());
        // The texture covers the poles as well as the rings. For the hand the rings run from -0.6
        // to 2.8 and the end pole lies 0.5 further, so the span is 3.9 and the ring at 1.2 gets v
        // = 1.8 / 3.9, about 0.46. An open end adds nothing.
        const double a0 = l.Rings.front().Along - std::max(0.0, l.StartCap);
        const double a1 = l.Rings.back().Along + std::max(0.0, l.EndCap);
        auto vOf = [&](double along) {
            const double v = (along - a0) / (a1 - a0);
            return l.FlipV ? 1 - v : v;
        };
        auto texel = [&](double fs, double fv) {
            return TMeshTexCoord{static_cast<int>(std::lround(l.Rect.x + fs * l.Rect.w)),
                                 static_cast<int>(std::lround(l.Rect.y + fv * l.Rect.h))};
        };
        // Starting half a turn away from U puts the seam at the tube's back and its front in the
        // middle of the rectangle: with 8 sides and no phase, vertex 4 is at a full turn, cosine
        // 1, and its u is 0.5.
        auto angle = [&](int k) {
            const double t = 2 * Pi * k / n;
            return Pi + t + l.Phase;
        };

        // Ring vertices and their texture coordinates (one extra column closes the seam).
        const int firstVertex = static_cast<int>(Vertices.size());
        const int firstTex = static_cast<int>(TexCoords.size());
        for (const TRing& r : l.Rings) {
            const TVec3 c = l.Origin + l.Axis * r.Along + l.U * r.Shift;
            for (int k = 0; k < n; ++k) {
                double cu = std::cos(angle(k)), sv = std::sin(angle(k));
                if (l.Square > 0) {
                    // Dividing by the larger component moves a point of the circle onto the unit
                    // square: at 45 degrees 0.707 becomes 1. Sine and cosine are never both zero,
                    // so m cannot be zero.
                    const double m = std::max(std::abs(cu), std::abs(sv));
                    cu = cu * (1 - l.Square) + l.Square * cu / m;
                    sv = sv * (1 - l.Square) + l.Square * sv / m;
                }
                Vertices.push_back(
                    {c + l.U * (r.A * cu) + l.V * (r.B * sv), r.Bone0, r.Bone1, r.W});
            }
            // A ring has n vertices but n + 1 texture coordinates. The last column lies at the
            // first vertex with u = 1 instead of 0; without it the final side would run backwards
            // across the whole rectangle.
            for (int k = 0; k <= n; ++k)
                TexCoords.push_back(texel(static_cast<double>(k) / n, vOf(r.Along)));
        }
        // The vertex index wraps round at n.
        auto ringVertex = [&](int r, int k) { return firstVertex + r * n + (k % n); };
        // The texture index must not wrap, so that k = n reaches the extra column.
        auto ringTex = [&](int r, int k) { return firstTex + r * (n + 1) + k; };
        // The nearest point of the axis within the span of the rings, used to tell inside from
        // outside. The clamp keeps it inside the tube.
        auto axisRef = [&](TVec3 p) {
            const double t =
                std::clamp(Dot(p - l.Origin, l.Axis), l.Rings.front().Along, l.Rings.back().Along);
            return l.Origin + l.Axis * t;
        };
        // Each four-sided patch is cut along one diagonal. The corner order given here does not
        // decide the winding, because Triangle corrects it.
        for (int r = 0; r + 1 < rings; ++r)
            for (int k = 0; k < n; ++k) {
                Triangle(ringVertex(r, k), ringVertex(r, k + 1), ringVertex(r + 1, k + 1),
                         ringTex(r, k), ringTex(r, k + 1), ringTex(r + 1, k + 1), axisRef);
                Triangle(ringVertex(r, k), ringVertex(r + 1, k + 1), ringVertex(r + 1, k),
                         ringTex(r, k), ringTex(r + 1, k + 1), ringTex(r + 1, k), axisRef);
            }
        // Closes an end with a fan round one pole vertex, which follows the same bones as its
        // ring. The pole has a texture coordinate for each side, at the middle of that side, so
        // the fan's triangles stay upright in the skin instead of meeting at one texel.
        auto cap = [&](int r, double along, double fv) {
            const TRing& ring = l.Rings[static_cast<std::size_t>(r)];
            const int pole = static_cast<int>(Vertices.size());
            Vertices.push_back(
                {l.Origin + l.Axis * along + l.U * ring.Shift, ring.Bone0, ring.Bone1, ring.W});
            const int poleTex = static_cast<int>(TexCoords.size());
            for (int k = 0; k < n; ++k)
                TexCoords.push_back(texel((k + 0.5) / n, fv));
            for (int k = 0; k < n; ++k)
                Triangle(ringVertex(r, k), ringVertex(r, k + 1), pole, ringTex(r, k),
                         ringTex(r, k + 1), poleTex + k,
                         [&](TVec3) { return l.Origin + l.Axis * ring.Along + l.U * ring.Shift; });
        };
        // With FlipV the start of the tube is the bottom of the rectangle, so the two poles
        // exchange their v values.
        if (l.StartCap >= 0) cap(0, l.Rings.front().Along - l.StartCap, l.FlipV ? 1.0 : 0.0);
        if (l.EndCap >= 0) cap(rings - 1, l.Rings.back().Along + l.EndCap, l.FlipV ? 0.0 : 1.0);
    }

private:
    // Stores the triangle clockwise as seen from outside; "outside" is away from the point
    // Inner gives for the triangle's centre.
    template <class TInner>
    void Triangle(int a, int b, int c, int ta, int tb, int tc, TInner inner) {
        const TVec3 pa = Vertices[a].Rest, pb = Vertices[b].Rest, pc = Vertices[c].Rest;
        const TVec3 centre = (pa + pb + pc) * (1.0 / 3);
        // Its direction follows the corner order and its length is twice the area, so the same
        // vector serves both for dropping empty triangles and for finding the winding.
        const TVec3 normal = Cross(pb - pa, pc - pa);
        if (Dot(normal, normal) < 1e-12) return; // degenerate (a pole on its ring)
        const bool ccwOutside = Dot(normal, centre - inner(centre)) > 0;
        TMeshTriangle t;
        // Swapping two corners reverses the winding. Their texture coordinates are swapped with
        // them, so a corner keeps its place in the skin.
        if (ccwOutside) {
            t.Vertex[0] = a, t.Vertex[1] = c, t.Vertex[2] = b;
            t.TexCoord[0] = ta, t.TexCoord[1] = tc, t.TexCoord[2] = tb;
        } else {
            t.Vertex[0] = a, t.Vertex[1] = b, t.Vertex[2] = c;
            t.TexCoord[0] = ta, t.TexCoord[1] = tb, t.TexCoord[2] = tc;
        }
        Triangles.push_back(t);
    }
};

const TVec3 Up{0, 0, 1}, Down{0, 0, -1}, Forward{1, 0, 0}, Left{0, 1, 0};

// Turns fractions of the skin into pixels and leaves a pixel free on each side. The receiver's
// region, 0 to 0.5 of 64, becomes x = 1 and w = 30, so its last coordinate is 31 while the barrel
// beside it begins at 33.
TSkinRect Region(int w, int h, double x0, double y0, double x1, double y1) {
    const int x = static_cast<int>(std::lround(x0 * w)), y = static_cast<int>(std::lround(y0 * h));
    return {x + 1, y + 1, static_cast<int>(std::lround(x1 * w)) - x - 2,
            static_cast<int>(std::lround(y1 * h)) - y - 2};
}

// Head profile: (z, radius forward-back, radius side to side), chin to crown.
struct THeadRing {
    double Z, A, B, Shift;
};
constexpr THeadRing HeadRings[] = {
    {21.4, 1.9, 1.7, 0.6}, {22.3, 2.9, 2.6, 0.6},  {23.5, 3.4, 3.0, 0.4}, {25.0, 3.7, 3.2, 0.2},
    {26.4, 3.8, 3.3, 0.0}, {27.8, 3.5, 3.1, -0.2}, {29.0, 2.6, 2.4, -0.3}};
constexpr double HeadCap = 0.9; // crown pole above the last ring
constexpr double HeadBottomCap = 0.4;

// Torso profile (z, radius forward-back, radius side to side, front shift), crotch to
// shoulders, with the bones each ring follows.
struct TTorsoRing {
    double Z, A, B, Shift;
    int Bone0, Bone1;
    double W;
};
// The weights pass the waist from Root to Spine to Chest in steps, so a bend spreads over several
// rings. At z = 6.5, for example, Spine has 0.8 and Root the other 0.2.
constexpr TTorsoRing TorsoRings[] = {
    {-0.6, 2.6, 3.6, 0.0, Root, Root, 0},    {1.5, 3.3, 5.0, 0.0, Root, Root, 0},
    {4.0, 3.3, 4.9, 0.1, Root, Spine, 0.35}, {6.5, 3.1, 4.6, 0.2, Root, Spine, 0.8},
    {9.0, 3.4, 5.1, 0.4, Spine, Chest, 0.4}, {12.0, 3.9, 6.0, 0.6, Spine, Chest, 0.9},
    {15.0, 4.1, 6.8, 0.5, Chest, Chest, 0},  {17.6, 3.6, 7.2, 0.1, Chest, Chest, 0},
    {19.2, 2.4, 5.4, -0.2, Chest, Chest, 0}};
constexpr double TorsoTopCap = 0.6, TorsoBottomCap = 0.5;

// Fraction of the way from the crown down to the chin, for features that are painted at a given
// height: z = 25.6 gives 4.3 / 8.9, about 0.48.
double HeadV(double z) {
    const double top = HeadRings[std::size(HeadRings) - 1].Z + HeadCap;
    const double bottom = HeadRings[0].Z - HeadBottomCap;
    return (top - z) / (top - bottom);
}

// The same for the torso, over the span that its tube covers with both poles, 19.8 down to -1.1: z
// = 3.0 gives 16.8 / 20.9, about 0.80.
double TorsoV(double z) {
    const double top = TorsoRings[std::size(TorsoRings) - 1].Z + TorsoTopCap;
    const double bottom = TorsoRings[0].Z - TorsoBottomCap;
    return (top - z) / (top - bottom);
}

// The arm tube runs from above the shoulder down to the wrist; the leg from the hip down to
// the ankle. Fractions of the tube length for the painter.
constexpr double ArmTop = 1.6, LegTop = 2.2;

void AddBody(TMeshBuilder& mb, const TSkeleton& s, const TFigureStyle& style,
             const TBodyLayout& lay) {
    // Bulk thickens the neck, torso, arms and legs and widens the pack. The head, hands and feet
    // keep their size.
    const double k = style.Bulk;
    {
        TLoft head{{0, 0, 0}, Up, Forward, Left, {}, 10, HeadBottomCap, HeadCap, lay.Head};
        // A helmet enlarges by 8% the rings above z = 25.5, which are the upper three; the face
        // below keeps its shape.
        const double big = style.Helmet ? 1.08 : 1.0;
        for (const THeadRing& r : HeadRings) {
            const double g = r.Z > 25.5 ? big : 1.0;
            head.Rings.push_back({r.Z, r.A * g, r.B * g, Head, Head, 0, r.Shift});
        }
        // Lowers or raises the last ring so that the pole above it lands on HeadTopZ: 30.0 - 0.9 =
        // 29.1.
        head.Rings.back().Along = HeadTopZ - HeadCap;
        head.Rings.back().Shift = -0.3;
        head.FlipV = true;
        mb.Add(head);
    }
    {
        // Both ends are open because they are hidden: the lower one is at 18.6, under the torso's
        // top, and the upper one at 22.0, above the bottom of the head.
        TLoft neck{{-0.3, 0, 0}, Up, Forward, Left, {}, 8, -1, -1, lay.Neck};
        neck.Rings = {{18.6, 1.9 * k, 2.1 * k, Neck, Neck, 0},
                      {20.2, 1.5 * k, 1.6 * k, Neck, Head, 0.3},
                      {22.0, 1.5 * k, 1.6 * k, Head, Head, 0}};
        neck.FlipV = true;
        mb.Add(neck);
    }
    {
        TLoft torso{{0, 0, 0}, Up, Forward, Left, {}, 10, TorsoBottomCap, TorsoTopCap, lay.Torso};
        const double sw = style.Shoulders;
        for (const TTorsoRing& r : TorsoRings) {
            // The rings at 15.0 and above widen by the factor that moved the shoulder joints
            // outwards, so the torso still meets the arms. The waist is not affected.
            const double wide = r.Z > 13 ? sw : 1.0;
            torso.Rings.push_back({r.Z, r.A * k, r.B * k * wide, r.Bone0, r.Bone1, r.W, r.Shift});
        }
        torso.Square = 0.25;
        torso.FlipV = true;
        mb.Add(torso);
    }
    {
        // A pack on the back, carried by the chest: what the camera behind the player sees.
        const double back = -(3.9 * k) - 0.9, r = std::sqrt(2.0);
        TLoft pack{{back, 0, 0}, Up, Forward, Left, {}, 4, 0, 0, lay.Pack};
        // An eighth of a turn puts the four vertices of a ring at the corners of a box instead of
        // the middles of its faces.
        pack.Phase = Pi / 4;
        pack.Square = 1;
        pack.FlipV = true;
        pack.Rings = {{7.5, 1.2 * r, 3.2 * k * r, Spine, Chest, 0.7},
                      {16.5, 1.5 * r, 3.6 * k * r, Chest, Chest, 0}};
        mb.Add(pack);
    }
    for (int side = 0; side < 2; ++side) {
        const bool left = side == 1;
        const int sh = left ? LShoulder : RShoulder, el = sh + 1, wr = sh + 2;
        const TVec3 top = s.Rest[sh];
        // The arm's axis runs from above the shoulder straight down to the wrist. Its second
        // cross-section axis points away from the body on either side, which mirrors the left
        // limbs' unrolling.
        TLoft arm{
            {top.x, top.y, 0}, Down, Forward, left ? Left : Left * -1.0, {}, 8, 0.9, -1, lay.Arm};
        const double a = k;
        // The axis points down from z = 0, so the distance along it is -z. Giving the heights from
        // the shoulder downwards therefore makes the rings run in the direction of the axis.
        auto ring = [&](double z, double ra, double rb, int b0, int b1, double w) {
            return TRing{-z, ra * a, rb * a, b0, b1, w};
        };
        // The weight moves to the forearm over two rings, 0.25 above the elbow and 0.75 below it,
        // so the bend is shared. The open wrist end at z = 0.5 is covered by the hand, which
        // begins at 0.6.
        arm.Rings = {ring(ShoulderZ + ArmTop, 1.9, 2.0, sh, sh, 0),
                     ring(ShoulderZ - 0.5, 2.3, 2.3, sh, sh, 0),
                     ring(ShoulderZ - 4.5, 1.8, 1.9, sh, sh, 0),
                     ring(ElbowZ + 1.2, 1.45, 1.55, sh, el, 0.25),
                     ring(ElbowZ - 0.3, 1.45, 1.5, sh, el, 0.75),
                     ring(ElbowZ - 2.6, 1.7, 1.7, el, el, 0),
                     ring(WristZ + 0.3, 1.25, 1.3, el, wr, 0.6)};
        mb.Add(arm);

        TLoft hand{{s.Rest[wr].x, s.Rest[wr].y, 0},
                   Down,
                   Forward,
                   left ? Left : Left * -1.0,
                   {},
                   6,
                   -1,
                   0.5,
                   lay.Hand};
        hand.Rings = {{-(WristZ + 0.4), 1.05, 1.0, wr, wr, 0},
                      {-(WristZ - 1.4), 1.45, 1.15, wr, wr, 0},
                      {-(WristZ - 3.0), 1.2, 0.95, wr, wr, 0}};
        hand.Square = 0.4;
        mb.Add(hand);

        const int hip = left ? LHip : RHip, knee = hip + 1, ankle = hip + 2;
        TLoft leg{{0, s.Rest[hip].y, 0},
                  Down,
                  Forward,
                  left ? Left : Left * -1.0,
                  {},
                  8,
                  0.4,
                  -1,
                  lay.Leg};
        // The first ring is shared equally by Root and the hip, so the top of the leg follows a
        // stride half way and stays with the torso.
        leg.Rings = {{-(HipZ + LegTop), 2.5 * k, 2.4 * k, Root, hip, 0.5},
                     {-(HipZ - 1.0), 2.9 * k, 2.8 * k, hip, hip, 0},
                     {-(KneeZ + 1.3), 1.95 * k, 1.9 * k, hip, knee, 0.25},
                     {-(KneeZ - 0.6), 1.95 * k, 1.9 * k, hip, knee, 0.8},
                     {-(KneeZ - 3.5), 2.0 * k, 1.85 * k, knee, knee, 0},
                     {-(AnkleZ + 0.2), 1.65 * k, 1.6 * k, knee, ankle, 0.7}};
        leg.Rings[0].Shift = 0.2;
        mb.Add(leg);

        // The foot lies along x and its U points up, so the seam runs under the sole and the
        // middle of the rectangle is the top of the foot. A negative shift on the front rings
        // lowers the toes.
        TLoft foot{{0, s.Rest[ankle].y, -22.5},
                   Forward,
                   Up,
                   left ? Left : Left * -1.0,
                   {},
                   8,
                   0.5,
                   0.6,
                   lay.Foot};
        foot.Rings = {{-2.0, 1.45, 1.55, ankle, ankle, 0, 0.0},
                      {0.2, 1.5, 1.75, ankle, ankle, 0, 0.1},
                      {2.6, 1.2, 1.7, ankle, ankle, 0, -0.25},
                      {4.6, 0.95, 1.35, ankle, ankle, 0, -0.5}};
        foot.Square = 0.45;
        mb.Add(foot);
    }
}

// The gun, drawn in its own frame: barrel along +x, top +z, the grip's hold at the origin.
// It is carried by the right wrist; in the rest pose (arm hanging) the barrel points down the
// forearm, so a forearm raised level points the gun straight ahead.
void AddWeapon(TMeshBuilder& mb, const TSkeleton& s, const TWeaponLayout& lay) {
    // The gun hangs from the right wrist in both position and weight, so it moves rigidly with the
    // hand.
    const TVec3 hold = s.Rest[RWrist] + TVec3{0.3, 0, -1.6};
    // Gun frame to rest space: x -> -z (down the forearm), y -> y, z -> +x (the hand's front).
    auto toDir = [](TVec3 g) { return TVec3{g.z, g.y, -g.x}; };
    auto toRest = [&](TVec3 g) { return hold + toDir(g); };
    auto box = [&](TVec3 from, TVec3 to, double halfW, double halfH, TSkinRect rect,
                   double shrinkEnd) {
        const TVec3 d = to - from;
        const double len = std::sqrt(Dot(d, d));
        const TVec3 ax = d * (1 / len);
        // The box's up in gun space is +z, made perpendicular to its axis.
        TVec3 up = TVec3{0, 0, 1} - ax * Dot(TVec3{0, 0, 1}, ax);
        up = up * (1 / std::sqrt(Dot(up, up)));
        const TVec3 side = Cross(up, ax);
        TLoft l{toRest(from), toDir(ax), toDir(up), toDir(side), {}, 4, 0, 0, rect};
        l.Phase = Pi / 4;
        l.Square = 1;
        const double r = std::sqrt(2.0);
        l.Rings = {{0, halfH * r, halfW * r, RWrist, RWrist, 0},
                   {len, halfH * r * shrinkEnd, halfW * r * shrinkEnd, RWrist, RWrist, 0}};
        mb.Add(l);
    };
    box({-2.2, 0, 1.6}, {6.0, 0, 1.6}, 0.95, 1.15, lay.Receiver, 1.0); // receiver
    box({-1.2, 0, 0.6}, {0.6, 0, -2.6}, 0.7, 0.85, lay.Grip, 0.9);     // grip, slanted
    box({-7.0, 0, 1.1}, {-2.2, 0, 1.5}, 0.7, 1.05, lay.Stock, 1.1);    // stock
    box({0.5, 0, 2.75}, {4.5, 0, 2.75}, 0.35, 0.25, lay.Sight, 1.0);   // sight rail
    {
        // Starts at the front of the receiver, x = 6.0 in the gun's frame, and runs 6.5 further.
        // Its directions are already in rest space: down the forearm is the gun's forward.
        TLoft barrel{
            toRest({6.0, 0, 1.9}), TVec3{0, 0, -1}, TVec3{1, 0, 0}, Left, {}, 8, 0, 0, lay.Barrel};
        barrel.Rings = {{0, 0.65, 0.65, RWrist, RWrist, 0}, {6.5, 0.55, 0.55, RWrist, RWrist, 0}};
        mb.Add(barrel);
    }
}

// Vertex positions of a built mesh in a pose.
std::vector<TVec3> PosedVertices(const std::vector<TSkinVertex>& verts, const TSkeleton& s,
                                 const TPosed& posed) {
    // The result has one position for each vertex, in the same order, because the triangles refer
    // to vertices by index.
    std::vector<TVec3> out;
    out.reserve(verts.size());
    for (const TSkinVertex& v : verts) {
        const TVec3 a = posed.Carry(s, v.Bone0, v.Rest);
        if (v.W <= 0) {
            out.push_back(a);
        } else {
            const TVec3 b = posed.Carry(s, v.Bone1, v.Rest);
            // A straight mix of the two carried positions: at W = 0.75 a quarter comes from Bone0
            // and three quarters from Bone1. Where both bones agree, the vertex moves as if it had
            // one.
            out.push_back(a * (1 - v.W) + b * v.W);
        }
    }
    return out;
}

} // namespace

TBodyLayout BodyLayoutFor(int w, int h) {
    TBodyLayout l;
    l.SkinWidth = w, l.SkinHeight = h;
    // The regions do not overlap. Left and right limbs use the same one, so paint on an arm, leg,
    // hand or foot appears on both sides.
    l.Torso = Region(w, h, 0.0, 0.0, 0.5, 0.5);
    l.Head = Region(w, h, 0.5, 0.0, 1.0, 0.34);
    l.Arm = Region(w, h, 0.5, 0.34, 0.75, 0.84);
    l.Leg = Region(w, h, 0.75, 0.34, 1.0, 0.94);
    l.Neck = Region(w, h, 0.0, 0.5, 0.2, 0.6);
    l.Hand = Region(w, h, 0.2, 0.5, 0.35, 0.62);
    l.Foot = Region(w, h, 0.0, 0.62, 0.25, 0.8);
    l.Pack = Region(w, h, 0.25, 0.62, 0.5, 0.86);
    l.EyeV = HeadV(25.6);
    l.BrowV = HeadV(26.6);
    l.MouthV = HeadV(22.9);
    l.ChinV = HeadV(21.6);
    l.ShoulderV = TorsoV(17.8);
    l.ChestV = TorsoV(13.5);
    l.BeltV = TorsoV(3.0);
    l.CrotchV = TorsoV(0.5);
    // The span of the arm tube from its start pole to the wrist, 19.7 down to 0.5. The 0.9 repeats
    // the start cap given in AddBody and must change with it. The elbow comes out at 11.4 / 19.2,
    // about 0.59.
    const double armLen = (ShoulderZ + ArmTop + 0.9) - (WristZ + 0.3);
    l.ElbowV = (ShoulderZ + ArmTop + 0.9 - ElbowZ) / armLen;
    l.WristV = (ShoulderZ + ArmTop + 0.9 - (WristZ + 2.4)) / armLen;
    // Works like the arm, with the leg's start cap of 0.4: from 3.6 down to -20.8 is 24.4, which
    // puts the knee at 14.6 / 24.4, about 0.60.
    const double legLen = (HipZ + LegTop + 0.4) - (AnkleZ + 0.2);
    l.KneeV = (HipZ + LegTop + 0.4 - KneeZ) / legLen;
    l.BootV = (HipZ + LegTop + 0.4 - (AnkleZ + 5.5)) / legLen;
    return l;
}

TWeaponLayout WeaponLayout() {
    TWeaponLayout l;
    // The gun's skin has a fixed size, independent of the style that sets the size of the body's
    // skin.
    l.SkinWidth = 64, l.SkinHeight = 64;
    l.Receiver = Region(64, 64, 0.0, 0.0, 0.5, 0.5);
    l.Barrel = Region(64, 64, 0.5, 0.0, 1.0, 0.25);
    l.Sight = Region(64, 64, 0.5, 0.25, 1.0, 0.5);
    l.Grip = Region(64, 64, 0.0, 0.5, 0.5, 1.0);
    l.Stock = Region(64, 64, 0.5, 0.5, 1.0, 1.0);
    return l;
}

TFigure BuildFigure(const TFigureStyle& style) {
    const TSkeleton skeleton = MakeSkeleton(style);
    const TBodyLayout bodyLayout = BodyLayoutFor(style.SkinWidth, style.SkinHeight);
    const TWeaponLayout weaponLayout = WeaponLayout();

    TMeshBuilder body, weapon;
    // Body and gun are built separately, so each mesh has its own indices starting from zero and
    // its own skin.
    AddBody(body, skeleton, style, bodyLayout);
    AddWeapon(weapon, skeleton, weaponLayout);

    TFigure f;
    f.Body.SkinWidth = style.SkinWidth, f.Body.SkinHeight = style.SkinHeight;
    f.Body.TexCoords = body.TexCoords, f.Body.Triangles = body.Triangles;
    f.Weapon.SkinWidth = weaponLayout.SkinWidth, f.Weapon.SkinHeight = weaponLayout.SkinHeight;
    f.Weapon.TexCoords = weapon.TexCoords, f.Weapon.Triangles = weapon.Triangles;

    for (int frame = 0; frame < PlayerFrameCount; ++frame) {
        const TPose pose = PoseFor(frame);
        const TPosed posed = PoseSkeleton(skeleton, pose);
        std::vector<TVec3> b = PosedVertices(body.Vertices, skeleton, posed);
        // The lowest vertex depends on the pose: a crouch or a fall brings other parts down, so it
        // is found anew for each frame.
        double minZ = b.front().z;
        for (const TVec3& v : b)
            minZ = std::min(minZ, v.z);
        // If the lowest vertex is at -23.5 and the pose has no lift, the frame moves down by 0.5;
        // a lift of 3 would leave that vertex at -21.
        const double dz = GroundZ + pose.Lift - minZ;
        for (TVec3& v : b)
            v.z += dz;
        f.Body.Frames.push_back(std::move(b));
        // The gun has the leading frames alone, under the same frame numbers as the body. It moves
        // by the body's dz, which keeps it in the hand; its own vertices do not count when the
        // lowest one is sought.
        if (frame < WeaponFrameCount) {
            std::vector<TVec3> w = PosedVertices(weapon.Vertices, skeleton, posed);
            for (TVec3& v : w)
                v.z += dz;
            f.Weapon.Frames.push_back(std::move(w));
        }
    }
    return f;
}

// Frames are numbered from 1 within their animation: the sixth frame of a range becomes its name
// followed by 06, or by 6 when the range does not use two digits. A frame outside the ranges gets
// the plain fallback name.
std::string FrameName(int frame) {
    for (const TAnimationRange& r : AnimationRanges())
        if (frame >= r.First && frame < r.First + r.Count) {
            char buf[32];
            std::snprintf(buf, sizeof buf, r.TwoDigits ? "%s%02d" : "%s%d", r.Name,
                          frame - r.First + 1);
            return buf;
        }
    return "frame";
}

} // namespace samples
