#include "sample_files.h"

#include "platform/exceptions.h"
#include "resources/pcx.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace samples {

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
        double lo[3] = {verts.front().x, verts.front().y, verts.front().z};
        double hi[3] = {lo[0], lo[1], lo[2]};
        for (const TVec3& v : verts) {
            const double c[3] = {v.x, v.y, v.z};
            for (int a = 0; a < 3; ++a)
                lo[a] = std::min(lo[a], c[a]), hi[a] = std::max(hi[a], c[a]);
        }
        for (int a = 0; a < 3; ++a) {
            frame.Translate[a] = static_cast<float>(lo[a]);
            frame.Scale[a] = static_cast<float>(std::max(hi[a] - lo[a], 1e-3) / 255.0);
        }
        for (const TVec3& v : verts) {
            const double c[3] = {v.x, v.y, v.z};
            std::array<std::uint8_t, 4> packed{};
            for (int a = 0; a < 3; ++a) {
                const double q = (c[a] - frame.Translate[a]) / frame.Scale[a];
                packed[a] = static_cast<std::uint8_t>(std::clamp(std::lround(q), 0L, 255L));
            }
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
    out.close();
    if (!out) throw platform::Exception("Unable to write " + fileName);
}

} // namespace samples
