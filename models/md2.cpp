#include "models/md2.h"

#include "models/file_formats.h"
#include "models/md2_normals.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "resources/file_maps.h"

#include <algorithm>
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

// Where an array of records lies in the file, once checked: Count records Stride bytes apart,
// the first at byte First, each of them wholly inside the file.
struct TPlacedRecords {
    std::size_t First = 0;
    std::size_t Count = 0;
    std::size_t Stride = 0;
};

// Header step. The header's fields as stored, from a file of Size bytes at Data. Raises unless
// the file holds the whole header and the counts and sizes it gives describe a model: no count
// below 0, at least one frame and one vertex, both skin sides above 0, a frame size of at least
// 40 + 4 x vertices. Leaves every offset and the counts of skin names and OpenGL commands
// unchecked (their parts check them).
TMD2Header ReadHeader(const std::string& fileName, const std::uint8_t* data, std::size_t size) {
    if (size < MD2HeaderSize) Invalid(fileName, "shorter than the 68-byte header");
    TMD2Header h;
    std::memcpy(h.Ident, data, 4);
    std::int32_t* const fields[] = {
        &h.Version,       &h.SkinWidth,   &h.SkinHeight,    &h.FrameSize,
        &h.NumSkins,      &h.NumVertices, &h.NumTexCoords,  &h.NumTriangles,
        &h.NumGLCommands, &h.NumFrames,   &h.OfsSkins,      &h.OfsTexCoords,
        &h.OfsTriangles,  &h.OfsFrames,   &h.OfsGLCommands, &h.OfsEnd};
    for (std::size_t i = 0; i < std::size(fields); ++i)
        *fields[i] = LoadLEInt32(data + 4 + 4 * i);

    if (h.NumVertices < 0 || h.NumTexCoords < 0 || h.NumTriangles < 0 || h.NumFrames < 0 ||
        h.FrameSize < 0)
        Invalid(fileName, "negative count or size");
    if (h.NumFrames == 0) Invalid(fileName, "no frames");
    if (h.NumVertices == 0) Invalid(fileName, "no vertices");
    if (h.SkinWidth <= 0 || h.SkinHeight <= 0)
        Invalid(fileName, "skin width or height not above 0");
    if (static_cast<std::uint64_t>(h.FrameSize) <
        MD2FrameHeaderSize + 4 * static_cast<std::uint64_t>(h.NumVertices))
        Invalid(fileName, "frame size below 40 + 4 x vertices");
    return h;
}

// Offsets are stored signed; as the unsigned 32-bit offsets they are, a negative one lies far
// beyond any file and is refused by the start test.
std::uint64_t StoredOffset(std::int32_t offset) {
    return static_cast<std::uint32_t>(offset);
}

// Bounds of the frames, for a header ReadHeader accepted. Frame by frame from the first: a frame
// starting beyond the file raises "Out of bounds pointer ! ", one whose vertices end beyond it
// "Invalid MD2 file ". Each frame is FrameSize bytes after the one before; only its first
// 40 + 4 x vertices bytes are read.
TPlacedRecords PlaceFrames(const std::string& fileName, const TMD2Header& h, std::size_t size) {
    const std::uint64_t first = StoredOffset(h.OfsFrames);
    const std::uint64_t stride = static_cast<std::uint64_t>(h.FrameSize);
    const std::uint64_t read = MD2FrameHeaderSize + 4 * static_cast<std::uint64_t>(h.NumVertices);
    for (std::uint64_t i = 0; i < static_cast<std::uint64_t>(h.NumFrames); ++i) {
        const std::uint64_t start = first + i * stride;
        CheckStart(fileName, "frame " + std::to_string(i), start, size);
        CheckEnd(fileName, "frame", start, 1, read, size);
    }
    // Every frame lies in the file, so all these fit a size_t.
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(h.NumFrames),
            static_cast<std::size_t>(stride)};
}

// Bounds of an array of Count records of RecordSize bytes at Offset (a count ReadHeader checked):
// its start beyond the file raises "Out of bounds pointer ! ", its end beyond it
// "Invalid MD2 file "; What names the array in both.
TPlacedRecords PlaceArray(const std::string& fileName, const char* what, std::int32_t offset,
                          std::int32_t count, std::uint32_t recordSize, std::size_t size) {
    const std::uint64_t first = StoredOffset(offset);
    CheckStart(fileName, what, first, size);
    CheckEnd(fileName, what, first, static_cast<std::uint64_t>(count), recordSize, size);
    return {static_cast<std::size_t>(first), static_cast<std::size_t>(count), recordSize};
}

// Skin names step: the names of the header's skin records, each up to its first NUL, when there
// are 1 to MD2MostSkinNames of them and all lie within the Size bytes at Data; else none. Never
// raises for anything in the file.
std::vector<std::string> ReadSkinNames(const TMD2Header& h, const std::uint8_t* data,
                                       std::size_t size) {
    std::vector<std::string> names;
    const std::uint64_t first = StoredOffset(h.OfsSkins);
    if (h.NumSkins <= 0 || h.NumSkins > MD2MostSkinNames ||
        first + static_cast<std::uint64_t>(h.NumSkins) * MD2SkinNameSize > size)
        return names;
    names.reserve(static_cast<std::size_t>(h.NumSkins));
    for (std::int32_t i = 0; i < h.NumSkins; ++i) {
        const char* name = reinterpret_cast<const char*>(data + first) + i * MD2SkinNameSize;
        names.emplace_back(name, ::strnlen(name, MD2SkinNameSize));
    }
    return names;
}

// Texture coordinates step: the records PlaceArray found, as stored. Checks nothing more: every
// int16 pair is a coordinate.
std::vector<TSkinCoord> ReadTexCoords(const std::uint8_t* data, const TPlacedRecords& at) {
    // The records fit in the file, so the array is at most the file's size.
    std::vector<TSkinCoord> coords(at.Count);
    const std::uint8_t* record = data + at.First;
    for (TSkinCoord& t : coords) {
        t = {LoadLEInt16(record), LoadLEInt16(record + 2)};
        record += at.Stride;
    }
    return coords;
}

// Triangles step: the records PlaceArray found, each index checked against the Vertices vertices
// and the TexCoords texture coordinates; the first index outside them raises
// "Invalid MD2 file ", triangle by triangle, corner by corner, the vertex index before the
// texture-coordinate index.
std::vector<TModelTriangle> ReadTriangles(const std::string& fileName, const std::uint8_t* data,
                                          const TPlacedRecords& at, std::int32_t vertices,
                                          std::int32_t texCoords) {
    std::vector<TModelTriangle> triangles(at.Count);
    const std::uint8_t* record = data + at.First;
    for (std::size_t i = 0; i < at.Count; ++i, record += at.Stride)
        for (int k = 0; k < 3; ++k) {
            const std::int16_t vertex = LoadLEInt16(record + 2 * k);
            const std::int16_t texCoord = LoadLEInt16(record + 6 + 2 * k);
            if (vertex < 0 || vertex >= vertices)
                Invalid(fileName, "triangle " + std::to_string(i) + " has vertex index " +
                                      std::to_string(vertex) + " outside the vertices");
            if (texCoord < 0 || texCoord >= texCoords)
                Invalid(fileName, "triangle " + std::to_string(i) +
                                      " has texture-coordinate index " + std::to_string(texCoord) +
                                      " outside the coordinates");
            triangles[i].Vertex[k] = static_cast<std::uint16_t>(vertex);
            triangles[i].TexCoord[k] = static_cast<std::uint16_t>(texCoord);
        }
    return triangles;
}

// Frames step: the frames PlaceFrames found, Vertices packed vertices each, decoded into
// Positions and Normals (sized here, frame by frame). Each coordinate is byte x scale +
// translate, rounded once, to single precision. A normal number of 162 or more raises
// "Invalid MD2 file ", at the first such vertex. Names: each frame's name, up to its first NUL.
void ReadFrames(const std::string& fileName, const std::uint8_t* data, const TPlacedRecords& at,
                std::int32_t vertices, std::vector<TVector3>& positions,
                std::vector<std::uint8_t>& normals, std::vector<std::string>& names) {
    // Every frame fits, so the decoded frames are at most three times the file's size.
    const std::size_t frameVertices = at.Count * static_cast<std::size_t>(vertices);
    positions.resize(frameVertices);
    normals.resize(frameVertices);
    names.resize(at.Count);
    TVector3* out = positions.data();
    std::uint8_t* normal = normals.data();
    const std::uint8_t* frame = data + at.First;
    for (std::size_t i = 0; i < at.Count; ++i, frame += at.Stride) {
        const double sx = LoadLEFloat(frame), sy = LoadLEFloat(frame + 4),
                     sz = LoadLEFloat(frame + 8);
        const double tx = LoadLEFloat(frame + 12), ty = LoadLEFloat(frame + 16),
                     tz = LoadLEFloat(frame + 20);
        const char* name = reinterpret_cast<const char*>(frame + 24);
        names[i].assign(
            name, static_cast<std::size_t>(std::find(name, name + MD2FrameNameSize, '\0') - name));
        const std::uint8_t* v = frame + MD2FrameHeaderSize;
        for (std::int32_t j = 0; j < vertices; ++j, v += 4, ++out, ++normal) {
            out->x = static_cast<float>(v[0] * sx + tx);
            out->y = static_cast<float>(v[1] * sy + ty);
            out->z = static_cast<float>(v[2] * sz + tz);
            if (v[3] >= MD2NormalCount)
                Invalid(fileName, "frame " + std::to_string(i) + " vertex " + std::to_string(j) +
                                      " has normal number " + std::to_string(v[3]) +
                                      ", past the 162 normals of the format");
            *normal = v[3];
        }
    }
}

// The file named fileName decoded by the decoder of its extension, through a mapping that lives
// only for the decoding.
TMD2Contents DecodeModelFile(const std::string& fileName) {
    const TModelFormat* format = ModelFormatOf(fileName);
    if (!format) throw platform::Exception("Unknown model file type: " + fileName);
    const TFileMapping mapping(fileName);
    return format->Decode(fileName, mapping.Memory, mapping.Size);
}

} // namespace

TMD2Contents DecodeMD2(const std::string& FileName, const std::uint8_t* Data, std::size_t Size) {
    TMD2Contents c;
    c.Header = ReadHeader(FileName, Data, Size);
    const TMD2Header& h = c.Header;
    // Every record array's bounds before any record is read, in the order the messages promise.
    const TPlacedRecords frames = PlaceFrames(FileName, h, Size);
    const TPlacedRecords texCoords = PlaceArray(FileName, "texture coordinates", h.OfsTexCoords,
                                                h.NumTexCoords, MD2TexCoordSize, Size);
    const TPlacedRecords triangles =
        PlaceArray(FileName, "triangles", h.OfsTriangles, h.NumTriangles, MD2TriangleSize, Size);

    // The parts in the order of the file.
    c.SkinNames = ReadSkinNames(h, Data, Size);
    c.StoredTexCoords = ReadTexCoords(Data, texCoords);
    c.Triangles = ReadTriangles(FileName, Data, triangles, h.NumVertices, h.NumTexCoords);
    ReadFrames(FileName, Data, frames, h.NumVertices, c.FrameData, c.NormalData, c.FrameNames);

    c.FileSize = Size;
    c.Frames = h.NumFrames;
    c.Vertices = h.NumVertices;
    c.StoredTexCoordCount = h.NumTexCoords;
    c.TriangleCount = h.NumTriangles;
    c.InvSkinWidth = 1.0f / static_cast<float>(h.SkinWidth);
    c.InvSkinHeight = 1.0f / static_cast<float>(h.SkinHeight);
    return c;
}

TModelInstance::TModelInstance(TManager* manager, const std::string& fileName)
    : TInstance(manager), TMD2Contents(DecodeModelFile(fileName)) {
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
