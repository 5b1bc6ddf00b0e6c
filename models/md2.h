// MD2, the Quake II model format: the on-disk records, and the decoded model shared by file name.
//
// On disk (little-endian): a 68-byte header; per frame a record of scale (3 floats), translate
// (3 floats), a 16-character name and one 4-byte packed vertex per vertex; texture-coordinate
// records of two int16 (skin pixels, origin top-left); triangle records of three int16 vertex
// indices and three int16 texture-coordinate indices.
//
// TModelInstance keeps the file mapped read-only for its whole life, decodes every frame into
// floats once, and reads texture coordinates and triangles in place in the mapping. It holds no
// per-user state and is read-only once built. Construction validates the whole file first and
// raises platform::Exception with the file's name on anything it would have to read outside the
// file or outside its own arrays; so holders may index frames, vertices, texture coordinates and
// triangle indices without further checks. Loading needs no GL context. Main thread only.
#pragma once

#include "resources/gl_textures.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TFileMapping;

struct TVector3 {
    float x = 0, y = 0, z = 0;
};

struct TTexCoord {
    float s = 0, t = 0;
};

// On-disk records (read field by field; never laid over the mapped bytes).
struct TMD2Header {
    char Ident[4];
    std::int32_t Version, SkinWidth, SkinHeight, FrameSize, NumSkins, NumVertices, NumTexCoords,
        NumTriangles, NumGLCommands, NumFrames, OfsSkins, OfsTexCoords, OfsTriangles, OfsFrames,
        OfsGLCommands, OfsEnd;
};
constexpr std::uint32_t MD2HeaderSize = 68;
constexpr std::uint32_t MD2FrameHeaderSize = 40; // scale, translate, name
constexpr std::uint32_t MD2TexCoordSize = 4;
constexpr std::uint32_t MD2TriangleSize = 12;

struct TMD2TexCoord {
    std::int16_t s, t;
};

struct TMD2Triangle {
    std::int16_t Vertex[3];
    std::int16_t TexCoord[3];
};

// What a whole MD2 file held in memory decodes to: the frames as floats, and where the texture
// coordinates and triangles lie (byte offsets into the same memory).
struct TMD2Contents {
    int Frames = 0;
    int Vertices = 0;
    std::vector<TVector3> FrameData; // Frames x Vertices, frame by frame
    std::uint32_t OfsTexCoords = 0;
    std::int32_t TexCoordCount = 0;
    std::uint32_t OfsTriangles = 0;
    std::int32_t TriangleCount = 0;
    float InvSkinWidth = 0;
    float InvSkinHeight = 0;
};

// Checks and decodes the Size bytes at Data, the whole file named FileName (for messages). A
// record starting beyond the end raises "Out of bounds pointer !" (frames first, then texture
// coordinates, then triangles); everything else that does not fit the format raises
// platform::Exception naming the file: a file shorter than the header, negative counts, no
// frames or no vertices, a skin side of 0 or less, a frame size below 40 + 4 x vertices, a
// record array ending beyond the file, a triangle index outside the vertices or texture
// coordinates. Bytes after the records are ignored. Reads nothing outside the Size bytes.
TMD2Contents DecodeMD2(const std::string& FileName, const std::uint8_t* Data, std::size_t Size);

class TModelInstance : public TInstance {
public:
    // Maps the file and decodes it (see DecodeMD2); raises the mapping's or the decoder's
    // exception, and then nothing stays open.
    TModelInstance(TManager* manager, const std::string& fileName);
    ~TModelInstance() override;

    int FrameCount() const { return Frames; }
    int VertexCount() const { return Vertices; }
    // The decoded vertices of frame i (0 <= i < FrameCount()), VertexCount() of them.
    const TVector3* Frame(int i) const {
        return FrameData.data() + static_cast<std::size_t>(i) * Vertices;
    }

    TMD2TexCoord StoredTexCoord(int i) const; // 0 <= i < StoredTexCoordCount
    TMD2Triangle Triangle(int i) const;       // 0 <= i < TriangleCount; indices already checked

    std::unique_ptr<TFileMapping> Mapping;
    const std::uint8_t* StoredTexCoords = nullptr; // in the mapping
    std::int32_t StoredTexCoordCount = 0;
    const std::uint8_t* Triangles = nullptr; // in the mapping
    std::int32_t TriangleCount = 0;
    float InvSkinWidth = 0;
    float InvSkinHeight = 0;

private:
    int Frames = 0;
    int Vertices = 0;
    std::vector<TVector3> FrameData; // Frames x Vertices
};

class TModelManager : public TManager {
public:
    TModelInstance* GetModel(const std::string& Name);
};

// The global model cache: created at start-up, freed at the end (see main's start order).
extern TModelManager* ModelManager;
void InitModelManager();
void DoneModelManager();
