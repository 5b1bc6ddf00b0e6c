// Writes MD2 model files from an in-memory description: for test fixtures and for the sample
// player generator.
//
// WriteMD2 lays the file out as header (68 bytes), skin names (64 bytes each), texture
// coordinates, triangles, frames, then the end; ident "IDP2", version 8, no OpenGL commands
// (count 0, offset = end), every offset and the end offset correct, frame size
// 40 + 4 x vertices (+ ExtraFrameBytes). Every frame must have the same number of vertices
// (else std::invalid_argument). Values are written as given, never checked against the format,
// so tests can describe damaged models; PatchInt32 changes one header field afterwards.
#pragma once

#include "models/md2.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Byte offsets of the int32 header fields, for PatchInt32.
namespace MD2Field {
constexpr std::size_t Version = 4, SkinWidth = 8, SkinHeight = 12, FrameSize = 16, NumSkins = 20,
                      NumVertices = 24, NumTexCoords = 28, NumTriangles = 32, NumGLCommands = 36,
                      NumFrames = 40, OfsSkins = 44, OfsTexCoords = 48, OfsTriangles = 52,
                      OfsFrames = 56, OfsGLCommands = 60, OfsEnd = 64;
} // namespace MD2Field

struct TMD2FrameDescription {
    std::string Name; // at most 15 characters are kept
    std::array<float, 3> Scale{1, 1, 1};
    std::array<float, 3> Translate{0, 0, 0};
    // Packed vertices: x, y, z (0..255) and the light-normal index.
    std::vector<std::array<std::uint8_t, 4>> Vertices;
};

struct TMD2Description {
    std::int32_t SkinWidth = 0;
    std::int32_t SkinHeight = 0;
    std::vector<std::string> Skins; // at most 63 characters each are kept
    std::vector<TMD2TexCoord> TexCoords;
    std::vector<TMD2Triangle> Triangles;
    std::vector<TMD2FrameDescription> Frames;
    std::uint32_t ExtraFrameBytes = 0; // zero bytes after each frame's vertices
};

// The whole file.
std::vector<std::uint8_t> WriteMD2(const TMD2Description& Model);
// Writes the bytes to FileName; raises platform::Exception when the file cannot be written.
void SaveFile(const std::string& FileName, const std::vector<std::uint8_t>& Bytes);
// Overwrites the little-endian int32 at Offset (which must leave 4 bytes inside Bytes).
void PatchInt32(std::vector<std::uint8_t>& Bytes, std::size_t Offset, std::int32_t Value);
