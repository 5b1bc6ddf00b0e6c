/*
 * Builds the bytes of an MD2 file from a description, saves bytes to disk and overwrites single
 * integers in them. WriteMD2 first computes where each block will start, writes the header from
 * those offsets, then appends the blocks in the same order and compares the final size with the
 * computed end. A change to a block's size or place therefore has to be made in both the offsets
 * and the writing.
 */
#include "models/md2_writer.h"

#include "platform/bytes.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace {

// With the six floats of scale and translate, 24 bytes, this makes up the 40 of
// MD2FrameHeaderSize.
constexpr std::size_t FrameNameSize = 16;

// Name cut to Field - 1 bytes and zero-padded to Field bytes.
void PutName(platform::TByteWriter& out, const std::string& name, std::size_t field) {
    // At least one zero always follows the name: a 70-character skin name keeps 63 characters. The
    // field must not be 0, or field - 1 would wrap.
    const std::size_t kept = std::min(name.size(), field - 1);
    out.WriteBuffer(name.data(), kept);
    out.WriteZeros(field - kept);
}

// Refuses a size above the largest signed 32-bit value, which would otherwise be stored as a
// negative number.
std::int32_t CheckedInt32(std::size_t value) {
    if (value > 0x7FFFFFFF) throw std::invalid_argument("MD2 description too large");
    return static_cast<std::int32_t>(value);
}

} // namespace

std::vector<std::uint8_t> WriteMD2(const TMD2Description& Model) {
    // The header has one vertex count for all frames, so the first frame sets it and the others
    // must match.
    const std::size_t vertices = Model.Frames.empty() ? 0 : Model.Frames[0].Vertices.size();
    for (const auto& frame : Model.Frames)
        if (frame.Vertices.size() != vertices)
            throw std::invalid_argument("MD2 frames differ in their number of vertices");

    // With one skin, three texture coordinates, one triangle and one frame of three vertices
    // without extra bytes, frameSize is 52 and the blocks start at 68, 132, 144 and 156, with the
    // end at 208.
    const std::size_t frameSize = MD2FrameHeaderSize + 4 * vertices + Model.ExtraFrameBytes;
    const std::size_t ofsSkins = MD2HeaderSize;
    const std::size_t ofsTexCoords = ofsSkins + MD2SkinNameSize * Model.Skins.size();
    const std::size_t ofsTriangles = ofsTexCoords + MD2TexCoordSize * Model.TexCoords.size();
    const std::size_t ofsFrames = ofsTriangles + MD2TriangleSize * Model.Triangles.size();
    const std::size_t ofsEnd = ofsFrames + frameSize * Model.Frames.size();

    platform::TByteWriter put;
    // These 17 values of four bytes must follow the order in which DecodeMD2 reads them.
    put.WriteBuffer("IDP2", 4);
    put.WriteLEInt32(8);
    put.WriteLEInt32(Model.SkinWidth);
    put.WriteLEInt32(Model.SkinHeight);
    put.WriteLEInt32(CheckedInt32(frameSize));
    put.WriteLEInt32(CheckedInt32(Model.Skins.size()));
    put.WriteLEInt32(CheckedInt32(vertices));
    put.WriteLEInt32(CheckedInt32(Model.TexCoords.size()));
    put.WriteLEInt32(CheckedInt32(Model.Triangles.size()));
    put.WriteLEInt32(0); // OpenGL command words
    put.WriteLEInt32(CheckedInt32(Model.Frames.size()));
    put.WriteLEInt32(CheckedInt32(ofsSkins));
    put.WriteLEInt32(CheckedInt32(ofsTexCoords));
    put.WriteLEInt32(CheckedInt32(ofsTriangles));
    put.WriteLEInt32(CheckedInt32(ofsFrames));
    put.WriteLEInt32(CheckedInt32(ofsEnd)); // the (empty) OpenGL command list
    put.WriteLEInt32(CheckedInt32(ofsEnd));

    for (const auto& skin : Model.Skins)
        PutName(put, skin, MD2SkinNameSize);
    for (const auto& tc : Model.TexCoords) {
        put.WriteLEInt16(tc.s);
        put.WriteLEInt16(tc.t);
    }
    for (const auto& tri : Model.Triangles) {
        for (auto v : tri.Vertex)
            put.WriteLEInt16(v);
        for (auto t : tri.TexCoord)
            put.WriteLEInt16(t);
    }
    for (const auto& frame : Model.Frames) {
        for (float f : frame.Scale)
            put.WriteLEFloat(f);
        for (float f : frame.Translate)
            put.WriteLEFloat(f);
        PutName(put, frame.Name, FrameNameSize);
        for (const auto& v : frame.Vertices)
            put.WriteBuffer(v.data(), 4);
        // Already counted in frameSize, so a reader stepping by that size lands on the next frame.
        put.WriteZeros(Model.ExtraFrameBytes);
    }
    if (put.Size() != ofsEnd) throw std::logic_error("MD2 layout does not add up");
    return put.Bytes();
}

void SaveFile(const std::string& FileName, const std::vector<std::uint8_t>& Bytes) {
    std::ofstream file(FileName, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(Bytes.data()),
               static_cast<std::streamsize>(Bytes.size()));
    // Closed before the test so that a failure to flush the last bytes is noticed too; a failed
    // open or write also leaves the stream in error.
    file.close();
    if (!file) throw platform::Exception("Unable to write " + FileName);
}

void PatchInt32(std::vector<std::uint8_t>& Bytes, std::size_t Offset, std::int32_t Value) {
    // The first test keeps the subtraction from wrapping. In 68 bytes, offset 64 is the last one
    // accepted.
    if (Offset > Bytes.size() || Bytes.size() - Offset < 4)
        throw std::out_of_range("PatchInt32 outside the bytes");
    platform::StoreLE32(Bytes.data() + Offset, static_cast<std::uint32_t>(Value));
}
