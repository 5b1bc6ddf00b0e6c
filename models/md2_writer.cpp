#include "models/md2_writer.h"

#include "platform/exceptions.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace {

constexpr std::size_t SkinNameSize = 64;
constexpr std::size_t FrameNameSize = 16;

// Fills a buffer sized in advance from its start, little-endian; writing past its end is a
// mistake in the layout arithmetic (std::logic_error).
class TFiller {
public:
    explicit TFiller(std::vector<std::uint8_t>& bytes) : Bytes(bytes) {}
    std::size_t Position() const { return Pos; }

    void Put(const void* data, std::size_t size) {
        if (size > Bytes.size() - Pos) throw std::logic_error("MD2 layout overrun");
        if (size) std::memcpy(Bytes.data() + Pos, data, size);
        Pos += size;
    }
    void Zeros(std::size_t size) {
        if (size > Bytes.size() - Pos) throw std::logic_error("MD2 layout overrun");
        Pos += size; // the buffer starts zero-filled
    }
    void Int32(std::int32_t value) {
        const auto u = static_cast<std::uint32_t>(value);
        const std::uint8_t b[4] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                   static_cast<std::uint8_t>(u >> 16),
                                   static_cast<std::uint8_t>(u >> 24)};
        Put(b, 4);
    }
    void Int16(std::int16_t value) {
        const auto u = static_cast<std::uint16_t>(value);
        const std::uint8_t b[2] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
        Put(b, 2);
    }
    void Float(float value) {
        std::uint32_t bits;
        std::memcpy(&bits, &value, 4);
        Int32(static_cast<std::int32_t>(bits));
    }
    // Name cut to Field - 1 bytes and zero-padded to Field bytes.
    void Name(const std::string& name, std::size_t field) {
        const std::size_t kept = std::min(name.size(), field - 1);
        Put(name.data(), kept);
        Zeros(field - kept);
    }

private:
    std::vector<std::uint8_t>& Bytes;
    std::size_t Pos = 0;
};

std::int32_t CheckedInt32(std::size_t value) {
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

    std::vector<std::uint8_t> out(ofsEnd, 0);
    TFiller put(out);
    put.Put("IDP2", 4);
    put.Int32(8);
    put.Int32(Model.SkinWidth);
    put.Int32(Model.SkinHeight);
    put.Int32(CheckedInt32(frameSize));
    put.Int32(CheckedInt32(Model.Skins.size()));
    put.Int32(CheckedInt32(vertices));
    put.Int32(CheckedInt32(Model.TexCoords.size()));
    put.Int32(CheckedInt32(Model.Triangles.size()));
    put.Int32(0); // OpenGL command words
    put.Int32(CheckedInt32(Model.Frames.size()));
    put.Int32(CheckedInt32(ofsSkins));
    put.Int32(CheckedInt32(ofsTexCoords));
    put.Int32(CheckedInt32(ofsTriangles));
    put.Int32(CheckedInt32(ofsFrames));
    put.Int32(CheckedInt32(ofsEnd)); // the (empty) OpenGL command list
    put.Int32(CheckedInt32(ofsEnd));

    for (const auto& skin : Model.Skins)
        put.Name(skin, SkinNameSize);
    for (const auto& tc : Model.TexCoords) {
        put.Int16(tc.s);
        put.Int16(tc.t);
    }
    for (const auto& tri : Model.Triangles) {
        for (auto v : tri.Vertex)
            put.Int16(v);
        for (auto t : tri.TexCoord)
            put.Int16(t);
    }
    for (const auto& frame : Model.Frames) {
        for (float f : frame.Scale)
            put.Float(f);
        for (float f : frame.Translate)
            put.Float(f);
        put.Name(frame.Name, FrameNameSize);
        for (const auto& v : frame.Vertices)
            put.Put(v.data(), 4);
        put.Zeros(Model.ExtraFrameBytes);
    }
    if (put.Position() != out.size()) throw std::logic_error("MD2 layout underrun");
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
