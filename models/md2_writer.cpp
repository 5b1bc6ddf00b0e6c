#include "models/md2_writer.h"

#include "platform/exceptions.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

constexpr std::size_t SkinNameSize = 64;
constexpr std::size_t FrameNameSize = 16;

void PutBytes(std::vector<std::uint8_t>& out, const void* data, std::size_t size) {
    const auto* p = static_cast<const std::uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}

void PutInt32(std::vector<std::uint8_t>& out, std::int32_t value) {
    const auto u = static_cast<std::uint32_t>(value);
    const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                               static_cast<std::uint8_t>(u >> 16),
                               static_cast<std::uint8_t>(u >> 24)};
    PutBytes(out, b, 4);
}

void PutInt16(std::vector<std::uint8_t>& out, std::int16_t value) {
    const auto u = static_cast<std::uint16_t>(value);
    const std::uint8_t b[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
    PutBytes(out, b, 2);
}

void PutFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, 4);
    PutInt32(out, static_cast<std::int32_t>(bits));
}

void PutName(std::vector<std::uint8_t>& out, const std::string& name, std::size_t field) {
    std::vector<std::uint8_t> bytes(field, 0);
    std::memcpy(bytes.data(), name.data(), std::min(name.size(), field - 1));
    PutBytes(out, bytes.data(), field);
}

std::int32_t Int32(std::size_t value) {
    if (value > 0x7FFFFFFF) throw std::invalid_argument("MD2 description too large");
    return static_cast<std::int32_t>(value);
}

} // namespace

std::vector<std::uint8_t> WriteMD2(const TMD2Description& Model) {
    const std::size_t vertices = Model.Frames.empty() ? 0 : Model.Frames[0].Vertices.size();
    for (const auto& frame : Model.Frames)
        if (frame.Vertices.size() != vertices)
            throw std::invalid_argument("MD2 frames differ in their number of vertices");

    const std::size_t frameSize = MD2FrameHeaderSize + 4 * vertices + Model.ExtraFrameBytes;
    const std::size_t ofsSkins = MD2HeaderSize;
    const std::size_t ofsTexCoords = ofsSkins + SkinNameSize * Model.Skins.size();
    const std::size_t ofsTriangles = ofsTexCoords + MD2TexCoordSize * Model.TexCoords.size();
    const std::size_t ofsFrames = ofsTriangles + MD2TriangleSize * Model.Triangles.size();
    const std::size_t ofsEnd = ofsFrames + frameSize * Model.Frames.size();

    std::vector<std::uint8_t> out;
    out.reserve(ofsEnd);
    PutBytes(out, "IDP2", 4);
    PutInt32(out, 8);
    PutInt32(out, Model.SkinWidth);
    PutInt32(out, Model.SkinHeight);
    PutInt32(out, Int32(frameSize));
    PutInt32(out, Int32(Model.Skins.size()));
    PutInt32(out, Int32(vertices));
    PutInt32(out, Int32(Model.TexCoords.size()));
    PutInt32(out, Int32(Model.Triangles.size()));
    PutInt32(out, 0); // OpenGL command words
    PutInt32(out, Int32(Model.Frames.size()));
    PutInt32(out, Int32(ofsSkins));
    PutInt32(out, Int32(ofsTexCoords));
    PutInt32(out, Int32(ofsTriangles));
    PutInt32(out, Int32(ofsFrames));
    PutInt32(out, Int32(ofsEnd)); // the (empty) OpenGL command list
    PutInt32(out, Int32(ofsEnd));

    for (const auto& skin : Model.Skins)
        PutName(out, skin, SkinNameSize);
    for (const auto& tc : Model.TexCoords) {
        PutInt16(out, tc.s);
        PutInt16(out, tc.t);
    }
    for (const auto& tri : Model.Triangles) {
        for (auto v : tri.Vertex)
            PutInt16(out, v);
        for (auto t : tri.TexCoord)
            PutInt16(out, t);
    }
    for (const auto& frame : Model.Frames) {
        for (float f : frame.Scale)
            PutFloat(out, f);
        for (float f : frame.Translate)
            PutFloat(out, f);
        PutName(out, frame.Name, FrameNameSize);
        for (const auto& v : frame.Vertices)
            PutBytes(out, v.data(), 4);
        out.insert(out.end(), Model.ExtraFrameBytes, 0);
    }
    return out;
}

void SaveFile(const std::string& FileName, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(Bytes.data()),
               static_cast<std::streamsize>(Bytes.size()));
    file.close();
    if (!file) throw platform::Exception("Unable to write " + FileName);
}

void PatchInt32(std::vector<std::uint8_t>& Bytes, std::size_t Offset, std::int32_t Value) {
    if (Offset > Bytes.size() || Bytes.size() - Offset < 4)
        throw std::out_of_range("PatchInt32 outside the bytes");
    const auto u = static_cast<std::uint32_t>(Value);
    for (int i = 0; i < 4; ++i)
        Bytes[Offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
}
