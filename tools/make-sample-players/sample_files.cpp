/*
 * Flattens an animated mesh into an MD2 description and writes the picture and roster files that
 * go with it. DescribeMD2 copies texture coordinates and triangles once, then handles each frame
 * on its own: bounding box first, then normals, then packed vertices, since packing needs both
 * earlier results. The description is returned to the caller, while SavePCX and SaveRoster write
 * to disk. The functions share no state, so they can be called in any order.
 */
#include "sample_files.h"

#include "models/md2_normals.h"
#include "platform/exceptions.h"
#include "resources/pcx.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace samples {

namespace {

// The outward normal of each vertex of Verts: the sum of the outward normals of the triangles
// that use it, each as long as twice the triangle's area, so that large faces weigh more.
// Triangles are clockwise seen from outside (figure.h).
std::vector<TVec3> VertexNormals(const std::vector<TVec3>& verts,
                                 const std::vector<TMeshTriangle>& triangles) {
    std::vector<TVec3> normals(verts.size());
    for (const TMeshTriangle& t : triangles) {
        const TVec3& a = verts[static_cast<std::size_t>(t.Vertex[0])];
        const TVec3& b = verts[static_cast<std::size_t>(t.Vertex[1])];
        const TVec3& c = verts[static_cast<std::size_t>(t.Vertex[2])];
        const TVec3 u{c.x - a.x, c.y - a.y, c.z - a.z}, v{b.x - a.x, b.y - a.y, b.z - a.z};
        // The cross product (c - a) x (b - a) points outward for clockwise triangles: a = (0,0,0),
        // b = (0,1,0), c = (1,0,0) is clockwise seen from +z and gives (0,0,1). Swapping the
        // factors would turn every normal inward.
        const TVec3 n{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        for (const int k : t.Vertex) {
            TVec3& sum = normals[static_cast<std::size_t>(k)];
            sum = {sum.x + n.x, sum.y + n.y, sum.z + n.z};
        }
    }
    // The sums are not scaled to unit length, and a vertex that no triangle uses keeps a zero
    // vector.
    return normals;
}

} // namespace

TMD2Description DescribeMD2(const TAnimatedMesh& mesh, const std::vector<std::string>& skinNames) {
    TMD2Description d;
    d.SkinWidth = mesh.SkinWidth;
    d.SkinHeight = mesh.SkinHeight;
    d.Skins = skinNames;
    for (const TMeshTexCoord& t : mesh.TexCoords)
        d.TexCoords.push_back({static_cast<std::int16_t>(t.s), static_cast<std::int16_t>(t.t)});
    for (const TMeshTriangle& t : mesh.Triangles) {
        TMD2Triangle r{};
        for (int k = 0; k < 3; ++k) {
            r.Vertex[k] = static_cast<std::int16_t>(t.Vertex[k]);
            r.TexCoord[k] = static_cast<std::int16_t>(t.TexCoord[k]);
        }
        d.Triangles.push_back(r);
    }
    for (std::size_t f = 0; f < mesh.Frames.size(); ++f) {
        const std::vector<TVec3>& verts = mesh.Frames[f];
        TMD2FrameDescription frame;
        frame.Name = FrameName(static_cast<int>(f));
        // Seeding the box from the first vertex means each frame must hold at least one.
        double lo[3] = {verts.front().x, verts.front().y, verts.front().z};
        double hi[3] = {lo[0], lo[1], lo[2]};
        for (const TVec3& v : verts) {
            const double c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
                lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
        for (int a = 0; a < 3; ++a) {
            frame.Translate[a] = static_cast<float>(lo[a]);
            // The 1e-3 floor keeps the scale above zero when a frame is flat along an axis; the
            // packing below divides by it.
            frame.Scale[a] = static_cast<float>(std::max(hi[a] - lo[a], 1e-3) / 255.0);
        }
        const std::vector<TVec3> normals = VertexNormals(verts, mesh.Triangles);
        for (std::size_t i = 0; i < verts.size(); ++i) {
            const TVec3& v = verts[i];
            const double c[3] = {v.x, v.y, v.z};
            std::array<std::uint8_t, 4> packed{};
            for (int a = 0; a < 3; ++a) {
                // Uses the stored float values, not the doubles, so rounding matches what a reader
                // will multiply back. With an extent of 51 the scale is 0.2, and a point 10.07
                // above the minimum gives 50.35, packed as 50 and read back as 10.0. The clamp
                // catches float error just outside 0..255.
                const double q = (c[a] - frame.Translate[a]) / frame.Scale[a];
                packed[a] = static_cast<std::uint8_t>(std::clamp(std::lround(q), 0L, 255L));
            }
            packed[3] = NearestMD2Normal(normals[i].x, normals[i].y, normals[i].z);
            frame.Vertices.push_back(packed);
        }
        d.Frames.push_back(std::move(frame));
    }
    return d;
}

void SavePCX(const platform::TBitmap& picture, const std::string& fileName) {
    platform::TByteWriter writer;
    TPCXImage::Encode(picture, writer, false);
    SaveFile(fileName, writer.Bytes());
}

void SaveRoster(const std::string& fileName, const std::string& modelPath,
                const std::vector<TRosterEntry>& entries) {
    std::ofstream out(fileName, std::ios::binary | std::ios::trunc);
    out << "; Sample players made by make-sample-players: key=model folder/skin name\n";
    out << "[Options]\nPath=" << modelPath << "\n\n[Velkor]\n";
    for (const TRosterEntry& e : entries)
        out << e.Key << '=' << e.Folder << '/' << e.Skin << '\n';
    // Closing flushes the buffer, so the test below also sees a failed final write, as well as a
    // failed open.
    out.close();
    if (!out) throw platform::Exception("Unable to write " + fileName);
}

} // namespace samples
