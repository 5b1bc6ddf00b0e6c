/*
 * Turns the bytes of a .gltf or .glb into models sampled frame by frame, and one such model into
 * the tables of an MD2. ImportGltf loads a file for ImportGltfBytes, which checks the container,
 * the nesting and the JSON's buffers, views and images before tinygltf parses the same bytes; a
 * TFileGuard carries the folder and the running byte total through those checks and tinygltf's
 * file callbacks. TImporter then works in a fixed order: node tree, mesh instances, animations,
 * the list of frames, and last the poses. Meshes, skins and channels draw their numbers from one
 * TAccessors cache. BuildMD2 is a separate step on a sampled model: it merges vertices, rounds
 * positions to bytes and picks table normals.
 */
#include "models/gltf_import.h"

#include "models/md2_normals.h"
#include "models/player_animations.h"
#include "platform/ascii.h"
#include "platform/bytes.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

// The reader of the library the exporter writes with (its implementation in gltf_export.cpp);
// the pictures' bytes are kept for the picture loaders.
#include "models/tiny_gltf_settings.h"

namespace {

using json = nlohmann::json;
using TMatrix = std::array<double, 16>; // column-major, as glTF stores them

// In model units: Pose takes it off after dividing by the scale, so a glTF point at y = 0 lands at
// z = -24.
constexpr float FloorHeight = 24;
// JsonDepth gives up at the 65th level, and the text is then refused before it is parsed at all.
constexpr int MostJsonDepth = 64;

// Extensions an asset may require: those that change nothing import reads.
constexpr const char* ReadableExtensions[] = {"KHR_materials_unlit", "KHR_mesh_quantization",
                                              "KHR_materials_emissive_strength",
                                              "KHR_materials_specular", "KHR_materials_ior"};

// The checks in this code have no return after Fail: what follows a check relies on the condition
// having held, so Fail must go on throwing.
[[noreturn]] void Fail(const std::string& file, const std::string& why) {
    throw platform::Exception("Invalid glTF file " + file + ": " + why);
}

// The argument is unsigned, so a signed value has to be known non-negative before it is cast for a
// message: -1 would print as 18446744073709551615.
std::string Str(std::uint64_t n) {
    return std::to_string(n);
}

// ---- Before tinygltf sees the bytes -------------------------------------------------------

// The JSON text's deepest nesting of arrays and objects (strings skipped).
int JsonDepth(const char* text, std::size_t size) {
    int depth = 0, deepest = 0;
    bool inString = false;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = text[i];
        if (inString) {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // string and a bracket after it still counts as text.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            deepest = std::max(deepest, ++depth);
            // The rest of the text cannot change the verdict, so a long run of brackets is not
            // scanned to its end.
            if (deepest > MostJsonDepth) return deepest;
        } else if (c == ']' || c == '}') {
            // Unbalanced text can take this below zero; the parse that follows stops at the first
            // closer without an opener, so brackets after such a one do not matter.
            --depth;
        }
    }
    return deepest;
}

// A whole number of at most Most from a JSON value, else -1.
std::int64_t WholeNumber(const json& v, std::uint64_t most) {
    // The JSON library keeps numbers in three forms, unsigned, signed and floating, and a writer
    // may use any of them for a count, hence three branches with one result.
    if (v.is_number_unsigned()) {
        const std::uint64_t n = v.get<std::uint64_t>();
        return n <= most ? static_cast<std::int64_t>(n) : -1;
    }
    // This test is true for unsigned values too, but those have left above; what a parsed text
    // brings here is negative and gives -1.
    if (v.is_number_integer()) {
        const std::int64_t n = v.get<std::int64_t>();
        return n >= 0 && static_cast<std::uint64_t>(n) <= most ? n : -1;
    }
    if (v.is_number_float()) {
        const double d = v.get<double>();
        // 100.0 passes as 100 and 100.5 gives -1. The range is tested before the cast, since
        // casting a double that does not fit the integer is undefined; a NaN fails the first
        // comparison.
        return d >= 0 && d <= static_cast<double>(most) && std::floor(d) == d
                   ? static_cast<std::int64_t>(d)
                   : -1;
    }
    return -1;
}

// tinygltf's percent-decoding of a URI, as it applies it before it looks for the file.
std::string PercentDecoded(const std::string& s) {
    std::string out;
    // The value of a hexadecimal digit in either case, -1 for any other character, so that a stray
    // percent sign can be told from an escape.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    // A percent sign without two hexadecimal digits after it stays as it is: "a%20b" gives "a b",
    // "50%" stays "50%". The text is decoded once, so "%2541" gives "%41" and not "A".
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            // With the loop's own step this passes the sign and both digits.
            i += 2;
        } else {
            out += s[i];
        }
    return out;
}

// Why a (decoded) URI names no file inside the asset's folder, or "" when it does: a relative
// path of names, none empty, "." or "..", no scheme, no NUL, no backslash.
std::string UnsafeUri(const std::string& uri) {
    if (uri.empty()) return "an empty uri";
    if (uri.find('\0') != std::string::npos || uri.find('\\') != std::string::npos)
        return "the uri \"" + uri + "\" holds a NUL or a backslash";
    if (uri[0] == '/') return "the uri \"" + uri + "\" is an absolute path";
    // A colon counts as a scheme's when it comes before the first slash, or when there is no slash
    // (find then gives npos, larger than any position): "c:x" is refused, "a/b:c" goes on to the
    // next check.
    const std::size_t colon = uri.find(':');
    if (colon != std::string::npos && colon < uri.find('/'))
        return "the uri \"" + uri + "\" names a scheme (only data: and relative file names)";
    std::size_t start = 0;
    // The bound includes the size itself so that a trailing slash is seen: for "tex/" the second
    // round starts at 4, finds an empty part and refuses it.
    while (start <= uri.size()) {
        const std::size_t end = std::min(uri.find('/', start), uri.size());
        const std::string part = uri.substr(start, end - start);
        if (part.empty() || part == "." || part == "..")
            return "the uri \"" + uri + "\" leads outside the asset's folder";
        start = end + 1;
    }
    return {};
}

// What the file callbacks may read: files below Folder, together at most MaxGltfInputBytes.
struct TFileGuard {
    std::string Folder; // empty: nothing
    // Starts at the size of the asset itself and grows with the buffers and pictures read beside
    // it. Its value once tinygltf is done also sets how much memory the accessors may take.
    std::uint64_t Read = 0;
    std::string Problem; // the first refusal, for the message
};

// The size of the regular file Path (not a link), or -1.
std::int64_t RegularFileSize(const std::string& path) {
    struct stat st {};
    // lstat looks at the link and not at what it points to, so a link counts as no file, like a
    // missing file or a directory.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    return static_cast<std::int64_t>(st.st_size);
}

// Folder + "/" + Uri when Uri is safe and Folder set, else "".
std::string PathInside(const TFileGuard& guard, const std::string& uri) {
    // Callers take the empty result as "no such file", so an asset imported without a folder can
    // use embedded data and nothing else.
    if (guard.Folder.empty() || !UnsafeUri(uri).empty()) return {};
    return guard.Folder + "/" + uri;
}

// Judges the full path tinygltf has put together. The slash is part of the comparison, so with the
// folder "assets" the path "assets2/x" does not pass; the rest has to satisfy UnsafeUri again.
bool GuardedFileExists(const std::string& path, void* data) {
    const auto& guard = *static_cast<TFileGuard*>(data);
    if (guard.Folder.empty() || path.compare(0, guard.Folder.size() + 1, guard.Folder + "/") != 0)
        return false;
    return UnsafeUri(path.substr(guard.Folder.size() + 1)).empty() && RegularFileSize(path) >= 0;
}

// Returning the path unchanged keeps "~" and "$" as plain characters, so the path that was judged
// is the one that is opened.
std::string GuardedExpand(const std::string& path, void*) {
    return path;
}

// Serves both tinygltf, for buffers, and TImporter::Picture, for pictures beside the asset, so
// that the two draw on the same total in the guard.
bool GuardedRead(std::vector<unsigned char>* out, std::string* err, const std::string& path,
                 void* data) {
    auto& guard = *static_cast<TFileGuard*>(data);
    if (!GuardedFileExists(path, data)) {
        if (err) *err += "outside the asset's folder";
        return false;
    }
    // O_NOFOLLOW refuses a link that took the file's place after the lstat; O_NONBLOCK keeps the
    // open from waiting if the path has become a pipe.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // The open descriptor is examined again, since the path may name another file by now. Read
    // does not exceed the maximum: it starts at a checked size and grows by what passes here, so
    // the subtraction cannot wrap.
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
              static_cast<std::uint64_t>(st.st_size) <= MaxGltfInputBytes - guard.Read;
    if (ok) {
        out->resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        // pread may return fewer bytes than asked for, hence the loop. A result of 0 means that
        // the file has shrunk since fstat, which counts as a failure like an error does.
        while (ok && done < out->size()) {
            const ssize_t got =
                ::pread(fd, out->data() + done, out->size() - done, static_cast<off_t>(done));
            ok = got > 0;
            if (ok) done += static_cast<std::size_t>(got);
        }
        guard.Read += out->size();
    } else if (guard.Problem.empty()) {
        guard.Problem = path + " is larger than " + Str(MaxGltfInputBytes) + " bytes in all";
    }
    ::close(fd);
    return ok;
}

// Import writes nothing; false reports any attempt as a failed write.
bool RefuseWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) {
    return false;
}

// Keeps a data URI's picture bytes (a picture in a buffer view is read from the buffer later,
// so that many images of one view cost nothing).
bool KeepPictureBytes(tinygltf::Image* image, int, std::string*, std::string*, int, int,
                      const unsigned char* bytes, int size, void*) {
    // Nothing is decoded here and no picture is refused, so an image that no mesh uses cannot stop
    // the import.
    image->image.clear();
    if (image->bufferView < 0 && size > 0) image->image.assign(bytes, bytes + size);
    // Marks the bytes as the encoded picture file, not as decoded pixels.
    image->as_is = true;
    return true;
}

// Checks the JSON's buffers, views, images and required extensions, so that what tinygltf
// reads of them lies inside what it holds. BinSize: the GLB's binary chunk (-1: a .gltf).
void CheckJson(const std::string& file, const json& doc, std::int64_t binSize, TFileGuard& guard) {
    if (!doc.is_object()) Fail(file, "the JSON text is not an object");
    // An extension the asset merely uses is passed over; one it requires must be on the list, as
    // the data could not be understood without it.
    if (const auto it = doc.find("extensionsRequired"); it != doc.end() && it->is_array())
        for (const json& e : *it) {
            // An entry that is not a string becomes "?", which matches no extension and so is
            // refused with the rest.
            const std::string name = e.is_string() ? e.get<std::string>() : "?";
            if (std::none_of(std::begin(ReadableExtensions), std::end(ReadableExtensions),
                             [&](const char* x) { return name == x; }))
                Fail(file, "it requires the extension " + name + ", which import does not read");
        }
    // The declared lengths in the order of the buffers, so that a view's buffer number indexes
    // them below. An entry is added once its buffer has passed its checks.
    std::vector<std::uint64_t> bufferSizes;
    if (const auto it = doc.find("buffers"); it != doc.end()) {
        if (!it->is_array()) Fail(file, "\"buffers\" is not an array");
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& b = (*it)[i];
            const std::string what = "buffer " + Str(i);
            if (!b.is_object()) Fail(file, what + " is not an object");
            const auto len = b.find("byteLength");
            // A missing length and an unusable one both become -1, so one message covers them.
            const std::int64_t n = len == b.end() ? -1 : WholeNumber(*len, MaxGltfInputBytes);
            if (n < 1) Fail(file, what + " has no byteLength from 1 to " + Str(MaxGltfInputBytes));
            const auto uri = b.find("uri");
            if (uri == b.end()) {
                // The first buffer of a GLB may leave its uri out, meaning the binary chunk; a
                // .gltf comes with a binSize of -1 and has no such chunk.
                if (binSize < 0 || i != 0) Fail(file, what + " has no uri (a missing buffer)");
                // Less than the chunk is fine, since a chunk is padded to 4 bytes: a buffer of 10
                // bytes sits in a chunk of 12.
                if (n > binSize)
                    Fail(file, what + " of " + Str(static_cast<std::uint64_t>(n)) +
                                   " bytes, more than the GLB's binary chunk of " +
                                   Str(static_cast<std::uint64_t>(binSize)));
            } else {
                if (!uri->is_string()) Fail(file, what + "'s uri is not a string");
                const std::string u = uri->get<std::string>();
                if (u.rfind("data:", 0) != 0) {
                    // The check has to see the decoded text, which is the path used for the file:
                    // "%2e%2e/x" passes as written but decodes to "../x".
                    const std::string decoded = PercentDecoded(u);
                    if (const std::string why = UnsafeUri(decoded); !why.empty())
                        Fail(file, what + ": " + why);
                    const std::string path = PathInside(guard, decoded);
                    const std::int64_t size = path.empty() ? -1 : RegularFileSize(path);
                    if (size < 0) Fail(file, what + ": no file " + decoded + " beside it");
                    // The size must match exactly, in both directions, so that the view checks
                    // below, made against the declared length, hold for the bytes really there.
                    if (size != n)
                        Fail(file, what + ": " + decoded + " has " +
                                       Str(static_cast<std::uint64_t>(size)) +
                                       " bytes, its byteLength " +
                                       Str(static_cast<std::uint64_t>(n)));
                } else if (u.size() / 4 * 3 + 3 < static_cast<std::uint64_t>(n)) {
                    // Four base64 characters hold three bytes, and the uri's length counts its
                    // prefix too, so the estimate errs on the high side: a uri of 400 characters
                    // is taken to hold at most 303 bytes. It spares decoding text that cannot
                    // suffice.
                    Fail(file, what + ": its data uri holds fewer than its byteLength of " +
                                   Str(static_cast<std::uint64_t>(n)) + " bytes");
                }
            }
            bufferSizes.push_back(static_cast<std::uint64_t>(n));
        }
    }
    std::size_t views = 0;
    if (const auto it = doc.find("bufferViews"); it != doc.end()) {
        if (!it->is_array()) Fail(file, "\"bufferViews\" is not an array");
        views = it->size();
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& v = (*it)[i];
            const std::string what = "buffer view " + Str(i);
            if (!v.is_object()) Fail(file, what + " is not an object");
            const auto b = v.find("buffer");
            // The cap keeps the number within an int; the real limit is the comparison with the
            // number of buffers.
            const std::int64_t buffer = b == v.end() ? -1 : WholeNumber(*b, 1u << 30);
            if (buffer < 0 || static_cast<std::size_t>(buffer) >= bufferSizes.size())
                Fail(file, what + " names no buffer");
            const auto o = v.find("byteOffset");
            // The offset may be left out and is then 0, while a view without a length is refused
            // through the -1.
            const std::int64_t offset = o == v.end() ? 0 : WholeNumber(*o, MaxGltfInputBytes);
            const auto l = v.find("byteLength");
            const std::int64_t length = l == v.end() ? -1 : WholeNumber(*l, MaxGltfInputBytes);
            // The -1 of an unreadable number is caught before the sum is cast to unsigned, where a
            // negative sum would look huge.
            if (offset < 0 || length < 1 ||
                static_cast<std::uint64_t>(offset + length) >
                    bufferSizes[static_cast<std::size_t>(buffer)])
                Fail(file, what + " lies outside its buffer");
            if (const auto s = v.find("byteStride"); s != v.end()) {
                // A value above 252 comes back as -1 and so fails the same test as one below 4.
                const std::int64_t stride = WholeNumber(*s, 252);
                if (stride < 4 || stride % 4 != 0)
                    Fail(file, what + " has a byteStride outside 4 to 252 or not a multiple of 4");
            }
        }
    }
    if (const auto it = doc.find("images"); it != doc.end()) {
        if (!it->is_array()) Fail(file, "\"images\" is not an array");
        for (std::size_t i = 0; i < it->size(); ++i) {
            const json& image = (*it)[i];
            if (!image.is_object()) Fail(file, "image " + Str(i) + " is not an object");
            // Picture later indexes the views with this number without a check of its own, so a
            // bad one has to stop here.
            if (const auto v = image.find("bufferView"); v != image.end()) {
                const std::int64_t n = WholeNumber(*v, 1u << 30);
                if (n < 0 || static_cast<std::size_t>(n) >= views)
                    Fail(file, "image " + Str(i) + " names no buffer view");
            }
        }
    }
}

// The GLB's JSON text and binary chunk, its layout checked.
struct TGlbChunks {
    // Points into the caller's bytes, which must outlive it; nothing is copied.
    const char* Json = nullptr;
    std::size_t JsonSize = 0;
    // -1 means no binary chunk, which CheckJson tells apart from a chunk that is too small.
    std::int64_t BinSize = -1;
};

// Walks the container: 12 bytes of header, then chunks of a length, a type and their data. The
// caller has already compared the first four bytes.
TGlbChunks CheckGlb(const std::string& file, const std::uint8_t* d, std::size_t size) {
    // 20 bytes are the header and the first chunk's length and type, all of which are read below
    // without another check.
    if (size < 20) Fail(file, "a GLB shorter than its header");
    const std::uint32_t version = platform::LoadLE32(d + 4), length = platform::LoadLE32(d + 8);
    if (version != 2) Fail(file, "GLB version " + Str(version) + ", not 2");
    if (length != size)
        Fail(file, "the GLB header says " + Str(length) + " bytes, the file has " + Str(size));
    // Held in 64 bits so that adding 20 to a length near the 32-bit limit does not wrap and slip
    // past the comparison with the size.
    const std::uint64_t jsonLength = platform::LoadLE32(d + 12);
    if (platform::LoadLE32(d + 16) != 0x4E4F534Au || jsonLength == 0 || 20 + jsonLength > size)
        Fail(file, "the GLB's first chunk is no JSON chunk inside the file");
    TGlbChunks c;
    c.Json = reinterpret_cast<const char*>(d + 20);
    c.JsonSize = static_cast<std::size_t>(jsonLength);
    // Where the next chunk would start: a JSON chunk of 100 bytes puts its length at 120, its type
    // at 124 and its data at 128.
    const std::uint64_t bin = 20 + jsonLength;
    if (bin < size) {
        if (bin % 4 != 0) Fail(file, "the GLB's JSON chunk does not end on 4 bytes");
        if (bin + 8 > size) Fail(file, "the GLB's second chunk is cut short");
        const std::uint64_t binLength = platform::LoadLE32(d + bin);
        if (platform::LoadLE32(d + bin + 4) != 0x004E4942u)
            Fail(file, "the GLB's second chunk is not a BIN chunk");
        if (binLength < 4 || bin + 8 + binLength > size)
            Fail(file, "the GLB's BIN chunk of " + Str(binLength) + " bytes runs past the file");
        // Chunks after this one are not looked at.
        c.BinSize = static_cast<std::int64_t>(binLength);
    }
    return c;
}

// ---- Reading accessors ------------------------------------------------------------------

int Components(int type) {
    switch (type) {
    case TINYGLTF_TYPE_SCALAR:
        return 1;
    case TINYGLTF_TYPE_VEC2:
        return 2;
    case TINYGLTF_TYPE_VEC3:
        return 3;
    case TINYGLTF_TYPE_VEC4:
        return 4;
    case TINYGLTF_TYPE_MAT4:
        return 16;
    default:
        // Read checks an accessor's type against the ones its caller asks for before it comes
        // here, so this 0 does not become the width of an element.
        return 0;
    }
}

int ComponentSize(int componentType) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT:
        return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT:
        return 4;
    default:
        // The 0 doubles as "not supported": CheckType asks for a size above 0 when floats are
        // wanted.
        return 0;
    }
}

double Component(const std::uint8_t* p, int componentType, bool normalized) {
    switch (componentType) {
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
        const double v = static_cast<std::int8_t>(*p);
        // The lowest byte, -128, would give -1.008, so it is held at -1; the 16-bit case below
        // does the same for -32768.
        return normalized ? std::max(v / 127.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
        return normalized ? *p / 255.0 : *p;
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
        const double v = platform::LoadLEInt16(p);
        return normalized ? std::max(v / 32767.0, -1.0) : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
        const double v = platform::LoadLE16(p);
        return normalized ? v / 65535.0 : v;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        return platform::LoadLE32(p);
    default:
        // CheckType has let through just the types named above and FLOAT, so what is left here is
        // a float.
        return platform::LoadLEFloat(p);
    }
}

// Says which component types CheckType accepts. Joint leaves out 32-bit numbers because a vertex
// keeps its joints in 16 bits.
enum class TKind { Float, Index, Joint };

// Decodes accessors into doubles once and hands out references to the cached arrays. A std::map
// does not move its elements when others are added, so a TChannel can keep pointers to them for as
// long as this object lives.
class TAccessors {
public:
    // The budget is a limit on decoded values, since accessors without data, or several over one
    // view, let a small file declare far more than it holds. For 1 MiB of input it is 72 MiB, or
    // 9437184 doubles.
    TAccessors(const std::string& file, const tinygltf::Model& m, std::uint64_t inputBytes)
        : File(file), M(m), Budget(8 * inputBytes + (std::uint64_t{64} << 20)) {}

    // Accessor Index's values, Count x Components(type) of them, checked: its type one of Types,
    // its components floats (or normalised or whole integers) for Float, unsigned whole
    // numbers for Index (SCALAR) and Joint; floats finite. What: for messages.
    const std::vector<double>& Read(int index, std::initializer_list<int> types, TKind kind,
                                    const std::string& what) {
        if (index < 0 || static_cast<std::size_t>(index) >= M.accessors.size())
            Fail(File, what + " names no accessor");
        // The values depend on the accessor alone, but the next caller may want another type or
        // kind, so the type is checked again on a hit.
        if (const auto it = Cache.find(index); it != Cache.end()) {
            CheckType(index, types, kind, what);
            return it->second;
        }
        const tinygltf::Accessor& a = M.accessors[static_cast<std::size_t>(index)];
        CheckType(index, types, kind, what);
        const std::string name =
            what + " (accessor " + Str(static_cast<std::uint64_t>(index)) + ")";
        const std::uint64_t comps = static_cast<std::uint64_t>(Components(a.type));
        const std::uint64_t csize = static_cast<std::uint64_t>(ComponentSize(a.componentType));
        if (a.count < 1 || a.count > MaxGltfInputBytes)
            Fail(File, name + " has a count out of range");
        const std::uint64_t values = static_cast<std::uint64_t>(a.count) * comps;
        // Used stays at or below Budget, so the difference cannot wrap. The test comes before the
        // vector is allocated.
        if (values * sizeof(double) > Budget - Used)
            Fail(File, name + ": " + Str(a.count) + " values, more than the file's bytes can hold");
        Used += values * sizeof(double);
        // Starting from zeros covers an accessor without a view, and one whose sparse part
        // replaces just a few of its elements.
        std::vector<double> out(static_cast<std::size_t>(values), 0.0);
        const std::uint64_t element = comps * csize;
        if (a.bufferView >= 0) {
            const std::uint8_t* base = nullptr;
            const std::uint64_t stride =
                ViewBytes(a.bufferView, a.byteOffset, element, a.count, name, &base);
            // Component c of element i lies at i x stride + c x csize: with three floats in a
            // stride of 32, the y of element 2 is at 2 x 32 + 4 = 68.
            for (std::uint64_t i = 0; i < a.count; ++i)
                for (std::uint64_t c = 0; c < comps; ++c)
                    out[static_cast<std::size_t>(i * comps + c)] =
                        Component(base + i * stride + c * csize, a.componentType, a.normalized);
        } else if (!a.sparse.isSparse) {
            // No data: zeros, as glTF has it.
        }
        // Runs after the plain values are in place, since the sparse elements overwrite them.
        if (a.sparse.isSparse) {
            const std::uint64_t n =
                a.sparse.count < 0 ? 0 : static_cast<std::uint64_t>(a.sparse.count);
            if (n < 1 || n > a.count) Fail(File, name + ": a sparse count out of range");
            const int itype = a.sparse.indices.componentType;
            if (itype != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
                itype != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
                itype != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
                Fail(File, name + ": sparse indices of no unsigned type");
            const std::uint8_t* ib = nullptr;
            const std::uint8_t* vb = nullptr;
            const std::uint64_t isize = static_cast<std::uint64_t>(ComponentSize(itype));
            if (a.sparse.indices.byteOffset < 0 || a.sparse.values.byteOffset < 0)
                Fail(File, name + ": a negative sparse offset");
            // Passed as packed: sparse indices and values lie one after another, and the stride of
            // their view is not applied.
            ViewBytes(a.sparse.indices.bufferView,
                      static_cast<std::uint64_t>(a.sparse.indices.byteOffset), isize, n,
                      name + "'s sparse indices", &ib, true);
            ViewBytes(a.sparse.values.bufferView,
                      static_cast<std::uint64_t>(a.sparse.values.byteOffset), element, n,
                      name + "'s sparse values", &vb, true);
            for (std::uint64_t i = 0; i < n; ++i) {
                // The double holds any 32-bit index exactly, so the round trip loses nothing.
                const auto at = static_cast<std::uint64_t>(Component(ib + i * isize, itype, false));
                if (at >= a.count) Fail(File, name + ": a sparse index past its count");
                for (std::uint64_t c = 0; c < comps; ++c)
                    out[static_cast<std::size_t>(at * comps + c)] =
                        Component(vb + i * element + c * csize, a.componentType, a.normalized);
            }
        }
        // Checking here lets the later arithmetic take its input as finite; results that overflow
        // are caught in Pose.
        for (double v : out)
            if (!std::isfinite(v)) Fail(File, name + " holds a NaN or infinite value");
        return Cache.emplace(index, std::move(out)).first->second;
    }

    // Does not check the index, so it is for accessors that Read has accepted.
    std::size_t Count(int index) const {
        return M.accessors[static_cast<std::size_t>(index)].count;
    }

private:
    void CheckType(int index, std::initializer_list<int> types, TKind kind,
                   const std::string& what) const {
        const tinygltf::Accessor& a = M.accessors[static_cast<std::size_t>(index)];
        if (std::find(types.begin(), types.end(), a.type) == types.end())
            Fail(File, what + " is an accessor of the wrong type");
        const int c = a.componentType;
        // Integers are accepted where floats are wanted, normalised or not, as quantised meshes
        // store positions that way; a matrix must be of floats.
        const bool ok = kind == TKind::Float
                            ? ComponentSize(c) > 0 && (a.type != TINYGLTF_TYPE_MAT4 ||
                                                       c == TINYGLTF_COMPONENT_TYPE_FLOAT)
                        : kind == TKind::Index ? c == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                                     c == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ||
                                                     c == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT
                                               : c == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE ||
                                                     c == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        if (!ok) Fail(File, what + " is an accessor of the wrong component type");
    }

    // The bytes of Count elements of ElementSize at Offset in View, checked; returns the stride.
    std::uint64_t ViewBytes(int view, std::uint64_t offset, std::uint64_t elementSize,
                            std::uint64_t count, const std::string& name, const std::uint8_t** base,
                            bool packed = false) const {
        if (view < 0 || static_cast<std::size_t>(view) >= M.bufferViews.size())
            Fail(File, name + " names no buffer view");
        const tinygltf::BufferView& v = M.bufferViews[static_cast<std::size_t>(view)];
        if (v.buffer < 0 || static_cast<std::size_t>(v.buffer) >= M.buffers.size())
            Fail(File, name + ": its view names no buffer");
        const std::vector<unsigned char>& data = M.buffers[static_cast<std::size_t>(v.buffer)].data;
        // Compared with the bytes really held. The second test subtracts instead of adding, which
        // is valid because the first has shown that the offset fits.
        if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
            Fail(File, name + ": its view lies outside its buffer (a missing buffer?)");
        // A stride of 0 means that the view gives none: the elements then follow each other
        // directly.
        const std::uint64_t stride = packed || v.byteStride == 0 ? elementSize : v.byteStride;
        if (stride < elementSize) Fail(File, name + ": a byteStride shorter than an element");
        // Offset + (Count - 1) x Stride + ElementSize <= the view's length, without overflow.
        const std::uint64_t length = v.byteLength;
        // Example: in a view of 100 bytes with offset 4, elements of 12 and stride 16, (100 - 4 -
        // 12) / 16 = 5, so at most 6 elements fit, the last ending at 4 + 80 + 12 = 96. The stride
        // is at least the element's size, so it is not zero here.
        if (offset > length || elementSize > length - offset ||
            (count - 1) > (length - offset - elementSize) / stride)
            Fail(File, name + " runs past the end of its buffer view");
        *base = data.data() + v.byteOffset + offset;
        return stride;
    }

    // References to the caller's file name and model, which have to outlive this object.
    const std::string& File;
    const tinygltf::Model& M;
    const std::uint64_t Budget;
    std::uint64_t Used = 0;
    std::map<int, std::vector<double>> Cache;
};

// ---- Maths ---------------------------------------------------------------------------------

TMatrix Identity() {
    return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

// Element (row, column) is at column x 4 + row, and the product applies b first, then a; Pose
// relies on this order for parent times child.
TMatrix Multiply(const TMatrix& a, const TMatrix& b) {
    TMatrix r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += a[static_cast<std::size_t>(k * 4 + row)] *
                     b[static_cast<std::size_t>(c * 4 + k)];
            r[static_cast<std::size_t>(c * 4 + row)] = s;
        }
    return r;
}

// The default is the identity. Compose expects R to be of length 1.
struct TTrs {
    std::array<double, 3> T{0, 0, 0};
    std::array<double, 4> R{0, 0, 0, 1}; // x, y, z, w
    std::array<double, 3> S{1, 1, 1};
};

// Builds translation x rotation x scale. A turn of 90 degrees about z has z = w = 0.7071, which
// gives m[0] = 0 and m[1] = 1: the x axis goes to y.
TMatrix Compose(const TTrs& p) {
    const double x = p.R[0], y = p.R[1], z = p.R[2], w = p.R[3];
    TMatrix m = {1 - 2 * (y * y + z * z),
                 2 * (x * y + z * w),
                 2 * (x * z - y * w),
                 0,
                 2 * (x * y - z * w),
                 1 - 2 * (x * x + z * z),
                 2 * (y * z + x * w),
                 0,
                 2 * (x * z + y * w),
                 2 * (y * z - x * w),
                 1 - 2 * (x * x + y * y),
                 0,
                 p.T[0],
                 p.T[1],
                 p.T[2],
                 1};
    // Scaling the columns makes the scale act before the rotation, along the node's own axes.
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            m[static_cast<std::size_t>(c * 4 + r)] *= p.S[static_cast<std::size_t>(c)];
    return m;
}

// A vector of length 0 is left as it is instead of being divided by zero. As a rotation it makes
// Compose give no turn; as a normal it is dealt with by the table lookup.
void Normalise(double* q, int n) {
    double s = 0;
    for (int i = 0; i < n; ++i)
        s += q[i] * q[i];
    s = std::sqrt(s);
    if (s > 0)
        for (int i = 0; i < n; ++i)
            q[i] /= s;
}

// Point and normal through M (normal by the cofactor matrix, the inverse transpose up to scale).
void TransformPoint(const TMatrix& m, const double* p, double* out) {
    // The bottom row is not used and nothing is divided by w, so the matrix has to be affine, as
    // those from Compose are.
    for (int r = 0; r < 3; ++r)
        out[r] = m[static_cast<std::size_t>(r)] * p[0] + m[static_cast<std::size_t>(4 + r)] * p[1] +
                 m[static_cast<std::size_t>(8 + r)] * p[2] + m[static_cast<std::size_t>(12 + r)];
}

// Under a scale of (2, 1, 1) the cofactors on the diagonal are 1, 2, 2, so the normal (1, 1, 0)
// turns towards (1, 2, 0): it stays perpendicular to the stretched surface, which the matrix
// itself would not achieve.
void TransformNormal(const TMatrix& m, const double* n, double* out) {
    const auto e = [&](int r, int c) { return m[static_cast<std::size_t>(c * 4 + r)]; };
    double cof[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Taking the next two rows and columns in a cycle yields the cofactor with its sign,
            // so no separate alternation of signs is needed.
            const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
            cof[r][c] = e(r1, c1) * e(r2, c2) - e(r1, c2) * e(r2, c1);
        }
    for (int r = 0; r < 3; ++r)
        out[r] = cof[r][0] * n[0] + cof[r][1] * n[1] + cof[r][2] * n[2];
    const double det = e(0, 0) * cof[0][0] + e(0, 1) * cof[0][1] + e(0, 2) * cof[0][2];
    // The cofactors equal the inverse transpose times the determinant, so a mirroring matrix would
    // turn the normal round; this turns it back.
    if (det < 0)
        for (int r = 0; r < 3; ++r)
            out[r] = -out[r];
    Normalise(out, 3);
}

// ---- The asset as import samples it ------------------------------------------------------

// A primitive's vertices that its triangles use, renumbered in the order first met.
struct TPrimitive {
    std::size_t Vertices = 0;
    // All three are indexed by the new vertex numbers, not by those of the accessors.
    std::vector<double> Positions, Normals, UVs; // 3, 3, 2 a vertex
    // When false, Pose gives the vertices the normal (0, 0, 1) and the targets' normal deltas are
    // not read.
    bool HasNormals = false;
    std::vector<std::array<std::uint16_t, 4>> Joints;
    std::vector<std::array<double, 4>> Weights; // empty: not skinned
    // Morph targets: each target's position and normal deltas as numbers of Deltas (-1: none).
    std::vector<std::array<int, 2>> Targets;
    // Targets that name the same accessor share one array here.
    std::vector<std::vector<double>> Deltas; // 3 a vertex, one array per distinct accessor
    std::vector<std::uint32_t> Triangles;    // glTF's winding
    // An index into the result's Pictures, -1 for none.
    int Picture = -1;
};

// Decoded once for each glTF mesh and shared by the nodes that show it, so it holds nothing that
// depends on a node or on time.
struct TMesh {
    std::vector<TPrimitive> Primitives;
    // The same for all primitives of the mesh, which MeshData enforces, so one list of weights
    // serves them all.
    std::size_t Targets = 0;
    // Filled up with zeros to one a target, so that it can be indexed without a check.
    std::vector<double> Weights; // default
    std::vector<std::string> TargetNames;
};

// One node of the scene that shows a mesh. Model indexes the result's Models, Skin is -1 for an
// unskinned node.
struct TInstance {
    int Node = 0, Mesh = 0, Skin = -1, Model = 0;
};

struct TChannel {
    int Node = 0;
    enum { Translation, Rotation, Scale, Weights } Path = Translation;
    // 4 for a rotation, the number of morph targets for weights, 3 for the rest.
    int Width = 3; // values a key
    enum { Linear, Step, Cubic } Interpolation = Linear;
    // These two point into the TAccessors cache and are not owned.
    const std::vector<double>* Times = nullptr;
    const std::vector<double>* Values = nullptr;
};

// Duration is the last key time of the longest channel; a channel that ends earlier holds its last
// value until then.
struct TAnim {
    std::string Name;
    double Duration = 0;
    std::vector<TChannel> Channels;
};

// The value of channel C at time T into Out (C.Width numbers).
void Sample(const TChannel& c, double t, double* out) {
    const std::vector<double>& times = *c.Times;
    const std::vector<double>& v = *c.Values;
    const std::size_t n = times.size(), w = static_cast<std::size_t>(c.Width);
    // A cubic key stores three groups: incoming tangent, value, outgoing tangent. For a width of
    // 3, key 2 starts at 2 x 9 = 18 and its value, past the tangent, at 21.
    const std::size_t stride = c.Interpolation == TChannel::Cubic ? 3 * w : w;
    const std::size_t mid = c.Interpolation == TChannel::Cubic ? w : 0;
    const auto value = [&](std::size_t k, std::size_t i) { return v[k * stride + mid + i]; };
    // Before the first key and after the last the nearest key's value holds; this also keeps k + 1
    // below inside the list.
    if (t <= times[0] || n == 1) {
        for (std::size_t i = 0; i < w; ++i)
            out[i] = value(0, i);
    } else if (t >= times[n - 1]) {
        for (std::size_t i = 0; i < w; ++i)
            out[i] = value(n - 1, i);
    } else {
        // The last key at or before t: upper_bound finds the first one later than t. Of several
        // keys at one time the last counts: with times 0, 1, 1, 2 and t = 1, k is 2. The times
        // must not decrease, which ReadAnimations checks.
        const std::size_t k = static_cast<std::size_t>(
                                  std::upper_bound(times.begin(), times.end(), t) - times.begin()) -
                              1;
        const double t0 = times[k], t1 = times[k + 1], dt = t1 - t0;
        const double u = dt > 0 ? (t - t0) / dt : 0;
        if (c.Interpolation == TChannel::Step) {
            for (std::size_t i = 0; i < w; ++i)
                out[i] = value(k, i);
        } else if (c.Interpolation == TChannel::Cubic) {
            const double u2 = u * u, u3 = u2 * u;
            // The Hermite weights of the two values and the two tangents. Tangents are stored per
            // second, so they are multiplied by the length of the interval.
            const double h00 = 2 * u3 - 3 * u2 + 1, h10 = u3 - 2 * u2 + u, h01 = -2 * u3 + 3 * u2,
                         h11 = u3 - u2;
            // The tangent leaving key k is its third group, at 2 x w; the one arriving at key k +
            // 1 is that key's first group.
            for (std::size_t i = 0; i < w; ++i)
                out[i] = h00 * value(k, i) + h10 * dt * v[k * stride + 2 * w + i] +
                         h01 * value(k + 1, i) + h11 * dt * v[(k + 1) * stride + i];
        } else if (c.Path == TChannel::Rotation) {
            double a[4], b[4], dot = 0;
            for (std::size_t i = 0; i < 4; ++i) {
                a[i] = value(k, i);
                b[i] = value(k + 1, i);
                dot += a[i] * b[i];
            }
            // A quaternion and its negative are the same rotation; turning one round makes the
            // blend take the shorter way.
            if (dot < 0) {
                for (double& x : b)
                    x = -x;
                dot = -dot;
            }
            double sa = 1 - u, sb = u;
            // Close to 1 the angle is under about 1.8 degrees and its sine near zero, so the plain
            // linear weights stand in for the division. Otherwise, halfway through a 90 degree
            // turn the quaternions are 45 degrees apart and both weights are sin 22.5 / sin 45 =
            // 0.541.
            if (dot < 0.9995) {
                const double theta = std::acos(std::min(dot, 1.0)), s = std::sin(theta);
                sa = std::sin((1 - u) * theta) / s;
                sb = std::sin(u * theta) / s;
            }
            for (std::size_t i = 0; i < 4; ++i)
                out[i] = sa * a[i] + sb * b[i];
        } else {
            for (std::size_t i = 0; i < w; ++i)
                out[i] = value(k, i) + u * (value(k + 1, i) - value(k, i));
        }
    }
    // Linear weights, cubic curves and quantised keys all leave a length other than 1, which
    // Compose would turn into a distortion.
    if (c.Path == TChannel::Rotation) Normalise(out, 4);
}

// Lower case, after the last '|', without a trailing ".NNN".
std::string MatchName(const std::string& name) {
    // Makes names comparable with the table's: "Armature|Stand.001" gives "stand".
    std::string s = platform::AsciiLower(
        name.substr(name.rfind('|') == std::string::npos ? 0 : name.rfind('|') + 1));
    const std::size_t dot = s.rfind('.');
    // Something must follow the dot and it must be digits alone: "run.fast" and "run." stay whole.
    if (dot != std::string::npos && dot + 1 < s.size() &&
        std::all_of(s.begin() + static_cast<std::ptrdiff_t>(dot) + 1, s.end(),
                    [](char c) { return c >= '0' && c <= '9'; }))
        s.resize(dot);
    return s;
}

// Name + the frame's number from 1 (two digits, three past 99), cut to fit 15 characters.
std::string FrameName(const std::string& name, int number, int count) {
    // Frame 7 of "stand" is "stand07" in an animation of 40 frames and "stand007" in one of 120.
    std::string digits = std::to_string(number);
    const std::size_t width = count > 99 ? 3 : 2;
    while (digits.size() < width)
        digits.insert(digits.begin(), '0');
    std::string stem;
    // Bytes outside printable ASCII become "_" one by one, so a character of two bytes in UTF-8
    // gives two of them.
    for (char c : name)
        stem +=
            static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E ? '_' : c;
    if (stem.empty()) stem = "frame";
    // The name gives way, not the number, so that the frames of a long name stay distinct: with
    // two digits 13 characters are kept. The inner minimum keeps the subtraction from going below
    // zero.
    stem.resize(
        std::min(stem.size(), MD2FrameNameSize - 1 - std::min<std::size_t>(digits.size(), 15)));
    return stem + digits;
}

// The model a mesh node belongs to: "weapon", "w_NAME" or the body "tris".
std::string ModelNameOf(const std::string& nodeName, const std::string& meshName) {
    // The node's name decides first and the mesh's is tried after it: "W_Shotgun.md2" on either
    // gives "w_shotgun".
    for (const std::string& n : {nodeName, meshName}) {
        std::string lower = platform::AsciiLower(n);
        if (lower.size() > 4 && lower.compare(lower.size() - 4, 4, ".md2") == 0)
            lower.resize(lower.size() - 4);
        if (lower == "weapon") return "weapon";
        if (lower.size() > 2 && lower.compare(0, 2, "w_") == 0 &&
            std::all_of(lower.begin(), lower.end(), [](char c) {
                return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
            }))
            return lower;
    }
    // Any other name belongs to the body, so a character made of many separately named meshes
    // still becomes one model.
    return "tris";
}

// Carries one asset from the parsed glTF to the sampled result. It keeps references to the file
// name, the model and the options, so it has to be used while they live, and Run moves the result
// out, so it is called once.
class TImporter {
public:
    TImporter(const std::string& file, const tinygltf::Model& m, std::uint64_t inputBytes,
              const TGltfImportOptions& o)
        : File(file), M(m), A(file, m, inputBytes), O(o) {}

    // The order matters: Instances needs the node order and the scene marks from Nodes, Plan needs
    // the decoded meshes and the animations to count the work, and Sampling needs the frames Plan
    // lists.
    TImportedGltf Run() {
        Nodes();
        Instances();
        ReadAnimations();
        Plan();
        Sampling();
        return std::move(Out);
    }

private:
    // Node tree: parents, cycles, the order from the roots, rest poses.
    void Nodes() {
        const std::size_t n = M.nodes.size();
        Parent.assign(n, -1);
        for (std::size_t i = 0; i < n; ++i)
            for (int c : M.nodes[i].children) {
                if (c < 0 || static_cast<std::size_t>(c) >= n)
                    Fail(File, "node " + Str(i) + " has a child that is no node");
                // A parent already set also catches a node listed twice among the children of one
                // parent.
                if (Parent[static_cast<std::size_t>(c)] >= 0 || static_cast<std::size_t>(c) == i)
                    Fail(File, "node " + Str(static_cast<std::uint64_t>(c)) +
                                   " has two parents or is its own (the node tree is no tree)");
                Parent[static_cast<std::size_t>(c)] = static_cast<int>(i);
            }
        // Depth-first from every node without a parent; a node never reached is on a cycle.
        std::vector<char> seen(n, 0);
        for (std::size_t r = 0; r < n; ++r) {
            if (Parent[r] >= 0) continue;
            std::vector<int> stack = {static_cast<int>(r)};
            while (!stack.empty()) {
                // Each node has at most one parent and the start has none, so the walk meets a
                // node once and ends. A parent is put in Order before its children, which Pose
                // depends on.
                const int at = stack.back();
                stack.pop_back();
                seen[static_cast<std::size_t>(at)] = 1;
                Order.push_back(at);
                for (int c : M.nodes[static_cast<std::size_t>(at)].children)
                    stack.push_back(c);
            }
        }
        for (std::size_t i = 0; i < n; ++i)
            if (!seen[i]) Fail(File, "node " + Str(i) + " is on a cycle of the node tree");
        Rest.resize(n);
        RestMatrix.assign(n, false);
        Matrices.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            const tinygltf::Node& node = M.nodes[i];
            const auto finite = [&](const std::vector<double>& v, std::size_t size,
                                    const char* what) {
                // An empty list means that the property was left out and keeps its default; any
                // other length is refused, so the copies below can take fixed numbers of values.
                if (!v.empty() && v.size() != size)
                    Fail(File,
                         "node " + Str(i) + "'s " + what + " has " + Str(v.size()) + " numbers");
                for (double x : v)
                    if (!std::isfinite(x))
                        Fail(File, "node " + Str(i) + "'s " + what + " is not finite");
            };
            finite(node.matrix, 16, "matrix");
            finite(node.translation, 3, "translation");
            finite(node.rotation, 4, "rotation");
            finite(node.scale, 3, "scale");
            // A matrix is kept as it is and not split into translation, rotation and scale.
            if (node.matrix.size() == 16) {
                RestMatrix[i] = true;
                std::copy(node.matrix.begin(), node.matrix.end(), Matrices[i].begin());
            }
            if (!node.translation.empty())
                std::copy_n(node.translation.begin(), 3, Rest[i].T.begin());
            if (!node.rotation.empty()) {
                // Stored rotations may be rounded, so they are brought back to length 1 before
                // Compose uses them.
                std::copy_n(node.rotation.begin(), 4, Rest[i].R.begin());
                Normalise(Rest[i].R.data(), 4);
            }
            if (!node.scale.empty()) std::copy_n(node.scale.begin(), 3, Rest[i].S.begin());
        }
        // The scene's nodes and everything below them.
        std::vector<int> roots;
        // A default scene that is absent or out of range falls back to the first one, and without
        // any scene the nodes without a parent are taken.
        if (!M.scenes.empty()) {
            const std::size_t s =
                M.defaultScene >= 0 && static_cast<std::size_t>(M.defaultScene) < M.scenes.size()
                    ? static_cast<std::size_t>(M.defaultScene)
                    : 0;
            roots = M.scenes[s].nodes;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                if (Parent[i] < 0) roots.push_back(static_cast<int>(i));
        }
        InScene.assign(n, 0);
        for (int r : roots) {
            if (r < 0 || static_cast<std::size_t>(r) >= n)
                Fail(File, "the scene names a node that is not there");
            // Skips a scene node already marked from another one. A listed node may itself have a
            // parent: the parent then shows nothing, but its transform still counts in Pose.
            if (InScene[static_cast<std::size_t>(r)]) continue;
            std::vector<int> stack = {r};
            while (!stack.empty()) {
                const int at = stack.back();
                stack.pop_back();
                InScene[static_cast<std::size_t>(at)] = 1;
                for (int c : M.nodes[static_cast<std::size_t>(at)].children)
                    stack.push_back(c);
            }
        }
    }

    // The scene's mesh nodes, their meshes decoded, and the models they make.
    void Instances() {
        // Triangles by model, in step with Out.Models until the body is moved to the front, after
        // which it is not used.
        std::vector<std::size_t> triangles;
        for (int node : Order) {
            const tinygltf::Node& nd = M.nodes[static_cast<std::size_t>(node)];
            if (!InScene[static_cast<std::size_t>(node)] || nd.mesh < 0) continue;
            if (static_cast<std::size_t>(nd.mesh) >= M.meshes.size())
                Fail(File, "node " + Str(static_cast<std::uint64_t>(node)) + " names no mesh");
            if (nd.skin >= 0 && static_cast<std::size_t>(nd.skin) >= M.skins.size())
                Fail(File, "node " + Str(static_cast<std::uint64_t>(node)) + " names no skin");
            const tinygltf::Mesh& mesh = M.meshes[static_cast<std::size_t>(nd.mesh)];
            const std::string name = ModelNameOf(nd.name, mesh.name);
            std::size_t model = 0;
            // Nodes whose names lead to the same model are put together in it, in the order of the
            // node tree.
            while (model < Out.Models.size() && Out.Models[model].Name != name)
                ++model;
            if (model == Out.Models.size()) {
                if (Out.Models.size() == MostImportedModels)
                    Fail(File, "more than " + Str(MostImportedModels) + " models (weapon, w_NAME)");
                Out.Models.emplace_back();
                Out.Models.back().Name = name;
                Out.Models.back().Vertices = 0;
                triangles.push_back(0);
            }
            const TMesh& decoded = MeshData(nd.mesh);
            for (const TPrimitive& p : decoded.Primitives) {
                // Counted for each node that shows the mesh, since a mesh shown twice puts its
                // triangles into the model twice.
                triangles[model] += p.Triangles.size() / 3;
                if (triangles[model] > static_cast<std::size_t>(MD2MostTriangles))
                    Fail(File, "the model " + name + " has more than the game's " +
                                   Str(MD2MostTriangles) + " triangles");
                Out.Models[model].Vertices += p.Vertices;
                // The model gets the first picture found among its primitives; those of later
                // primitives do not replace it.
                if (Out.Models[model].Picture < 0) Out.Models[model].Picture = p.Picture;
            }
            // Decodes the skin now, so that Pose can look it up for each frame without a check.
            if (nd.skin >= 0) Skin(nd.skin);
            Inst.push_back({node, nd.mesh, nd.skin, static_cast<int>(model)});
        }
        if (Inst.empty()) Fail(File, "the scene has no mesh with triangles");
        // The body first.
        for (std::size_t i = 0; i < Out.Models.size(); ++i)
            if (Out.Models[i].Name == "tris" && i != 0) {
                std::swap(Out.Models[0], Out.Models[i]);
                // The instances hold model numbers, so they must follow the swap: for w_a, weapon,
                // tris the order becomes tris, weapon, w_a, and the numbers 0 and 2 change places
                // while 1 stays.
                for (TInstance& in : Inst)
                    in.Model = in.Model == 0                     ? static_cast<int>(i)
                               : in.Model == static_cast<int>(i) ? 0
                                                                 : in.Model;
            }
    }

    // Decodes a mesh the first time it is asked for, by a node or by a weights channel; later
    // calls get the same object.
    const TMesh& MeshData(int index) {
        if (const auto it = Meshes.find(index); it != Meshes.end()) return it->second;
        const tinygltf::Mesh& mesh = M.meshes[static_cast<std::size_t>(index)];
        TMesh out;
        const std::string where = "mesh " + Str(static_cast<std::uint64_t>(index));
        for (std::size_t pi = 0; pi < mesh.primitives.size(); ++pi) {
            const tinygltf::Primitive& prim = mesh.primitives[pi];
            const std::string what = where + " primitive " + Str(pi);
            if (prim.mode >= 0 && prim.mode <= 3)
                Fail(File, what + " is of points or lines, not triangles");
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                prim.mode != TINYGLTF_MODE_TRIANGLE_FAN && prim.mode != -1)
                Fail(File, what + " has an unknown mode " + std::to_string(prim.mode));
            // -2 stands for an absent attribute. The tests for -1 or more below therefore mean
            // "present", and a present but invalid accessor number goes on to Read, which refuses
            // it by name.
            const auto attr = [&](const char* name) {
                const auto it = prim.attributes.find(name);
                return it == prim.attributes.end() ? -2 : it->second;
            };
            if (attr("POSITION") == -2) Fail(File, what + " has no POSITION");
            const std::vector<double>& pos =
                A.Read(attr("POSITION"), {TINYGLTF_TYPE_VEC3}, TKind::Float, what + " POSITION");
            const std::size_t count = A.Count(attr("POSITION"));
            // Corner indices into the primitive's vertices.
            std::vector<std::uint32_t> corners;
            if (prim.indices >= 0) {
                const std::vector<double>& idx =
                    A.Read(prim.indices, {TINYGLTF_TYPE_SCALAR}, TKind::Index, what + " indices");
                corners.reserve(idx.size());
                for (double v : idx) {
                    // gather takes these numbers as positions in the attribute arrays, so one past
                    // the vertex count has to stop here.
                    if (v >= static_cast<double>(count))
                        Fail(File, what + ": an index of " + Str(static_cast<std::uint64_t>(v)) +
                                       ", out of its " + Str(count) + " vertices");
                    corners.push_back(static_cast<std::uint32_t>(v));
                }
            } else {
                // Bounds the list before it is filled: three corners a triangle, or two more than
                // the triangles for a strip or fan. The exact count is checked once the triangles
                // are made.
                if (count > (std::size_t{3} * MD2MostTriangles) + 2)
                    Fail(File,
                         what + ": more than the game's " + Str(MD2MostTriangles) + " triangles");
                for (std::size_t i = 0; i < count; ++i)
                    corners.push_back(static_cast<std::uint32_t>(i));
            }
            std::vector<std::uint32_t> tri;
            if (prim.mode == TINYGLTF_MODE_TRIANGLE_STRIP) {
                for (std::size_t i = 2; i < corners.size(); ++i) {
                    std::uint32_t a = corners[i - 2], b = corners[i - 1], c = corners[i];
                    // Every second triangle of a strip runs the other way round; swapping its
                    // first two corners gives all of them one winding. Corners 0 1 2 3 give the
                    // triangles 0 1 2 and 2 1 3.
                    if (i % 2 == 1) std::swap(a, b);
                    // Strips repeat corners to jump from one piece to the next; the flat triangles
                    // this makes are dropped. The winding goes by the position in the strip, so
                    // dropping them does not upset it.
                    if (a != b && b != c && a != c) tri.insert(tri.end(), {a, b, c});
                }
            } else if (prim.mode == TINYGLTF_MODE_TRIANGLE_FAN) {
                // A fan's triangles share its first corner: 0 1 2 3 gives 0 1 2 and 0 2 3.
                for (std::size_t i = 2; i < corners.size(); ++i) {
                    const std::uint32_t a = corners[0], b = corners[i - 1], c = corners[i];
                    if (a != b && b != c && a != c) tri.insert(tri.end(), {a, b, c});
                }
            } else {
                if (corners.size() % 3 != 0)
                    Fail(File, what + ": " + Str(corners.size()) + " indices, not a multiple of 3");
                tri = std::move(corners);
            }
            if (tri.size() / 3 > static_cast<std::size_t>(MD2MostTriangles))
                Fail(File, what + ": " + Str(tri.size() / 3) + " triangles, more than the game's " +
                               Str(MD2MostTriangles));
            // Renumber the used vertices.
            TPrimitive p;
            // Corners 7 2 9 7 9 4 become 0 1 2 0 2 3, and used holds 7 2 9 4. Vertices that no
            // triangle uses disappear here, so they are neither posed nor counted for the MD2.
            std::unordered_map<std::uint32_t, std::uint32_t> renumber;
            std::vector<std::uint32_t> used;
            for (std::uint32_t& v : tri) {
                const auto [it, added] =
                    renumber.emplace(v, static_cast<std::uint32_t>(used.size()));
                if (added) used.push_back(v);
                v = it->second;
            }
            p.Triangles = std::move(tri);
            p.Vertices = used.size();
            // Copies the used vertices' values in their new order. It reads as far as the largest
            // used vertex, so an attribute must have passed sameCount first.
            const auto gather = [&](const std::vector<double>& src, std::size_t width) {
                std::vector<double> kept(used.size() * width);
                for (std::size_t i = 0; i < used.size(); ++i)
                    for (std::size_t k = 0; k < width; ++k)
                        kept[i * width + k] = src[used[i] * width + k];
                return kept;
            };
            const auto sameCount = [&](int accessor, const std::string& name) {
                if (A.Count(accessor) != count)
                    Fail(File, what + " " + name + ": " + Str(A.Count(accessor)) + " values for " +
                                   Str(count) + " vertices");
            };
            p.Positions = gather(pos, 3);
            if (attr("NORMAL") >= -1) {
                const std::vector<double>& n =
                    A.Read(attr("NORMAL"), {TINYGLTF_TYPE_VEC3}, TKind::Float, what + " NORMAL");
                sameCount(attr("NORMAL"), "NORMAL");
                p.Normals = gather(n, 3);
                p.HasNormals = true;
            }
            if (attr("TEXCOORD_0") >= -1) {
                const std::vector<double>& uv = A.Read(attr("TEXCOORD_0"), {TINYGLTF_TYPE_VEC2},
                                                       TKind::Float, what + " TEXCOORD_0");
                sameCount(attr("TEXCOORD_0"), "TEXCOORD_0");
                p.UVs = gather(uv, 2);
            } else {
                // The arrays stay complete, so Sampling can read two coordinates a vertex without
                // asking whether there were any.
                p.UVs.assign(used.size() * 2, 0.0);
                Warn(what + " has no TEXCOORD_0: its texture coordinates are 0");
            }
            // Joints without weights, or the reverse, leave the primitive unskinned. Just this
            // first set of four is read.
            if (attr("JOINTS_0") >= -1 && attr("WEIGHTS_0") >= -1) {
                const std::vector<double>& j = A.Read(attr("JOINTS_0"), {TINYGLTF_TYPE_VEC4},
                                                      TKind::Joint, what + " JOINTS_0");
                const std::vector<double>& w = A.Read(attr("WEIGHTS_0"), {TINYGLTF_TYPE_VEC4},
                                                      TKind::Float, what + " WEIGHTS_0");
                sameCount(attr("JOINTS_0"), "JOINTS_0");
                sameCount(attr("WEIGHTS_0"), "WEIGHTS_0");
                p.Joints.resize(used.size());
                p.Weights.resize(used.size());
                for (std::size_t i = 0; i < used.size(); ++i)
                    for (std::size_t k = 0; k < 4; ++k) {
                        // The Joint kind admits 8 and 16 bit numbers, so the cast loses nothing.
                        // Whether the joint exists depends on the skin and is tested in Pose.
                        p.Joints[i][k] = static_cast<std::uint16_t>(j[used[i] * 4 + k]);
                        p.Weights[i][k] = w[used[i] * 4 + k];
                    }
            }
            // The first primitive sets the number that the others must match.
            if (pi == 0) out.Targets = prim.targets.size();
            if (prim.targets.size() != out.Targets)
                Fail(File, what + " has another number of morph targets than the mesh's first");
            // Maps an accessor to its place in Deltas, so that a target repeated many times is
            // stored once. It belongs to one primitive, as the values are gathered by that
            // primitive's own vertices.
            std::map<int, int> deltaOf;
            const auto delta = [&](const std::map<std::string, int>& t, const char* name) {
                const auto it = t.find(name);
                // A target may leave out positions or normals; AddDeltas skips the half marked -1.
                if (it == t.end()) return -1;
                if (const auto d = deltaOf.find(it->second); d != deltaOf.end()) return d->second;
                const std::vector<double>& v = A.Read(it->second, {TINYGLTF_TYPE_VEC3},
                                                      TKind::Float, what + " morph target " + name);
                sameCount(it->second, std::string("morph target ") + name);
                p.Deltas.push_back(gather(v, 3));
                return deltaOf[it->second] = static_cast<int>(p.Deltas.size()) - 1;
            };
            for (const auto& t : prim.targets)
                p.Targets.push_back({delta(t, "POSITION"), p.HasNormals ? delta(t, "NORMAL") : -1});
            p.Picture = Picture(prim.material);
            out.Primitives.push_back(std::move(p));
        }
        if (!mesh.weights.empty()) {
            if (mesh.weights.size() != out.Targets)
                Fail(File, where + ": its weights are not one a morph target");
            out.Weights = mesh.weights;
        }
        // Without default weights the targets start at 0, so the mesh shows its base shape.
        out.Weights.resize(out.Targets, 0.0);
        for (double w : out.Weights)
            if (!std::isfinite(w)) Fail(File, where + ": a weight is not finite");
        // Names of targets are taken as frame names just from this exporter, whose targets are
        // whole MD2 frames; in other assets a target may be any shape.
        if (M.asset.generator == "velkor-tool" && mesh.extras.Has("targetNames")) {
            const tinygltf::Value& names = mesh.extras.Get("targetNames");
            // A list of another length could not be matched to the targets and is passed over, so
            // the frames get numbered names.
            if (names.IsArray() && names.ArrayLen() == out.Targets)
                for (std::size_t i = 0; i < out.Targets; ++i)
                    out.TargetNames.push_back(
                        names.Get(static_cast<int>(i)).IsString()
                            ? names.Get(static_cast<int>(i)).Get<std::string>()
                            : "");
        }
        return Meshes.emplace(index, std::move(out)).first->second;
    }

    // The picture of material Material's base colour texture, loaded once; -1 for none.
    int Picture(int material) {
        if (material < 0) return -1;
        if (static_cast<std::size_t>(material) >= M.materials.size())
            Fail(File, "a primitive names no material");
        const int texture = M.materials[static_cast<std::size_t>(material)]
                                .pbrMetallicRoughness.baseColorTexture.index;
        if (texture < 0) return -1;
        if (static_cast<std::size_t>(texture) >= M.textures.size())
            Fail(File, "a material names no texture");
        const int source = M.textures[static_cast<std::size_t>(texture)].source;
        if (source < 0 || static_cast<std::size_t>(source) >= M.images.size())
            Fail(File, "texture " + Str(static_cast<std::uint64_t>(texture)) +
                           " names no image (a missing image)");
        // Keyed by the image and not the material or texture, so several materials over one image
        // give one picture.
        if (const auto it = PictureOf.find(source); it != PictureOf.end()) return it->second;
        const tinygltf::Image& image = M.images[static_cast<std::size_t>(source)];
        TGltfPicture pic;
        pic.MimeType = image.mimeType;
        // The name is the uri if there is one, then the image's own name, then its number.
        pic.Name = image.uri.empty()
                       ? (image.name.empty() ? "image " + Str(static_cast<std::uint64_t>(source))
                                             : image.name)
                       : image.uri;
        if (image.bufferView >= 0) {
            const tinygltf::BufferView& v =
                M.bufferViews[static_cast<std::size_t>(image.bufferView)];
            const auto& data = M.buffers[static_cast<std::size_t>(v.buffer)].data;
            // The view was checked against the declared length; this compares it with the bytes
            // tinygltf really holds.
            if (v.byteOffset > data.size() || v.byteLength > data.size() - v.byteOffset)
                Fail(File, "image " + Str(static_cast<std::uint64_t>(source)) +
                               " lies outside its buffer");
            pic.Bytes.assign(data.begin() + static_cast<std::ptrdiff_t>(v.byteOffset),
                             data.begin() +
                                 static_cast<std::ptrdiff_t>(v.byteOffset + v.byteLength));
        } else if (!image.image.empty()) {
            pic.Bytes = image.image;
        } else {
            // No bytes were kept for this image, so it is a file beside the asset. It takes the
            // same route as a buffer: decoded, checked, and read through the guard, so it counts
            // towards the total.
            const std::string decoded = PercentDecoded(image.uri);
            if (const std::string why = UnsafeUri(decoded); !why.empty())
                Fail(File, "image " + Str(static_cast<std::uint64_t>(source)) + ": " + why);
            std::string err;
            if (!GuardedRead(&pic.Bytes, &err, PathInside(*Guard, decoded), Guard))
                Fail(File, "image " + Str(static_cast<std::uint64_t>(source)) +
                               ": no readable file " + decoded + " beside it (a missing image)");
        }
        if (pic.MimeType.empty()) {
            const std::string lower = platform::AsciiLower(pic.Name);
            // The length is tested first because for a name of four characters size() - 5 wraps to
            // npos, which is also what a failed rfind gives.
            pic.MimeType = lower.size() > 4 && (lower.rfind(".jpg") == lower.size() - 4 ||
                                                lower.rfind(".jpeg") == lower.size() - 5)
                               ? "image/jpeg"
                               : "image/png";
        }
        Out.Pictures.push_back(std::move(pic));
        return PictureOf[source] = static_cast<int>(Out.Pictures.size()) - 1;
    }

    void Skin(int index) {
        // Several nodes may share a skin; it is decoded once.
        if (Skins.count(index)) return;
        const tinygltf::Skin& s = M.skins[static_cast<std::size_t>(index)];
        const std::string what = "skin " + Str(static_cast<std::uint64_t>(index));
        if (s.joints.empty()) Fail(File, what + " has no joints");
        // Pose indexes its node matrices with these numbers unchecked.
        for (int j : s.joints)
            if (j < 0 || static_cast<std::size_t>(j) >= M.nodes.size())
                Fail(File, what + " has a joint that is not a node");
        // Without stored matrices the identity is used, which means that the vertices are already
        // in their joints' space.
        std::vector<TMatrix> ibm(s.joints.size(), Identity());
        if (s.inverseBindMatrices >= 0) {
            const std::vector<double>& m = A.Read(s.inverseBindMatrices, {TINYGLTF_TYPE_MAT4},
                                                  TKind::Float, what + " inverseBindMatrices");
            // More matrices than joints are allowed; the extra ones are not read.
            if (A.Count(s.inverseBindMatrices) < s.joints.size())
                Fail(File, what + ": fewer inverse bind matrices than joints");
            for (std::size_t j = 0; j < ibm.size(); ++j)
                std::copy_n(m.begin() + static_cast<std::ptrdiff_t>(16 * j), 16, ibm[j].begin());
        }
        Skins[index] = std::move(ibm);
    }

    void ReadAnimations() {
        for (std::size_t ai = 0; ai < M.animations.size(); ++ai) {
            const tinygltf::Animation& a = M.animations[ai];
            TAnim anim;
            // Unnamed animations are counted from 1 in file order, the named ones included: an
            // unnamed third is "anim3".
            anim.Name = a.name.empty() ? "anim" + Str(ai + 1) : a.name;
            const std::string where = "animation " + Str(ai);
            for (std::size_t ci = 0; ci < a.channels.size(); ++ci) {
                const tinygltf::AnimationChannel& ch = a.channels[ci];
                const std::string what = where + " channel " + Str(ci);
                if (ch.sampler < 0 || static_cast<std::size_t>(ch.sampler) >= a.samplers.size())
                    Fail(File, what + " names no sampler");
                if (ch.target_node < 0) continue; // another extension's target
                if (static_cast<std::size_t>(ch.target_node) >= M.nodes.size())
                    Fail(File, what + " targets no node");
                TChannel c;
                c.Node = ch.target_node;
                int type = TINYGLTF_TYPE_VEC3;
                if (ch.target_path == "translation") {
                    c.Path = TChannel::Translation;
                } else if (ch.target_path == "rotation") {
                    c.Path = TChannel::Rotation;
                    c.Width = 4;
                    type = TINYGLTF_TYPE_VEC4;
                } else if (ch.target_path == "scale") {
                    c.Path = TChannel::Scale;
                } else if (ch.target_path == "weights") {
                    c.Path = TChannel::Weights;
                    const int mesh = M.nodes[static_cast<std::size_t>(c.Node)].mesh;
                    // Weights aimed at a node without a mesh, or at a mesh without targets, have
                    // nothing to move and are left out.
                    if (mesh < 0 || static_cast<std::size_t>(mesh) >= M.meshes.size()) continue;
                    c.Width = static_cast<int>(MeshData(mesh).Targets);
                    if (c.Width == 0) continue;
                    type = TINYGLTF_TYPE_SCALAR;
                } else {
                    continue;
                }
                const tinygltf::AnimationSampler& s =
                    a.samplers[static_cast<std::size_t>(ch.sampler)];
                // Any other text, an empty one included, is taken as linear.
                c.Interpolation = s.interpolation == "STEP"          ? TChannel::Step
                                  : s.interpolation == "CUBICSPLINE" ? TChannel::Cubic
                                                                     : TChannel::Linear;
                // Pointers into the cache: a time list shared by many channels is decoded once and
                // not copied.
                c.Times = &A.Read(s.input, {TINYGLTF_TYPE_SCALAR}, TKind::Float, what + " input");
                c.Values = &A.Read(s.output, {type}, TKind::Float, what + " output");
                // Sample searches the times by halving, which needs them in order. Equal
                // neighbours are allowed.
                for (std::size_t k = 0; k < c.Times->size(); ++k)
                    if ((*c.Times)[k] < 0 || (k > 0 && (*c.Times)[k] < (*c.Times)[k - 1]))
                        Fail(File, what + ": its times are negative or decrease");
                // Counts numbers, not elements: 10 keys of 3 weights need 30, and 90 when cubic,
                // as a key then carries two tangents as well.
                const std::uint64_t expected = static_cast<std::uint64_t>(c.Times->size()) *
                                               static_cast<std::uint64_t>(c.Width) *
                                               (c.Interpolation == TChannel::Cubic ? 3u : 1u);
                if (c.Values->size() != expected)
                    Fail(File, what + ": " + Str(c.Values->size()) + " output values for " +
                                   Str(c.Times->size()) + " keys");
                // Read refuses an empty accessor, so there is a last key to look at.
                anim.Duration = std::max(anim.Duration, c.Times->back());
                anim.Channels.push_back(c);
            }
            // Bounds the duration before AddFrames multiplies it by the frame rate.
            if (anim.Duration > 1e6) Fail(File, where + " lasts longer than a million seconds");
            Anims.push_back(std::move(anim));
        }
    }

    // ---- Posing ----

    // Every model's vertices posed by animation Anim (-1: the rest pose) at time T, appended to
    // the models' Positions and Normals; FrameNames gets a velkor-tool export's target name.
    void Pose(int anim, double t, std::vector<std::vector<TVector3>>& pos,
              std::vector<std::vector<TVector3>>& nrm, std::vector<std::string>* names,
              std::vector<double>* allWeights = nullptr) {
        // Starts from the rest pose, so whatever no channel touches keeps its rest value.
        std::vector<TTrs> local = Rest;
        std::vector<char> animated(M.nodes.size(), 0);
        std::map<int, std::vector<double>> weights;
        if (anim >= 0)
            for (const TChannel& c : Anims[static_cast<std::size_t>(anim)].Channels) {
                // The stack array serves up to 64 values; a weights channel with more targets gets
                // a vector instead.
                double v[64];
                std::vector<double> big;
                double* out = v;
                if (c.Width > 64) {
                    big.resize(static_cast<std::size_t>(c.Width));
                    out = big.data();
                }
                Sample(c, t, out);
                TTrs& p = local[static_cast<std::size_t>(c.Node)];
                animated[static_cast<std::size_t>(c.Node)] = 1;
                if (c.Path == TChannel::Translation) std::copy_n(out, 3, p.T.begin());
                if (c.Path == TChannel::Rotation) std::copy_n(out, 4, p.R.begin());
                if (c.Path == TChannel::Scale) std::copy_n(out, 3, p.S.begin());
                if (c.Path == TChannel::Weights) weights[c.Node].assign(out, out + c.Width);
            }
        std::vector<TMatrix> global(M.nodes.size());
        // Order has parents before children, so the parent's matrix is finished when a child is
        // multiplied by it.
        for (int n : Order) {
            const std::size_t i = static_cast<std::size_t>(n);
            const TMatrix m = RestMatrix[i] && !animated[i] ? Matrices[i] : Compose(local[i]);
            global[i] =
                Parent[i] < 0 ? m : Multiply(global[static_cast<std::size_t>(Parent[i])], m);
        }
        // The lists start afresh with each call: they hold one pose, and the caller gathers the
        // frames. The caller must have sized them to the number of models.
        for (std::size_t m = 0; m < pos.size(); ++m) {
            pos[m].clear();
            nrm[m].clear();
        }
        // One frame name a model is enough: the first of its meshes that has target names is the
        // one asked.
        std::vector<char> named(Out.Models.size(), 0);
        const double inv = 1.0 / O.Scale;
        for (const TInstance& in : Inst) {
            const TMesh& mesh = Meshes.at(in.Mesh);
            const tinygltf::Node& node = M.nodes[static_cast<std::size_t>(in.Node)];
            // The animation's weights come first, then the node's own if there is one a target,
            // then the mesh's defaults. Each of these has one number a target, as AddDeltas needs.
            std::vector<double> w = mesh.Weights;
            if (const auto it = weights.find(in.Node); it != weights.end())
                w = it->second;
            else if (node.weights.size() == mesh.Targets)
                w = node.weights;
            // Gives Closed the weights of all instances one after another, in the same order on
            // both of its calls.
            if (allWeights) allWeights->insert(allWeights->end(), w.begin(), w.end());
            if (names && !mesh.TargetNames.empty() && !named[static_cast<std::size_t>(in.Model)]) {
                named[static_cast<std::size_t>(in.Model)] = 1;
                std::size_t best = 0;
                double rest = 0;
                for (std::size_t k = 1; k < w.size(); ++k)
                    if (w[k] > w[best]) best = k;
                for (std::size_t k = 0; k < w.size(); ++k)
                    if (k != best) rest += std::abs(w[k]);
                // The name is taken when one target carries the pose by itself: weights 0, 1, 0
                // give the name of target 1, while 0.5 and 0.5, between two frames, leave the
                // numbered name in place.
                if (!w.empty() && w[best] > 0.999 && rest < 1e-3 && !mesh.TargetNames[best].empty())
                    (*names)[static_cast<std::size_t>(in.Model)] = mesh.TargetNames[best];
            }
            std::vector<TMatrix> joints;
            if (in.Skin >= 0) {
                const tinygltf::Skin& s = M.skins[static_cast<std::size_t>(in.Skin)];
                const std::vector<TMatrix>& ibm = Skins.at(in.Skin);
                // The inverse bind matrix takes a vertex into the joint's space as it was when
                // bound, and the joint's present matrix takes it out to where the joint is now.
                for (std::size_t j = 0; j < s.joints.size(); ++j)
                    joints.push_back(
                        Multiply(global[static_cast<std::size_t>(s.joints[j])], ibm[j]));
            }
            for (const TPrimitive& p : mesh.Primitives) {
                const bool skinned = !joints.empty() && !p.Weights.empty();
                // The order of instances, primitives and vertices here fixes the numbering of a
                // model's vertices; Sampling walks them the same way for texture coordinates and
                // triangles.
                for (std::size_t v = 0; v < p.Vertices; ++v) {
                    double pp[3] = {p.Positions[3 * v], p.Positions[3 * v + 1],
                                    p.Positions[3 * v + 2]};
                    double nn[3] = {0, 0, 1};
                    if (p.HasNormals) std::copy_n(&p.Normals[3 * v], 3, nn);
                    // Morph targets act on the mesh's own coordinates, so they come before the
                    // joints or the node move it.
                    AddDeltas(p, w, v, pp, nn);
                    TMatrix m;
                    if (skinned) {
                        m = {};
                        double sum = 0;
                        // The weights are divided by their sum, so 0.5 and 0.25 count as 2/3 and
                        // 1/3. Without this a vertex whose weights fall short of 1 would be drawn
                        // towards the origin.
                        for (std::size_t k = 0; k < 4; ++k)
                            sum += p.Weights[v][k];
                        for (std::size_t k = 0; k < 4; ++k) {
                            const double wk = p.Weights[v][k];
                            // Unused slots may hold any joint number, so it is not looked at when
                            // the weight is 0.
                            if (wk == 0) continue;
                            const std::size_t j = p.Joints[v][k];
                            if (j >= joints.size())
                                Fail(File, "a vertex names joint " + Str(j) + " of a skin of " +
                                               Str(joints.size()));
                            for (std::size_t e = 0; e < 16; ++e)
                                m[e] += wk / (sum > 0 ? sum : 1) * joints[j][e];
                        }
                        // A vertex without weights follows its node like an unskinned one. For the
                        // others the node's own transform is not used: the joints alone place
                        // them.
                        if (sum <= 0) m = global[static_cast<std::size_t>(in.Node)];
                    } else {
                        m = global[static_cast<std::size_t>(in.Node)];
                    }
                    double wp[3], wn[3];
                    TransformPoint(m, pp, wp);
                    TransformNormal(m, nn, wn);
                    // glTF's z, x, y become x, y, z, in model units. At a scale of 1/32 the point
                    // (0.25, 1, 0.5) becomes (16, 8, 32 - 24 = 8).
                    const double md2[3] = {wp[2] * inv, wp[0] * inv, wp[1] * inv - FloorHeight};
                    // Written as a negated comparison so that a NaN, for which any comparison is
                    // false, is refused too. The bound also keeps the casts to float within range.
                    for (double c : md2)
                        if (!(std::abs(c) < 1e30))
                            Fail(File, "a posed position is not finite (or past 1e30 units)");
                    pos[static_cast<std::size_t>(in.Model)].push_back({static_cast<float>(md2[0]),
                                                                       static_cast<float>(md2[1]),
                                                                       static_cast<float>(md2[2])});
                    // The normal has passed Normalise, so a component past 1 or a NaN means that
                    // the arithmetic failed, and straight up takes its place.
                    const bool unit = std::abs(wn[0]) <= 1 && std::abs(wn[1]) <= 1 &&
                                      std::abs(wn[2]) <= 1; // false for NaN too
                    // The axes change as for the positions, but a direction takes no scale and no
                    // floor height.
                    nrm[static_cast<std::size_t>(in.Model)].push_back(
                        unit ? TVector3{static_cast<float>(wn[2]), static_cast<float>(wn[0]),
                                        static_cast<float>(wn[1])}
                             : TVector3{0, 0, 1});
                }
            }
        }
    }

    // Position and normal deltas of the targets weighted W added to vertex V.
    static void AddDeltas(const TPrimitive& p, const std::vector<double>& w, std::size_t v,
                          double* pp, double* nn) {
        for (std::size_t k = 0; k < p.Targets.size(); ++k) {
            const double wk = w[k];
            // With one frame a target most weights are 0, so this test saves most of the
            // additions.
            if (wk == 0) continue;
            if (p.Targets[k][0] >= 0) {
                const double* d = &p.Deltas[static_cast<std::size_t>(p.Targets[k][0])][3 * v];
                for (int i = 0; i < 3; ++i)
                    pp[i] += wk * d[i];
            }
            if (p.Targets[k][1] >= 0) {
                const double* d = &p.Deltas[static_cast<std::size_t>(p.Targets[k][1])][3 * v];
                for (int i = 0; i < 3; ++i)
                    nn[i] += wk * d[i];
            }
        }
        // Sums of deltas change the length of the normal. This also brings a stored normal to
        // length 1 when no target applies.
        Normalise(nn, 3);
    }

    // ---- The frames ----

    struct TFrame {
        // -1 poses the asset at rest, for a file without animations.
        int Anim = -1;
        double Time = 0;
        std::string Name;
    };

    // The work the sampling asks for, bounded before it starts: a vertex evaluation for each
    // vertex, morph target and joint weight, 16 for each node and joint matrix, 4 for each
    // channel's key search; and the vertices the frames hold.
    void Work() {
        PerFrame = 16 * M.nodes.size();
        std::uint64_t channels = 0;
        // One pose plays one animation, so the busiest of them gives the cost, not their sum.
        for (const TAnim& a : Anims)
            channels = std::max<std::uint64_t>(channels, a.Channels.size());
        PerFrame += 4 * channels;
        for (const TInstance& in : Inst) {
            if (in.Skin >= 0)
                PerFrame += 16 * M.skins[static_cast<std::size_t>(in.Skin)].joints.size();
            // A skinned primitive of 100 vertices with 40 targets costs 100 x (1 + 40 + 4) = 4500
            // a pose.
            for (const TPrimitive& p : Meshes.at(in.Mesh).Primitives) {
                PerFrame += static_cast<std::uint64_t>(p.Vertices) *
                            (1 + p.Targets.size() + (p.Weights.empty() ? 0 : 4));
                PoseVertices += p.Vertices;
            }
        }
    }

    // Counts Poses more poses (Frames: of them frames kept) against the bounds.
    void Spend(std::uint64_t poses, std::uint64_t frames) {
        // Called before the poses are computed, so a request that is too large is refused before
        // the time is spent. The totals run over the whole import: many small animations add up
        // like one long one.
        Poses += poses;
        KeptFrames += frames;
        // Limits the memory, by the frames that are kept; the next test limits the time and counts
        // trial poses as well.
        if (PoseVertices * KeptFrames > MostFrameVertices)
            Fail(File, "frames of " + Str(PoseVertices) + " vertices, more than import's " +
                           Str(MostFrameVertices) + " vertices in all frames");
        if (PerFrame * Poses > MostPoseWork)
            Fail(File, "poses of " + Str(PerFrame) +
                           " vertex evaluations each, more than import's " + Str(MostPoseWork) +
                           " in all");
    }

    // Tells whether an animation ends in the pose it starts with. AddFrames then leaves the end
    // out, as it would show the first frame twice.
    bool Closed(int anim) {
        const double d = Anims[static_cast<std::size_t>(anim)].Duration;
        // Without any length there is a single pose, which is its own start and end.
        if (d <= 0) return true;
        // Two poses are computed for the comparison and none of them becomes a frame.
        Spend(2, 0);
        std::vector<std::vector<TVector3>> p0(Out.Models.size()), n0(Out.Models.size()),
            p1(Out.Models.size()), n1(Out.Models.size());
        std::vector<double> w0, w1;
        Pose(anim, 0, p0, n0, nullptr, &w0);
        Pose(anim, d, p1, n1, nullptr, &w1);
        // Morph weights too: a morph animation whose last key shows another target of the same
        // shape than its first (the exporter's open animations that end where they start)
        // is open.
        for (std::size_t k = 0; k < w0.size(); ++k)
            if (std::abs(w0[k] - w1[k]) > 1e-5) return false;
        // The box around all models in the first pose, to measure the tolerance by: for a diagonal
        // of 60 units, two positions may differ by 0.0006 along an axis.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (const auto& m : p0)
            for (const TVector3& v : m) {
                const float c[3] = {v.x, v.y, v.z};
                for (int k = 0; k < 3; ++k) {
                    lo[k] = std::min(lo[k], c[k]);
                    hi[k] = std::max(hi[k], c[k]);
                }
            }
        const double size = std::sqrt(double(hi[0] - lo[0]) * (hi[0] - lo[0]) +
                                      double(hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                      double(hi[2] - lo[2]) * (hi[2] - lo[2]));
        const double tolerance = 1e-5 * size;
        for (std::size_t m = 0; m < p0.size(); ++m)
            for (std::size_t v = 0; v < p0[m].size(); ++v)
                if (std::abs(p0[m][v].x - p1[m][v].x) > tolerance ||
                    std::abs(p0[m][v].y - p1[m][v].y) > tolerance ||
                    std::abs(p0[m][v].z - p1[m][v].z) > tolerance)
                    return false;
        return true;
    }

    // Frames N of an animation of duration D at their times (with Player the range's N).
    void AddFrames(int anim, const std::string& name, int fixed) {
        const double d = Anims[static_cast<std::size_t>(anim)].Duration;
        const bool closed = Closed(anim);
        std::vector<double> times;
        if (fixed > 0) {
            // Closed, the last sample stays one step short of the end; open, it falls on it. Four
            // frames over 0.4 s closed and over 0.3 s open are both taken at 0, 0.1, 0.2 and 0.3,
            // which gives the exporter's keys back at its default frame time.
            for (int i = 0; i < fixed; ++i)
                times.push_back(fixed == 1 ? 0 : closed ? i * d / fixed : i * d / (fixed - 1));
        } else {
            const double frames = std::round(d * O.Fps);
            // Tested as a double, before the cast, since a large value would not fit an int. The 1
            // is the closing frame that an open animation gets.
            if (frames + 1 > MD2MostFrames)
                Fail(File, "animation " + name + " asks for " +
                               Str(static_cast<std::uint64_t>(frames)) +
                               " frames, more than the game's " + Str(MD2MostFrames));
            int n = static_cast<int>(frames);
            if (closed) {
                // A closed animation keeps the exact frame rate, and even the shortest gives one
                // frame.
                for (int i = 0; i < std::max(n, 1); ++i)
                    times.push_back(static_cast<double>(i) / O.Fps);
            } else {
                // An open animation shows both ends, so its frames are spread evenly over it and
                // the step may differ a little from the rate: 0.52 s at 10 a second gives 6
                // frames, 0.104 s apart.
                ++n;
                for (int i = 0; i < n; ++i)
                    times.push_back(n == 1 ? 0 : i * d / (n - 1));
            }
        }
        Spend(times.size(), times.size());
        for (std::size_t i = 0; i < times.size(); ++i) {
            Frames.push_back(
                {anim, times[i],
                 FrameName(name, static_cast<int>(i) + 1, static_cast<int>(times.size()))});
            // The game's limit holds for all animations together, hence the test on the common
            // list.
            if (Frames.size() > static_cast<std::size_t>(MD2MostFrames))
                Fail(File, "more than the game's " + Str(MD2MostFrames) + " frames");
        }
    }

    void Plan() {
        // Must come first: Spend multiplies by the figures it sets.
        Work();
        if (O.Player) {
            std::string missing;
            // For each row of the table before AnimHalted, the number of the file's animation that
            // fills it, or -1.
            std::vector<int> found(AnimHalted, -1);
            for (std::size_t a = 0; a < Anims.size(); ++a) {
                const std::string key = MatchName(Anims[a].Name);
                for (std::size_t i = 0; i < AnimHalted; ++i)
                    if (key == Animations[i].Name) {
                        // The file's order decides between animations whose names differ just in
                        // prefix, case or number suffix.
                        if (found[i] < 0)
                            found[i] = static_cast<int>(a);
                        else
                            Warn("animation " + Anims[a].Name + " is " + Animations[i].Name +
                                 " again: the first is taken");
                    }
            }
            for (std::size_t i = 0; i < AnimHalted; ++i)
                if (found[i] < 0)
                    missing += std::string(missing.empty() ? "" : ", ") + Animations[i].Name;
            if (!missing.empty())
                Fail(File, "--player needs the twenty animations; missing: " + missing);
            // Frames are added in the table's order, whatever the file's, and in the table's
            // numbers, so that they land at the frame numbers the table gives.
            for (std::size_t i = 0; i < AnimHalted; ++i)
                AddFrames(found[i], Animations[i].Name, Animations[i].FrameCount());
        } else if (Anims.empty()) {
            Spend(1, 1);
            Frames.push_back({-1, 0, "frame01"});
        } else {
            for (std::size_t a = 0; a < Anims.size(); ++a) {
                const std::string& n = Anims[a].Name;
                // The part before the last "|" is dropped from the frame names; unlike in
                // MatchName, case and a numeric suffix are kept. The 0 leaves the number of frames
                // to the duration.
                AddFrames(static_cast<int>(a),
                          n.substr(n.rfind('|') == std::string::npos ? 0 : n.rfind('|') + 1), 0);
            }
        }
    }

    void Sampling() {
        const std::size_t models = Out.Models.size();
        std::vector<std::vector<TVector3>> pos(models), nrm(models);
        std::vector<std::string> names(models);
        for (const TFrame& f : Frames) {
            // Pose sets a name just when it finds one, so the last frame's have to be cleared.
            std::fill(names.begin(), names.end(), std::string());
            Pose(f.Anim, f.Time, pos, nrm, &names);
            for (std::size_t m = 0; m < models; ++m) {
                TSampledModel& model = Out.Models[m];
                // Frames follow each other, so vertex v of frame f is at f x Vertices + v, as
                // BuildMD2 reads it.
                model.Positions.insert(model.Positions.end(), pos[m].begin(), pos[m].end());
                model.Normals.insert(model.Normals.end(), nrm[m].begin(), nrm[m].end());
                model.FrameNames.push_back(names[m].empty() ? f.Name : names[m]);
            }
        }
        for (std::size_t mi = 0; mi < models; ++mi) {
            TSampledModel& model = Out.Models[mi];
            // Texture coordinates and triangles, in the order Pose lays the vertices out.
            std::uint32_t base = 0;
            // Primitives number their vertices from 0, so base shifts them to where Pose has put
            // them in the model: after 10 vertices the triangle 0 1 2 is stored as 12 11 10.
            for (const TInstance& in : Inst) {
                if (in.Model != static_cast<int>(mi)) continue;
                for (const TPrimitive& p : Meshes.at(in.Mesh).Primitives) {
                    for (std::size_t v = 0; v < p.Vertices; ++v)
                        model.TexCoords.push_back({static_cast<float>(p.UVs[2 * v]),
                                                   static_cast<float>(p.UVs[2 * v + 1])});
                    // The corners are reversed because glTF's front is counter-clockwise and the
                    // MD2's is the other way round.
                    for (std::size_t t = 0; t + 2 < p.Triangles.size(); t += 3)
                        model.Triangles.insert(model.Triangles.end(),
                                               {base + p.Triangles[t + 2],
                                                base + p.Triangles[t + 1], base + p.Triangles[t]});
                    base += static_cast<std::uint32_t>(p.Vertices);
                }
            }
            // A weapon hidden (scaled to nothing) at the end of the list loses those frames.
            if (model.Name != "tris") {
                // Frames are dropped from the end alone, so those that remain keep their numbers
                // and still match the body's; a hidden frame between visible ones stays. At least
                // one frame is kept.
                std::size_t keep = model.FrameNames.size();
                while (keep > 1 && Collapsed(model, keep - 1))
                    --keep;
                // A player's weapon has no death frames, as the game's weapons.
                if (O.Player)
                    keep = std::min<std::size_t>(keep, Animations[AnimCrDeath].FirstFrame);
                // The three lists must shrink together, as positions and normals are found by
                // frame number.
                model.FrameNames.resize(keep);
                model.Positions.resize(keep * model.Vertices);
                model.Normals.resize(keep * model.Vertices);
            }
        }
    }

    // A scale of 0 leaves nothing of a vertex but the node's translation, the same number for all
    // of them, so the comparison can be exact.
    static bool Collapsed(const TSampledModel& m, std::size_t frame) {
        const TVector3* p = m.Positions.data() + frame * m.Vertices;
        for (std::size_t v = 1; v < m.Vertices; ++v)
            if (p[v].x != p[0].x || p[v].y != p[0].y || p[v].z != p[0].z) return false;
        return m.Vertices > 0;
    }

    void Warn(const std::string& w) { Out.Warnings.push_back(w); }

public:
    // Not owned. It has to be set before Run, since Picture uses it for files beside the asset.
    TFileGuard* Guard = nullptr;

private:
    const std::string& File;
    const tinygltf::Model& M;
    TAccessors A;
    const TGltfImportOptions& O;
    TImportedGltf Out;
    std::vector<int> Parent, Order;
    std::vector<char> InScene;
    std::vector<TTrs> Rest;
    std::vector<bool> RestMatrix;
    std::vector<TMatrix> Matrices;
    // Sampling and Pose look meshes up by number, and MeshData returns references into it, which a
    // map keeps valid as it grows.
    std::map<int, TMesh> Meshes;
    std::map<int, std::vector<TMatrix>> Skins;
    std::map<int, int> PictureOf;
    std::vector<TInstance> Inst;
    std::vector<TAnim> Anims;
    std::vector<TFrame> Frames;
    // PerFrame and PoseVertices are set once by Work; Poses and KeptFrames grow with each call of
    // Spend.
    std::uint64_t PerFrame = 0, PoseVertices = 0, Poses = 0, KeptFrames = 0;
};

// The nearest of the format's 162 normals to a direction, exactly, without trying all 162: the
// sphere is mapped onto a square (octahedrally) cut into Cells x Cells cells, and each cell
// lists the normals that can be nearest to a direction inside it: those within the angle of the
// normal nearest to its centre plus twice (with a margin) the cell's angular radius.
class TNearestNormals {
public:
    // The table has 64 x 64 = 4096 lists. A finer grid would shorten the lists but lengthen the
    // building.
    static constexpr int Cells = 64;

    TNearestNormals() {
        for (int cy = 0; cy < Cells; ++cy)
            for (int cx = 0; cx < Cells; ++cx) {
                // Cell numbers become coordinates from -1 to 1: the centre of the first cell is at
                // 0.5 / 64 x 2 - 1 = -0.984.
                const TVector3 centre =
                    Decode((cx + 0.5f) / Cells * 2 - 1, (cy + 0.5f) / Cells * 2 - 1);
                float radius = 0;
                // The cell's size on the sphere is measured at 25 points, its corners and edges
                // among them, because the mapping stretches cells unevenly.
                for (int sy = 0; sy <= 4; ++sy)
                    for (int sx = 0; sx <= 4; ++sx) {
                        const TVector3 q = Decode((cx + sx / 4.0f) / Cells * 2 - 1,
                                                  (cy + sy / 4.0f) / Cells * 2 - 1);
                        radius = std::max(radius, Angle(centre, q));
                    }
                const float best = Angle(centre, MD2Normals[Brute(centre)]);
                std::vector<std::uint8_t>& list =
                    Candidates[static_cast<std::size_t>(cy * Cells + cx)];
                // A direction in the cell is at most one radius from the centre, so its nearest
                // normal is at most two radii farther from the centre than the centre's own. The
                // third radius and the constant cover the sampled radius and rounding.
                for (int i = 0; i < MD2NormalCount; ++i)
                    if (Angle(centre, MD2Normals[static_cast<std::size_t>(i)]) <=
                        best + 3 * radius + 1e-3f)
                        list.push_back(static_cast<std::uint8_t>(i));
            }
    }

    std::uint8_t Find(TVector3 n) const {
        const float len = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A zero vector, such as normals that cancel out, has no direction and gets entry 0; so
        // does a NaN, which fails the comparison.
        if (!(len > 0)) return 0;
        n = {n.x / len, n.y / len, n.z / len};
        // Dividing by the sum of the absolute values puts the direction on an octahedron, whose
        // upper half then fills the diamond inside the square.
        const float l1 = std::abs(n.x) + std::abs(n.y) + std::abs(n.z);
        float u = n.x / l1, v = n.y / l1;
        // The lower half is folded out into the square's four corners. It must be the same fold as
        // in Decode, or the cell would list normals of another direction.
        if (n.z < 0) {
            const float fu = (1 - std::abs(v)) * (u < 0 ? -1.0f : 1.0f);
            const float fv = (1 - std::abs(u)) * (v < 0 ? -1.0f : 1.0f);
            u = fu;
            v = fv;
        }
        // The far edge maps to 64, one past the last cell: the direction (0, 0, -1) gives u = v =
        // 1 and is brought back to cell 63.
        const int cx = std::clamp(static_cast<int>((u + 1) / 2 * Cells), 0, Cells - 1);
        const int cy = std::clamp(static_cast<int>((v + 1) / 2 * Cells), 0, Cells - 1);
        int best = 0;
        float bestDot = -2;
        for (std::uint8_t i : Candidates[static_cast<std::size_t>(cy * Cells + cx)]) {
            const TVector3& t = MD2Normals[i];
            const float dot = t.x * n.x + t.y * n.y + t.z * n.z;
            // Of equal normals the lower number wins, as in Brute, so the result is the same as
            // trying them all.
            if (dot > bestDot || (dot == bestDot && i < best)) {
                bestDot = dot;
                best = i;
            }
        }
        return static_cast<std::uint8_t>(best);
    }

    // The nearest normal by trying every one (the first of equals).
    static std::size_t Brute(const TVector3& n) {
        // Used to build the table, once a cell. The start of -2 lies below any product of two unit
        // vectors.
        std::size_t best = 0;
        float bestDot = -2;
        for (std::size_t i = 0; i < MD2Normals.size(); ++i) {
            const float dot = MD2Normals[i].x * n.x + MD2Normals[i].y * n.y + MD2Normals[i].z * n.z;
            if (dot > bestDot) {
                bestDot = dot;
                best = i;
            }
        }
        return best;
    }

private:
    // The way back from the square to the sphere: outside the diamond z comes out negative, and
    // the fold is undone before the vector is brought to length 1.
    static TVector3 Decode(float u, float v) {
        float z = 1 - std::abs(u) - std::abs(v);
        if (z < 0) {
            const float fu = (1 - std::abs(v)) * (u < 0 ? -1.0f : 1.0f);
            const float fv = (1 - std::abs(u)) * (v < 0 ? -1.0f : 1.0f);
            u = fu;
            v = fv;
        }
        const float len = std::sqrt(u * u + v * v + z * z);
        return {u / len, v / len, z / len};
    }
    static float Angle(const TVector3& a, const TVector3& b) {
        // Rounding can push the product of two unit vectors just past 1, where acos gives a NaN.
        return std::acos(std::clamp(a.x * b.x + a.y * b.y + a.z * b.z, -1.0f, 1.0f));
    }

    // Row by row: the cell (cx, cy) is at cy x Cells + cx, in the constructor and in Find alike.
    // The numbers fit a byte, as there are 162 normals.
    std::vector<std::uint8_t> Candidates[Cells * Cells];
};

const TNearestNormals& NearestNormals() {
    // Built on the first call and shared afterwards; the language makes this initialisation happen
    // once even when threads meet here.
    static const TNearestNormals table;
    return table;
}

} // namespace

// Anything that does not begin with the four letters of a GLB is taken as JSON text. With an empty
// Folder the asset must hold all its data itself.
TImportedGltf ImportGltfBytes(const std::string& FileName, const std::uint8_t* Data,
                              std::size_t Size, const std::string& Folder,
                              const TGltfImportOptions& Options) {
    if (Size > MaxGltfInputBytes)
        Fail(FileName, "larger than " + Str(MaxGltfInputBytes) + " bytes");
    const bool binary = Size >= 4 && std::memcmp(Data, "glTF", 4) == 0;
    TGlbChunks chunks;
    if (binary) {
        chunks = CheckGlb(FileName, Data, Size);
    } else {
        chunks.Json = reinterpret_cast<const char*>(Data);
        chunks.JsonSize = Size;
    }
    // Has to come before the parse, which is what the depth is limited for.
    if (JsonDepth(chunks.Json, chunks.JsonSize) > MostJsonDepth)
        Fail(FileName, "its JSON nests deeper than " + Str(MostJsonDepth));
    // The last argument turns exceptions off: broken text gives a discarded value, tested on the
    // next line.
    const json doc = json::parse(chunks.Json, chunks.Json + chunks.JsonSize, nullptr, false);
    if (doc.is_discarded()) Fail(FileName, "its JSON text does not parse");
    TFileGuard guard;
    guard.Folder = Folder;
    // The asset's own bytes count towards the total that its buffers and pictures share.
    guard.Read = Size;
    // Runs on this separate parse, before tinygltf follows any offset or opens any file the JSON
    // names.
    CheckJson(FileName, doc, chunks.BinSize, guard);

    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(KeepPictureBytes, nullptr);
    // The guard is a local that the callbacks reach through this pointer, so it must live as long
    // as the loader and, through the importer, until Run returns.
    loader.SetFsCallbacks({GuardedFileExists, GuardedExpand, GuardedRead, RefuseWrite, &guard});
    tinygltf::Model model;
    std::string err, warn;
    bool ok = false;
    try {
        ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, Data,
                                                  static_cast<unsigned>(Size), Folder)
                    : loader.LoadASCIIFromString(&model, &err, &warn, chunks.Json,
                                                 static_cast<unsigned>(chunks.JsonSize), Folder);
    } catch (const std::exception& e) {
        // The JSON library's exceptions (a value of another type than the format has).
        Fail(FileName, e.what());
    }
    // A message counts as a failure even when tinygltf reports success. The guard's own reason,
    // when there is one, goes before tinygltf's, as it says why the file was not read.
    if (!ok || !err.empty()) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' '))
            err.pop_back();
        Fail(FileName, !guard.Problem.empty() ? guard.Problem
                       : err.empty()          ? "tinygltf refuses it"
                                              : err);
    }
    // By now guard.Read includes the buffers read beside the asset, so the accessors' budget
    // follows the whole input and not just the JSON.
    TImporter importer(FileName, model, guard.Read, Options);
    importer.Guard = &guard;
    return importer.Run();
}

TImportedGltf ImportGltf(const std::string& FileName, const TGltfImportOptions& Options) {
    // The file named by the caller may be a link, unlike those an asset names. O_NONBLOCK keeps a
    // pipe from holding up the open; the test for a regular file then refuses it.
    const int fd = ::open(FileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw platform::Exception("Unable to open " + FileName);
    struct stat st {};
    std::vector<std::uint8_t> bytes;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok && static_cast<std::uint64_t>(st.st_size) > MaxGltfInputBytes) {
        ::close(fd);
        // The descriptor is closed before this, since Fail does not return.
        Fail(FileName, "larger than " + Str(MaxGltfInputBytes) + " bytes");
    }
    if (ok) {
        bytes.resize(static_cast<std::size_t>(st.st_size));
        std::size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t got =
                ::pread(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            // The end of the file before the size fstat gave counts as an error, so a file cut
            // short meanwhile is not imported half read.
            ok = got > 0;
            if (ok) done += static_cast<std::size_t>(got);
        }
    }
    ::close(fd);
    if (!ok) throw platform::Exception("Unable to read " + FileName);
    // Names beside the asset are looked up from its own folder: "models/a.glb" gives "models", and
    // a bare "a.glb" gives ".", as an empty folder would forbid them all.
    const std::size_t slash = FileName.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : FileName.substr(0, slash);
    return ImportGltfBytes(FileName, bytes.data(), bytes.size(), folder, Options);
}

// Throws when the model does not fit the format's limits. Positions lie frame after frame, nv to a
// frame.
TMD2Description BuildMD2(const std::string& FileName, const TSampledModel& Model, int SkinWidth,
                         int SkinHeight, const std::string& SkinName) {
    const std::size_t frames = Model.FrameNames.size(), nv = Model.Vertices;
    const auto limit = [&](std::size_t count, int most, const char* what) {
        if (count > static_cast<std::size_t>(most))
            throw platform::Exception(FileName + ": " + Str(count) + " " + what +
                                      ", more than the game's " +
                                      Str(static_cast<std::uint64_t>(most)));
    };
    limit(frames, MD2MostFrames, "frames");
    limit(Model.Triangles.size() / 3, MD2MostTriangles, "triangles");
    if (frames == 0 || nv == 0) throw platform::Exception(FileName + ": no frames or no vertices");
    // Vertices merged where every frame's position agrees.
    std::vector<std::uint32_t> md2Vertex(nv);
    std::vector<std::uint32_t> firstOf; // a glTF vertex of each MD2 vertex
    {
        // A vertex on a texture seam comes as two glTF vertices that move together; an MD2 keeps
        // texture coordinates apart from vertices, so the two become one vertex with two
        // coordinates. The hash over all frames finds the candidates without comparing every pair.
        std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> byHash;
        for (std::size_t v = 0; v < nv; ++v) {
            std::uint64_t h = 1469598103934665603ull;
            for (std::size_t f = 0; f < frames; ++f) {
                const TVector3& p = Model.Positions[f * nv + v];
                std::uint32_t bits[3];
                // Copies the first 12 bytes, so it relies on the position being three floats in a
                // row.
                std::memcpy(bits, &p, sizeof bits);
                for (std::uint32_t b : bits)
                    h = (h ^ b) * 1099511628211ull;
            }
            std::vector<std::uint32_t>& same = byHash[h];
            std::uint32_t found = UINT32_MAX;
            // Equal hashes do not prove equal vertices, so all frames are compared before two are
            // merged; vertices that meet in some frames alone stay apart.
            for (std::uint32_t m : same) {
                const std::uint32_t o = firstOf[m];
                bool equal = true;
                for (std::size_t f = 0; f < frames && equal; ++f) {
                    const TVector3& a = Model.Positions[f * nv + v];
                    const TVector3& b = Model.Positions[f * nv + o];
                    equal = a.x == b.x && a.y == b.y && a.z == b.z;
                }
                if (equal) {
                    found = m;
                    break;
                }
            }
            if (found == UINT32_MAX) {
                found = static_cast<std::uint32_t>(firstOf.size());
                firstOf.push_back(static_cast<std::uint32_t>(v));
                same.push_back(found);
            }
            md2Vertex[v] = found;
        }
    }
    // Tested after the merging, since a model with more glTF vertices than the limit may still
    // fit.
    limit(firstOf.size(), MD2MostVertices, "vertices");
    TMD2Description d;
    d.SkinWidth = SkinWidth;
    d.SkinHeight = SkinHeight;
    d.Skins = {SkinName};
    std::map<std::pair<int, int>, std::int16_t> texOf;
    std::vector<std::int16_t> texOfVertex(nv);
    for (std::size_t v = 0; v < nv; ++v) {
        const auto pixel = [](float u, int side) {
            // A coordinate of 0.5 on a skin of 256 becomes pixel 128. One past the edge is not
            // wrapped round: 1.25 gives 320. The clamp keeps the cast to 16 bits in range.
            const double p = std::round(static_cast<double>(u) * side);
            return static_cast<int>(std::clamp(p, -32768.0, 32767.0));
        };
        const std::pair<int, int> st = {pixel(Model.TexCoords[v].s, SkinWidth),
                                        pixel(Model.TexCoords[v].t, SkinHeight)};
        // The number is that of the entry about to be added; if the pixel is known, emplace
        // changes nothing and the old number is used. Coordinates that round to the same pixel
        // thus become one.
        const auto [it, added] = texOf.emplace(st, static_cast<std::int16_t>(d.TexCoords.size()));
        if (added) {
            // The numbers are signed 16 bit, so the table is full at 32767. The call has fixed
            // arguments that break the limit and serves to raise the message.
            if (d.TexCoords.size() >= 32767) limit(32768, 32767, "texture coordinates");
            d.TexCoords.push_back(
                {static_cast<std::int16_t>(st.first), static_cast<std::int16_t>(st.second)});
        }
        texOfVertex[v] = it->second;
    }
    for (std::size_t t = 0; t + 2 < Model.Triangles.size(); t += 3) {
        TMD2Triangle tri{};
        for (int k = 0; k < 3; ++k) {
            const std::uint32_t v = Model.Triangles[t + static_cast<std::size_t>(k)];
            // The limit on vertices above keeps this number within 16 bits. The corners keep the
            // order that Sampling gave them.
            tri.Vertex[k] = static_cast<std::int16_t>(md2Vertex[v]);
            tri.TexCoord[k] = texOfVertex[v];
        }
        d.Triangles.push_back(tri);
    }
    // Normals: the merged vertices' sum, to the nearest of the table.
    const TNearestNormals& nearest = NearestNormals();
    const auto normalIndex = [&](const TVector3& n) { return nearest.Find(n); };
    // One sum for each MD2 vertex, allocated once and cleared for each frame.
    std::vector<TVector3> sums(firstOf.size());
    for (std::size_t f = 0; f < frames; ++f) {
        const TVector3* p = Model.Positions.data() + f * nv;
        const TVector3* n = Model.Normals.data() + f * nv;
        // Starts from the first vertex, which is there because a model without vertices has been
        // refused.
        float lo[3] = {p[0].x, p[0].y, p[0].z}, hi[3] = {p[0].x, p[0].y, p[0].z};
        for (std::size_t v = 0; v < nv; ++v) {
            const float c[3] = {p[v].x, p[v].y, p[v].z};
            for (int k = 0; k < 3; ++k) {
                lo[k] = std::min(lo[k], c[k]);
                hi[k] = std::max(hi[k], c[k]);
            }
        }
        TMD2FrameDescription fr;
        fr.Name = Model.FrameNames[f];
        for (int k = 0; k < 3; ++k) {
            const float extent = hi[k] - lo[k];
            // Two finite ends can still lie farther apart than a float can express, and the
            // infinite extent would spoil the scale.
            if (!std::isfinite(extent))
                throw platform::Exception(FileName + ": frame " + Str(f + 1) +
                                          " spans more than a float holds");
            const float scale = extent / 255.0f;
            // A frame that is flat along an axis has an extent of 0; a scale of 1 avoids dividing
            // by it below and gives all its vertices the byte 0.
            fr.Scale[static_cast<std::size_t>(k)] = scale > 0 ? scale : 1.0f;
            fr.Translate[static_cast<std::size_t>(k)] = lo[k];
        }
        std::fill(sums.begin(), sums.end(), TVector3{});
        for (std::size_t v = 0; v < nv; ++v) {
            TVector3& s = sums[md2Vertex[v]];
            // The sum is not divided: Find brings it to length 1, so it acts as the average of the
            // normals that met in this vertex.
            s = {s.x + n[v].x, s.y + n[v].y, s.z + n[v].z};
        }
        fr.Vertices.resize(firstOf.size());
        for (std::size_t m = 0; m < firstOf.size(); ++m) {
            // Any of the merged vertices would do, as they agree in every frame.
            const TVector3& q = p[firstOf[m]];
            const float c[3] = {q.x, q.y, q.z};
            for (int k = 0; k < 3; ++k) {
                // Example: x from -10 to 41 gives a scale of 51 / 255 = 0.2, so x = 0 is stored as
                // 10 / 0.2 = 50 and read back as 50 x 0.2 - 10 = 0. The error is at most about
                // half a step.
                const double b = std::round((static_cast<double>(c[k]) - lo[k]) /
                                            fr.Scale[static_cast<std::size_t>(k)]);
                // Rounding of the scale can bring the largest value just past 255, where the cast
                // to a byte would go wrong.
                fr.Vertices[m][static_cast<std::size_t>(k)] =
                    static_cast<std::uint8_t>(b > 0 ? std::min(b, 255.0) : 0.0);
            }
            // The fourth byte of a vertex is the number of its normal in the format's table.
            fr.Vertices[m][3] = normalIndex(sums[m]);
        }
        d.Frames.push_back(std::move(fr));
    }
    return d;
}
