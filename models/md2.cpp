/*
 * Turns the bytes of an MD2 file into checked arrays and keeps them in model instances that a
 * manager hands out by name. DecodeMD2 validates each block before it sizes an array for it or
 * reads it, so a false count in the header raises an exception instead of a huge allocation.
 * TModelInstance picks the decoder by extension, decodes while the file is mapped, moves the
 * arrays into itself and then derives the index lists for drawing. TModelManager passes its Load
 * to the cache as the way to make an instance.
 */
#include "models/md2.h"

#include "models/file_formats.h"
#include "models/md2_normals.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "resources/file_maps.h"

#include <cstring>
#include <iterator>
#include <unordered_map>

namespace {

using platform::LoadLEFloat;
using platform::LoadLEInt16;
using platform::LoadLEInt32;

[[noreturn]] void Invalid(const std::string& fileName, const std::string& why) {
    throw platform::Exception("Invalid MD2 file " + fileName + ": " + why);
}

// The file's bounds rule for where a record starts: any offset up to and including the size.
void CheckStart(const std::string& fileName, const std::string& what, std::uint64_t offset,
                std::size_t size) {
    // An offset equal to the size passes, so an empty array may sit at the very end of the file.
    if (offset > size)
        throw platform::Exception("Out of bounds pointer ! " + fileName + ": " + what +
                                  " at byte " + std::to_string(offset) + ", past the end of the " +
                                  std::to_string(size) + "-byte file");
}

// A record array of Count x RecordSize bytes starting at Offset (already known to start inside)
// must end inside the file too.
void CheckEnd(const std::string& fileName, const char* what, std::uint64_t offset,
              std::uint64_t count, std::uint64_t recordSize, std::size_t size) {
    // The sum cannot wrap in 64 bits: offset is at most the file size, and count and recordSize
    // come from non-negative 32-bit header values or small constants.
    if (offset + count * recordSize > size)
        Invalid(fileName, std::string(what) + " end beyond the end of the file");
}

} // namespace

// Works on local objects and returns them only at the end, so a refused file leaves no partial
// result. The steps depend on their order: header, counts, frames, texture coordinates, then
// triangles, whose indices are checked against the counts accepted before.
TMD2Contents DecodeMD2(const std::string& FileName, const std::uint8_t* Data, std::size_t Size) {
    if (Size < MD2HeaderSize) Invalid(FileName, "shorter than the 68-byte header");
    TMD2Header h;
    std::memcpy(h.Ident, Data, 4);
    // The list must stay in disk order, since a field's place in it gives its offset: entry 0 is
    // read at byte 4 and entry 15 at byte 64, which ends the header at 68.
    std::int32_t* const fields[] = {
        &h.Version,       &h.SkinWidth,   &h.SkinHeight,    &h.FrameSize,
        &h.NumSkins,      &h.NumVertices, &h.NumTexCoords,  &h.NumTriangles,
        &h.NumGLCommands, &h.NumFrames,   &h.OfsSkins,      &h.OfsTexCoords,
        &h.OfsTriangles,  &h.OfsFrames,   &h.OfsGLCommands, &h.OfsEnd};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = LoadLEInt32(Data + 4 + 4 * i);

    // Must come before the casts to unsigned below, where a negative count would turn into an
    // enormous one. NumSkins is left out because bad skin names only lead to an empty list.
    if (h.NumVertices < 0 || h.NumTexCoords < 0 || h.NumTriangles < 0 || h.NumFrames < 0 ||
        h.FrameSize < 0)
        Invalid(FileName, "negative count or size");
    if (h.NumFrames == 0) Invalid(FileName, "no frames");
    if (h.NumVertices == 0) Invalid(FileName, "no vertices");
    if (h.SkinWidth <= 0 || h.SkinHeight <= 0)
        Invalid(FileName, "skin width or height not above 0");
    // Widened before multiplying, because 4 x NumVertices can exceed 32 bits. With 3 vertices a
    // frame needs at least 40 + 12 = 52 bytes; a larger FrameSize is accepted and its extra bytes
    // are stepped over.
    const std::uint64_t vertexBytes = 4 * static_cast<std::uint64_t>(h.NumVertices);
    if (static_cast<std::uint64_t>(h.FrameSize) < MD2FrameHeaderSize + vertexBytes)
        Invalid(FileName, "frame size below 40 + 4 x vertices");

    TMD2Contents c;
    c.Header = h;
    c.Frames = h.NumFrames;
    c.Vertices = h.NumVertices;

    // Offsets are stored signed; as the unsigned 32-bit offsets they are, a negative one lies
    // far beyond any file and is refused by the start test.
    const std::uint64_t ofsFrames = static_cast<std::uint32_t>(h.OfsFrames);
    // A pass of its own, before anything is allocated. FrameSize is above 0 here, so the starts
    // keep rising and a false frame count fails at the first frame that leaves the file.
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(h.NumFrames); ++i) {
        const std::uint64_t start = ofsFrames + i * static_cast<std::uint64_t>(h.FrameSize);
        CheckStart(FileName, "frame " + std::to_string(i), start, Size);
        CheckEnd(FileName, "frame", start, 1, MD2FrameHeaderSize + vertexBytes, Size);
    }
    // Every frame fits, so the decoded frames are at most three times the file's size.
    const std::size_t frameVertices =
        static_cast<std::size_t>(h.NumFrames) * static_cast<std::size_t>(h.NumVertices);
    c.FrameData.resize(frameVertices);
    c.NormalData.resize(frameVertices);
    // Both output pointers run on through all the frames without being reset, which gives the
    // frame-by-frame layout that Frame(i) and FrameNormals(i) index.
    TVector3* out = c.FrameData.data();
    std::uint8_t* normal = c.NormalData.data();
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(h.NumFrames); ++i) {
        const std::uint8_t* frame =
            Data + (ofsFrames + i * static_cast<std::uint64_t>(h.FrameSize));
        // Each coordinate is byte x scale + translate, rounded once, to single precision.
        const double sx = LoadLEFloat(frame), sy = LoadLEFloat(frame + 4),
                     sz = LoadLEFloat(frame + 8);
        const double tx = LoadLEFloat(frame + 12), ty = LoadLEFloat(frame + 16),
                     tz = LoadLEFloat(frame + 20);
        const std::uint8_t* v = frame + MD2FrameHeaderSize;
        for (int j = 0; j < h.NumVertices; ++j, v += 4, ++out, ++normal) {
            // With scale 0.5 and translate -10, a stored byte of 200 becomes 200 x 0.5 - 10 = 90.
            out->x = static_cast<float>(v[0] * sx + tx);
            out->y = static_cast<float>(v[1] * sy + ty);
            out->z = static_cast<float>(v[2] * sz + tz);
            // 161 is the last number accepted. The check is made here so that users of
            // FrameNormals can index the normal table directly.
            if (v[3] >= MD2NormalCount)
                Invalid(FileName, "frame " + std::to_string(i) + " vertex " + std::to_string(j) +
                                      " has normal number " + std::to_string(v[3]) +
                                      ", past the 162 normals of the format");
            *normal = v[3];
        }
    }

    const std::uint32_t ofsTexCoords = static_cast<std::uint32_t>(h.OfsTexCoords);
    CheckStart(FileName, "texture coordinates", ofsTexCoords, Size);
    CheckEnd(FileName, "texture coordinates", ofsTexCoords,
             static_cast<std::uint64_t>(h.NumTexCoords), MD2TexCoordSize, Size);
    // The records fit in the file, so the array is at most the file's size.
    c.TexCoords.resize(static_cast<std::size_t>(h.NumTexCoords));
    const std::uint8_t* tex = Data + ofsTexCoords;
    for (TSkinCoord& t : c.TexCoords) {
        t = {LoadLEInt16(tex), LoadLEInt16(tex + 2)};
        tex += MD2TexCoordSize;
    }
    // The sides were checked to be above 0, so neither division can fail. Multiplying a skin pixel
    // by these gives its fraction of the skin: pixel 128 of a 256-wide skin gives 0.5.
    c.InvSkinWidth = 1.0f / static_cast<float>(h.SkinWidth);
    c.InvSkinHeight = 1.0f / static_cast<float>(h.SkinHeight);

    const std::uint32_t ofsTriangles = static_cast<std::uint32_t>(h.OfsTriangles);
    CheckStart(FileName, "triangles", ofsTriangles, Size);
    CheckEnd(FileName, "triangles", ofsTriangles, static_cast<std::uint64_t>(h.NumTriangles),
             MD2TriangleSize, Size);
    c.Triangles.resize(static_cast<std::size_t>(h.NumTriangles));
    const std::uint8_t* tri = Data + ofsTriangles;
    for (std::int32_t i = 0; i < h.NumTriangles; ++i, tri += MD2TriangleSize)
        for (int k = 0; k < 3; ++k) {
            // Read as signed, so a stored index above 32767 comes out negative and is refused by
            // the tests below.
            const std::int16_t vertex = LoadLEInt16(tri + 2 * k);
            const std::int16_t texCoord = LoadLEInt16(tri + 6 + 2 * k);
            if (vertex < 0 || vertex >= h.NumVertices)
                Invalid(FileName, "triangle " + std::to_string(i) + " has vertex index " +
                                      std::to_string(vertex) + " outside the vertices");
            if (texCoord < 0 || texCoord >= h.NumTexCoords)
                Invalid(FileName, "triangle " + std::to_string(i) +
                                      " has texture-coordinate index " + std::to_string(texCoord) +
                                      " outside the coordinates");
            TModelTriangle& record = c.Triangles[static_cast<std::size_t>(i)];
            // Both indices are now known to lie in 0 to 32767, so the change to unsigned keeps
            // their values.
            record.Vertex[k] = static_cast<std::uint16_t>(vertex);
            record.TexCoord[k] = static_cast<std::uint16_t>(texCoord);
        }

    // The skin names: read only when they all lie within the file; never a reason to refuse.
    const std::uint64_t ofsSkins = static_cast<std::uint32_t>(h.OfsSkins);
    // The count is limited before it is multiplied, so the names span at most 32 x 64 = 2048
    // bytes. When a test fails the list stays empty and the model still loads.
    if (h.NumSkins > 0 && h.NumSkins <= MD2MostSkinNames &&
        ofsSkins + static_cast<std::uint64_t>(h.NumSkins) * MD2SkinNameSize <= Size) {
        for (std::int32_t i = 0; i < h.NumSkins; ++i) {
            const char* name = reinterpret_cast<const char*>(Data + ofsSkins) + i * MD2SkinNameSize;
            // A name that fills its whole record has no NUL; the limit then stops the scan at 64
            // bytes.
            c.SkinNames.emplace_back(name, ::strnlen(name, MD2SkinNameSize));
        }
    }
    return c;
}

// The extension is looked up before the file is mapped, so an unknown type is refused without
// touching the file.
TModelInstance::TModelInstance(TManager* manager, const std::string& fileName)
    : TInstance(manager) {
    const TModelFormat* format = ModelFormatOf(fileName);
    if (!format) throw platform::Exception("Unknown model file type: " + fileName);
    TMD2Contents c;
    std::uint32_t size = 0;
    {
        // The mapping lives only for the decoding: from here on nothing reads the file.
        const TFileMapping mapping(fileName);
        size = mapping.Size;
        c = format->Decode(fileName, mapping.Memory, mapping.Size);
    }
    Header = c.Header;
    FileSize = size;
    Frames = c.Frames;
    Vertices = c.Vertices;
    FrameData = std::move(c.FrameData);
    NormalData = std::move(c.NormalData);
    StoredTexCoords = std::move(c.TexCoords);
    // Counted from the member, as the vector in c has already been moved from.
    StoredTexCoordCount = static_cast<std::int32_t>(StoredTexCoords.size());
    Triangles = std::move(c.Triangles);
    TriangleCount = static_cast<std::int32_t>(Triangles.size());
    SkinNames = std::move(c.SkinNames);
    InvSkinWidth = c.InvSkinWidth;
    InvSkinHeight = c.InvSkinHeight;
    // Runs last because it reads Triangles, which must be in place by now.
    WeldCorners();
}

// Gives each distinct pair one number and appends to lists that must start empty. Take triangles
// with vertex/coordinate corners 0/0, 1/1, 2/2 and 0/0, 2/2, 3/3. The first numbers 2/2 as 0, 1/1
// as 1 and 0/0 as 2; the second adds only 3/3 as 3. TexturedIndices becomes 0, 1, 2, 3, 0, 2 and
// ShadowIndices 0, 1, 2, 0, 2, 3. A vertex used with two coordinates gets two corners.
void TModelInstance::WeldCorners() {
    const std::size_t corners = Triangles.size() * 3;
    TexturedIndices.reserve(corners);
    ShadowIndices.reserve(corners);
    // A pair's number by its key (vertex x 2^16 + texture coordinate).
    std::unordered_map<std::uint32_t, std::uint32_t> numbers;
    numbers.reserve(corners);
    for (const TModelTriangle& t : Triangles) {
        for (int k = 2; k >= 0; --k) {
            // Each half has 16 bits to itself, so different pairs never share a key: vertex 3 with
            // coordinate 5 gives 3 x 65536 + 5 = 196613.
            const std::uint32_t key = std::uint32_t{t.Vertex[k]} << 16 | t.TexCoord[k];
            const auto [it, added] =
                numbers.try_emplace(key, static_cast<std::uint32_t>(Corners.size()));
            // The number offered above was the size before this push, so it equals the new
            // corner's index. For a known pair the offer is ignored and the earlier number is
            // used.
            if (added) Corners.push_back({t.Vertex[k], t.TexCoord[k]});
            TexturedIndices.push_back(it->second);
        }
        // Stored order here, against reversed order above, so the two lists wind each triangle in
        // opposite directions.
        for (int k = 0; k < 3; ++k)
            ShadowIndices.push_back(t.Vertex[k]);
    }
}

// The TInstance part takes the instance out of its list.
TModelInstance::~TModelInstance() = default;

TModelInstance* TModelManager::GetModel(const std::string& Name) {
    return Acquire<TModelInstance>(Name, [this](const std::string& n) { return Load(n); });
}

bool TModelManager::ReloadModel(const std::string& Name) {
    return Reload(Name, [this](const std::string& n) { return Load(n); });
}

// If the constructor raises, the exception passes through and no instance is returned.
std::unique_ptr<TModelInstance> TModelManager::Load(const std::string& Name) {
    return std::make_unique<TModelInstance>(this, Name);
}

TModelManager* ModelManager = nullptr;
