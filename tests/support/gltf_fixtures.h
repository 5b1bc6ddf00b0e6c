// Small glTF assets for the import tests and the fuzzer's seeds: one triangle, skinned to two
// joints, with a morph target, a texture in a data URI and two animations (a rotation of the
// second joint, "wave"; the target's weight, "grow"), everything in one buffer held as a data
// URI. Tests change the JSON (or the buffer's bytes) to make the bad files they need.
#pragma once

#include "platform/png_writer.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace testing_support {

// Packs three bytes into 24 bits and writes them as four 6-bit digits, with '=' where the last
// group runs short. The single byte 0x4D gives 0x4D0000, digits 19 and 16, so "TQ=="; empty input
// gives an empty string.
inline std::string Base64(const std::vector<std::uint8_t>& b) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < b.size(); i += 3) {
        const std::uint32_t n = std::uint32_t{b[i]} << 16 |
                                (i + 1 < b.size() ? std::uint32_t{b[i + 1]} << 8 : 0) |
                                (i + 2 < b.size() ? b[i + 2] : 0);
        out += digits[n >> 18 & 63];
        out += digits[n >> 12 & 63];
        out += i + 1 < b.size() ? digits[n >> 6 & 63] : '=';
        out += i + 2 < b.size() ? digits[n & 63] : '=';
    }
    return out;
}

// The buffer's layout (byte offsets).
namespace SmallGltfAt {
// Each offset is the previous one plus that block's size: three positions of 12 bytes end at 36,
// three UVs of 8 at 60. The indices end at 66, and two zero bytes bring the joints to 68, a
// multiple of 4. A change of one size moves the offsets after it and the lengths in SmallGltf.
constexpr std::size_t Positions = 0, UVs = 36, Indices = 60, Joints = 68, Weights = 80,
                      InverseBinds = 128, Times = 256, Rotations = 264, Target = 296,
                      TargetWeights = 332, End = 340;
}

inline std::vector<std::uint8_t> SmallGltfBuffer() {
    std::vector<std::uint8_t> b(SmallGltfAt::End, 0);
    // Copies the floats as the host stores them, which matches glTF on a little-endian machine.
    const auto put = [&](std::size_t at, std::initializer_list<float> v) {
        for (float f : v) {
            std::memcpy(b.data() + at, &f, 4);
            at += 4;
        }
    };
    put(SmallGltfAt::Positions, {0, 0, 0, 0.5f, 0, 0, 0, 1, 0.25f});
    put(SmallGltfAt::UVs, {0, 0, 1, 0, 0, 1});
    const std::uint16_t idx[3] = {0, 1, 2};
    std::memcpy(b.data() + SmallGltfAt::Indices, idx, 6);
    // Four joint numbers per vertex, counted within the skin's joint list and not as nodes: 0 is
    // "root" (node 1), 1 is "tip" (node 2).
    const std::uint8_t joints[12] = {0, 1, 0, 0, 0, 1, 0, 0, 1, 0, 0, 0};
    std::memcpy(b.data() + SmallGltfAt::Joints, joints, 12);
    // Vertex 0 follows joint 0, vertex 1 both joints by half, and vertex 2 joint 1 alone.
    put(SmallGltfAt::Weights, {1, 0, 0, 0, 0.5f, 0.5f, 0, 0, 1, 0, 0, 0});
    // Joint 0 at the origin, joint 1 at y = 1: inverse binds are the identity and y - 1.
    put(SmallGltfAt::InverseBinds, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0,  0, 1,
                                    1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, -1, 0, 1});
    put(SmallGltfAt::Times, {0, 1});
    // Quaternions as x, y, z, w: no turn at time 0, 90 degrees about z at time 1. There joint 1
    // takes vertex 1 from (0.5, 0, 0) to (1, 1.5, 0), and the half weights put it at (0.75, 0.75,
    // 0).
    put(SmallGltfAt::Rotations, {0, 0, 0, 1, 0, 0, 0.7071068f, 0.7071068f});
    // Offsets added to the positions: every vertex moves 0.25 in z at full weight, so "grow" has
    // moved them 0.125 at time 0.5.
    put(SmallGltfAt::Target, {0, 0, 0.25f, 0, 0, 0.25f, 0, 0, 0.25f});
    put(SmallGltfAt::TargetWeights, {0, 1});
    return b;
}

// A 2 x 2 PNG (red, green, blue, white), for the texture.
inline std::vector<std::uint8_t> SmallPng() {
    const std::uint8_t rgb[12] = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
    return platform::EncodePNG("small.png", 2, 2, rgb, 6, 3);
}

// The views keep the offsets and lengths of SmallGltfAt whatever buffer is passed, while
// byteLength follows the buffer. One shorter than 340 bytes therefore gives a document whose last
// views run past its end.
inline nlohmann::json SmallGltf(const std::vector<std::uint8_t>& buffer = SmallGltfBuffer()) {
    using nlohmann::json;
    namespace at = SmallGltfAt;
    const auto view = [](std::size_t offset, std::size_t length) {
        return json{{"buffer", 0}, {"byteOffset", offset}, {"byteLength", length}};
    };
    // Accessor n reads view n throughout, so the two lists below must stay in the same order;
    // meshes, skins and samplers refer to accessors by these positions.
    const auto accessor = [](int v, int component, std::size_t count, const char* type) {
        return json{
            {"bufferView", v}, {"componentType", component}, {"count", count}, {"type", type}};
    };
    // In these braces a list whose items are all pairs starting with a string becomes an object,
    // and other lists become arrays. That is why one-element arrays such as the meshes carry an
    // extra pair of braces.
    json doc = {
        {"asset", {{"version", "2.0"}, {"generator", "velkor tests"}}},
        {"scene", 0},
        {"scenes", {{{"nodes", {0, 1}}}}},
        {"nodes",
         {{{"name", "body"}, {"mesh", 0}, {"skin", 0}},
          {{"name", "root"}, {"children", {2}}},
          {{"name", "tip"}, {"translation", {0, 1, 0}}}}},
        {"meshes",
         {{{"name", "body"},
           {"primitives",
            {{{"attributes",
               {{"POSITION", 0}, {"TEXCOORD_0", 1}, {"JOINTS_0", 3}, {"WEIGHTS_0", 4}}},
              {"indices", 2},
              {"material", 0},
              {"targets", {{{"POSITION", 8}}}}}}}}}},
        {"skins", {{{"joints", {1, 2}}, {"inverseBindMatrices", 5}}}},
        {"materials", {{{"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}}},
        {"textures", {{{"source", 0}}}},
        {"images", {{{"uri", "data:image/png;base64," + Base64(SmallPng())}}}},
        {"animations",
         {{{"name", "wave"},
           {"samplers", {{{"input", 6}, {"output", 7}, {"interpolation", "LINEAR"}}}},
           {"channels", {{{"sampler", 0}, {"target", {{"node", 2}, {"path", "rotation"}}}}}}},
          {{"name", "grow"},
           {"samplers", {{{"input", 6}, {"output", 9}, {"interpolation", "LINEAR"}}}},
           {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", "weights"}}}}}}}}},
        {"buffers",
         {{{"byteLength", buffer.size()},
           {"uri", "data:application/octet-stream;base64," + Base64(buffer)}}}},
        {"bufferViews",
         {view(at::Positions, 36), view(at::UVs, 24), view(at::Indices, 6), view(at::Joints, 12),
          view(at::Weights, 48), view(at::InverseBinds, 128), view(at::Times, 8),
          view(at::Rotations, 32), view(at::Target, 36), view(at::TargetWeights, 8)}},
        {"accessors",
         {accessor(0, 5126, 3, "VEC3"), accessor(1, 5126, 3, "VEC2"),
          accessor(2, 5123, 3, "SCALAR"), accessor(3, 5121, 3, "VEC4"),
          accessor(4, 5126, 3, "VEC4"), accessor(5, 5126, 2, "MAT4"),
          accessor(6, 5126, 2, "SCALAR"), accessor(7, 5126, 2, "VEC4"),
          accessor(8, 5126, 3, "VEC3"), accessor(9, 5126, 2, "SCALAR")}},
    };
    // The bounds are those of the three positions in SmallGltfBuffer; change them together.
    doc["accessors"][0]["min"] = {0, 0, 0};
    doc["accessors"][0]["max"] = {0.5, 1, 0.25};
    return doc;
}

// Doc as a GLB whose binary chunk is Bin (Doc's buffer 0 then has no uri).
inline std::vector<std::uint8_t> Glb(nlohmann::json doc, const std::vector<std::uint8_t>& bin) {
    doc["buffers"][0].erase("uri");
    // The length without padding: 341 bytes are declared as 341 although the chunk below then
    // holds 344.
    doc["buffers"][0]["byteLength"] = bin.size();
    std::string text = doc.dump();
    // Chunks are padded to 4 bytes, the JSON with spaces so that it still parses, the binary one
    // with zeros.
    while (text.size() % 4 != 0)
        text += ' ';
    std::vector<std::uint8_t> padded = bin;
    while (padded.size() % 4 != 0)
        padded.push_back(0);
    std::vector<std::uint8_t> out;
    out.reserve(28 + text.size() + padded.size());
    const auto u32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    for (char c : std::string("glTF"))
        out.push_back(static_cast<std::uint8_t>(c));
    u32(2);
    // The total counts the 12-byte header and an 8-byte head for each chunk, 28 bytes beside the
    // padded contents.
    u32(static_cast<std::uint32_t>(12 + 8 + text.size() + 8 + padded.size()));
    u32(static_cast<std::uint32_t>(text.size()));
    // Written low byte first, this tag reads "JSON" in the file; the one for the second chunk
    // reads "BIN" and a zero byte.
    u32(0x4E4F534A);
    for (char c : text)
        out.push_back(static_cast<std::uint8_t>(c));
    u32(static_cast<std::uint32_t>(padded.size()));
    u32(0x004E4942);
    for (std::uint8_t c : padded)
        out.push_back(c);
    return out;
}

} // namespace testing_support
