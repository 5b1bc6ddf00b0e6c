// MD2, the Quake II model format: the on-disk records, and the decoded model shared by file name.
//
// On disk (little-endian), in the order the header's offsets usually place them: a 68-byte
// header; skin names of 64 bytes, NUL-padded; texture-coordinate records of two int16 (skin
// pixels, origin top-left); triangle records of three int16 vertex indices and three int16
// texture-coordinate indices; per frame a record of scale (3 floats), translate (3 floats), a
// 16-character name and one 4-byte packed vertex per vertex (x, y, z and the number of its normal
// in the format's table, models/md2_normals.h); OpenGL commands (not read).
//
// TModelInstance maps the file read-only while it loads, decodes everything it will ever use
// (the frames as floats, the texture coordinates, the triangles, the skin names) into one record
// of its own, TMD2Contents, and releases the mapping before its constructor returns: nothing
// reads the file after the load, so a model file rewritten, replaced or truncated while the
// program runs changes nothing that is drawn. It holds no per-user state and is read-only once
// built. Construction validates the whole file first and raises platform::Exception with the
// file's name on anything it would have to read outside the file or outside its own arrays; so
// holders may index frames, vertices, texture coordinates and triangle indices without further
// checks. Loading needs no GL context. Main thread only.
#pragma once

#include "resources/cache.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TVector3 {
    float x = 0, y = 0, z = 0;
};

struct TTexCoord {
    float s = 0, t = 0;
};

// On-disk records (read field by field; never laid over the mapped bytes; the writer's input).
struct TMD2Header {
    char Ident[4];
    std::int32_t Version, SkinWidth, SkinHeight, FrameSize, NumSkins, NumVertices, NumTexCoords,
        NumTriangles, NumGLCommands, NumFrames, OfsSkins, OfsTexCoords, OfsTriangles, OfsFrames,
        OfsGLCommands, OfsEnd;
};
constexpr std::uint32_t MD2HeaderSize = 68;
constexpr std::uint32_t MD2FrameHeaderSize = 40; // scale, translate, name
constexpr std::uint32_t MD2FrameNameSize = 16;
constexpr std::uint32_t MD2TexCoordSize = 4;
constexpr std::uint32_t MD2TriangleSize = 12;
constexpr std::uint32_t MD2SkinNameSize = 64;

struct TMD2TexCoord {
    std::int16_t s, t;
};

struct TMD2Triangle {
    std::int16_t Vertex[3];
    std::int16_t TexCoord[3];
};

// In memory, once decoded: a texture coordinate in skin pixels (origin top-left), and a triangle
// whose indices have been checked against the model's vertices and texture coordinates.
struct TSkinCoord {
    std::int16_t s = 0, t = 0;
};

struct TModelTriangle {
    std::uint16_t Vertex[3] = {0, 0, 0};
    std::uint16_t TexCoord[3] = {0, 0, 0};
};

// A corner of the mesh as it is drawn: one distinct pair of a vertex and a texture coordinate
// that the triangles use.
struct TModelCorner {
    std::uint16_t Vertex = 0;
    std::uint16_t TexCoord = 0;
};

// Skin names a decoded model keeps at most (the game's own limit).
constexpr std::int32_t MD2MostSkinNames = 32;

// What a whole MD2 file decodes to: the one record of a model's contents, which the loaded model
// (TModelInstance) holds as it is. Owns everything, refers to nothing of the file's bytes. The
// counts are the header's, checked; the arrays hold exactly that many entries, so that holders
// may index them without further checks.
struct TMD2Contents {
    TMD2Header Header{};      // every field as stored
    std::size_t FileSize = 0; // bytes of the file decoded
    int Frames = 0;           // at least 1
    int Vertices = 0;         // per frame, at least 1
    std::int32_t StoredTexCoordCount = 0;
    std::int32_t TriangleCount = 0;
    std::vector<TVector3> FrameData;      // Frames x Vertices, frame by frame
    std::vector<std::uint8_t> NormalData; // Frames x Vertices normal numbers, each below 162
    // The frames' names, each the stored 16 bytes up to the first NUL (any bytes but NUL).
    std::vector<std::string> FrameNames;
    std::vector<TSkinCoord> StoredTexCoords; // StoredTexCoordCount, as stored
    // TriangleCount, their indices below Vertices and StoredTexCoordCount.
    std::vector<TModelTriangle> Triangles;
    float InvSkinWidth = 0;  // 1 / the skin's width in pixels
    float InvSkinHeight = 0; // 1 / the skin's height in pixels
    // The header's skin names in stored order, each up to its first NUL (at most 64 bytes; a
    // backslash or '/' between components): all of them when there are at most
    // MD2MostSkinNames and their records lie within the file, else none. Never a reason to
    // refuse a file.
    std::vector<std::string> SkinNames;

    int FrameCount() const { return Frames; }
    int VertexCount() const { return Vertices; }
    // The decoded vertices of frame i (0 <= i < FrameCount()), VertexCount() of them.
    const TVector3* Frame(int i) const {
        return FrameData.data() + static_cast<std::size_t>(i) * Vertices;
    }
    // The normal numbers of frame i's vertices (0 <= i < FrameCount()), VertexCount() of them,
    // each an index of MD2Normals (models/md2_normals.h).
    const std::uint8_t* FrameNormals(int i) const {
        return NormalData.data() + static_cast<std::size_t>(i) * Vertices;
    }
    // 0 <= i < StoredTexCoordCount.
    const TSkinCoord& StoredTexCoord(int i) const {
        return StoredTexCoords[static_cast<std::size_t>(i)];
    }
    // 0 <= i < TriangleCount.
    const TModelTriangle& Triangle(int i) const { return Triangles[static_cast<std::size_t>(i)]; }
};

// Checks and decodes the Size bytes at Data, the whole file named FileName (for messages).
// Everything that does not fit the format raises platform::Exception naming the file. First the
// header: a file shorter than it, negative counts, no frames or no vertices, a skin side of 0 or
// less, a frame size below 40 + 4 x vertices. Then where the records lie, the frames first, then
// the texture coordinates, then the triangles, each array's start before its end: a record
// starting beyond the end raises "Out of bounds pointer ! " + FileName + ": " + what, a record
// array ending beyond the file "Invalid MD2 file " + FileName + ": " + why. Then the records'
// contents, in the order of the file: a triangle index outside the vertices or texture
// coordinates, then a vertex whose normal number is 162 or more (no normal of the table: a
// damaged file). Bytes after the records are ignored. Reads nothing outside the Size bytes. The
// skin names are kept as far as they lie inside the file; a name block past its end is not an
// error.
TMD2Contents DecodeMD2(const std::string& FileName, const std::uint8_t* Data, std::size_t Size);

// A model file loaded: its decoded contents (the TMD2Contents it derives from, read-only once
// built) and the corners its triangles are drawn by.
class TModelInstance : public TInstance, public TMD2Contents {
public:
    // Maps the file, decodes it with the decoder its extension names (ModelFormats,
    // models/file_formats.h; DecodeMD2 for ".md2") and unmaps it again; raises "Unknown model file
    // type: " + fileName for a name of no listed extension, else the mapping's or the decoder's
    // exception. Nothing of the file stays open, whether it succeeds or not.
    TModelInstance(TManager* manager, const std::string& fileName);
    ~TModelInstance() override;

    // The triangles for indexed drawing, made at load. Corners: every distinct (vertex, texture
    // coordinate) pair of the triangles once, numbered as first met when the triangles are
    // walked in stored order, corners 2, 1, 0 of each (the order the textured pass sends them).
    // TexturedIndices: 3 per triangle, the corner numbers of its corners 2, 1, 0. ShadowIndices:
    // 3 per triangle, its vertex indices in stored order 0, 1, 2.
    std::vector<TModelCorner> Corners;
    std::vector<std::uint32_t> TexturedIndices;
    std::vector<std::uint32_t> ShadowIndices;

private:
    void WeldCorners(); // fills Corners, TexturedIndices and ShadowIndices from Triangles
};

class TModelManager : public TManager {
public:
    TModelInstance* GetModel(const std::string& Name);
    // The model listed as Name loaded afresh in place of the old one (TManager::Reload): false
    // when Name is not listed; the loader's exception leaves the old one listed.
    bool ReloadModel(const std::string& Name);

private:
    std::unique_ptr<TModelInstance> Load(const std::string& Name);
};

// The program's model cache while a TSharedCaches lives (models/shared_caches.h), else null.
// Not owned.
extern TModelManager* ModelManager;
