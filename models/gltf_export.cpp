#include "models/gltf_export.h"

#include "models/frame_runs.h"
#include "models/md2_normals.h"
#include "models/player_animations.h"
#include "platform/exceptions.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

// tinygltf writes here only: no image decoding or encoding (the skins come as PNG bytes), no
// files (the caller stages them).
#define TINYGLTF_IMPLEMENTATION
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE
#define TINYGLTF_NO_INCLUDE_STB_IMAGE_WRITE
#include <tiny_gltf.h>

namespace {

constexpr int ComponentFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;
constexpr float FloorHeight = 24; // model units below a player's origin

// Model axes to glTF's: x forward, y left, z up become z, x, y.
TVector3 ToGltf(const TVector3& v, float scale) {
    return {v.y * scale, v.z * scale, v.x * scale};
}

// Frame names as JSON strings: bytes outside printable ASCII become '_'.
std::string PrintableName(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '_';
    return out;
}

// An output stream's buffer that appends to a byte vector: the .glb is written once, into the
// vector that is returned, rather than grown in a string stream and copied out.
class TByteSink : public std::streambuf {
public:
    explicit TByteSink(std::vector<std::uint8_t>& out) : Out(out) {}

protected:
    int_type overflow(int_type c) override {
        if (!traits_type::eq_int_type(c, traits_type::eof()))
            Out.push_back(static_cast<std::uint8_t>(traits_type::to_char_type(c)));
        return traits_type::not_eof(c);
    }
    std::streamsize xsputn(const char* s, std::streamsize n) override {
        Out.insert(Out.end(), reinterpret_cast<const std::uint8_t*>(s),
                   reinterpret_cast<const std::uint8_t*>(s) + n);
        return n;
    }

private:
    std::vector<std::uint8_t>& Out;
};

// Builds the tinygltf model: geometry, animations and (for binary files) the skins all in
// buffer 0.
class TBuilder {
public:
    TBuilder(const TGltfOptions& options, bool binary) : Options(options), Binary(binary) {
        M.asset.version = "2.0";
        M.asset.generator = "velkor-tool";
        M.buffers.emplace_back();
        M.extensionsUsed.push_back("KHR_materials_unlit");
        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        M.samplers.push_back(sampler);
        M.scenes.emplace_back();
        M.defaultScene = 0;
    }

    // Adds Part's node and mesh; returns the node's number.
    int AddPart(const TGltfPart& part, const std::string& pngName) {
        const TModelInstance& model = *part.Model;
        tinygltf::Mesh mesh;
        mesh.name = part.Name;
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = AddMaterial(part, pngName);

        const std::size_t corners = model.Corners.size();
        const auto framePositions = [&](int f) {
            std::vector<TVector3> out(corners);
            const TVector3* frame = model.Frame(f);
            for (std::size_t i = 0; i < corners; ++i)
                out[i] = ToGltf(frame[model.Corners[i].Vertex], Options.Scale);
            return out;
        };
        const auto frameNormals = [&](int f) {
            std::vector<TVector3> out(corners);
            const std::uint8_t* normals = model.FrameNormals(f);
            for (std::size_t i = 0; i < corners; ++i)
                out[i] = ToGltf(MD2Normals[normals[model.Corners[i].Vertex]], 1.0f);
            return out;
        };
        const std::vector<TVector3> basePositions = framePositions(0);
        const std::vector<TVector3> baseNormals = frameNormals(0);
        prim.attributes["POSITION"] = AddVec3(basePositions, true);
        prim.attributes["NORMAL"] = AddVec3(baseNormals, false);

        std::vector<float> uv;
        uv.reserve(corners * 2);
        for (const TModelCorner& c : model.Corners) {
            const TSkinCoord& t = model.StoredTexCoord(c.TexCoord);
            uv.push_back(static_cast<float>(t.s) * model.InvSkinWidth);
            uv.push_back(static_cast<float>(t.t) * model.InvSkinHeight);
        }
        prim.attributes["TEXCOORD_0"] =
            AddAccessor(uv.data(), uv.size() * sizeof(float), corners, TINYGLTF_TYPE_VEC2,
                        ComponentFloat, TINYGLTF_TARGET_ARRAY_BUFFER, {}, {});
        prim.indices = AddIndices(model.TexturedIndices, corners);

        tinygltf::Value::Array names;
        for (int f = 0; f < model.FrameCount(); ++f) {
            std::vector<TVector3> p = framePositions(f), n = frameNormals(f);
            for (std::size_t i = 0; i < corners; ++i) {
                p[i] = {p[i].x - basePositions[i].x, p[i].y - basePositions[i].y,
                        p[i].z - basePositions[i].z};
                n[i] = {n[i].x - baseNormals[i].x, n[i].y - baseNormals[i].y,
                        n[i].z - baseNormals[i].z};
            }
            std::map<std::string, int> target;
            target["POSITION"] = AddVec3(p, true);
            target["NORMAL"] = AddVec3(n, false);
            prim.targets.push_back(std::move(target));
            names.emplace_back(PrintableName(model.FrameNames[static_cast<std::size_t>(f)]));
        }
        tinygltf::Value::Object extras;
        extras["targetNames"] = tinygltf::Value(std::move(names));
        mesh.extras = tinygltf::Value(std::move(extras));
        mesh.primitives.push_back(std::move(prim));
        M.meshes.push_back(std::move(mesh));

        tinygltf::Node node;
        node.name = part.Name;
        node.mesh = static_cast<int>(M.meshes.size()) - 1;
        node.translation = {0.0, static_cast<double>(FloorHeight * Options.Scale), 0.0};
        M.nodes.push_back(std::move(node));
        const int number = static_cast<int>(M.nodes.size()) - 1;
        M.scenes[0].nodes.push_back(number);
        return number;
    }

    // The animations of the body (node 0, frames Body) and the weapon (node WeaponNode, or -1,
    // of WeaponFrames frames).
    void AddAnimations(const TMD2Contents& body, int weaponNode, int weaponFrames) {
        const std::vector<TGltfAnimation> list = GltfAnimations(body, Options.Player);
        bool hides = false;
        for (const TGltfAnimation& a : list)
            hides = hides || a.Last >= weaponFrames;
        const float step = static_cast<float>(Options.FrameMilliseconds) / 1000.0f;
        for (const TGltfAnimation& a : list) {
            tinygltf::Animation anim;
            anim.name = a.Name;
            std::vector<int> frames;
            for (int f = a.First; f <= a.Last; ++f)
                frames.push_back(f);
            if (a.Loops && a.Last > a.First) frames.push_back(a.First);
            std::vector<float> times;
            for (std::size_t i = 0; i < frames.size(); ++i)
                times.push_back(static_cast<float>(i) * step);
            const int input = AddAccessor(times.data(), times.size() * sizeof(float), times.size(),
                                          TINYGLTF_TYPE_SCALAR, ComponentFloat, 0, {times.front()},
                                          {times.back()});
            AddWeights(anim, input, 0, frames, body.FrameCount());
            if (weaponNode >= 0) {
                const bool shown = a.Last < weaponFrames;
                if (shown) AddWeights(anim, input, weaponNode, frames, weaponFrames);
                if (hides) {
                    const float scale[3] = {shown ? 1.0f : 0.0f, shown ? 1.0f : 0.0f,
                                            shown ? 1.0f : 0.0f};
                    const float start = 0;
                    const int at = AddAccessor(&start, sizeof start, 1, TINYGLTF_TYPE_SCALAR,
                                               ComponentFloat, 0, {0.0}, {0.0});
                    const int value = AddAccessor(scale, sizeof scale, 1, TINYGLTF_TYPE_VEC3,
                                                  ComponentFloat, 0, {}, {});
                    AddChannel(anim, at, value, weaponNode, "scale", "STEP");
                }
            }
            M.animations.push_back(std::move(anim));
        }
    }

    // The skins inside buffer 0 (binary files only), then the model serialised.
    std::string Serialise(std::vector<std::uint8_t>* glb) {
        for (std::size_t i = 0; i < PendingImages.size(); ++i) {
            const std::vector<std::uint8_t>& png = *PendingImages[i];
            M.images[i].bufferView = AddView(png.data(), png.size(), 0);
            M.images[i].mimeType = "image/png";
        }
        const std::size_t size = Bytes.size();
        M.buffers[0].data = std::move(Bytes);
        tinygltf::TinyGLTF writer;
        if (glb) {
            glb->clear();
            glb->reserve(size + size / 8 + 65536); // the buffer and its JSON
            TByteSink sink(*glb);
            std::ostream out(&sink);
            if (!writer.WriteGltfSceneToStream(&M, out, false, true))
                throw platform::Exception("the glTF writer failed");
            return {};
        }
        std::ostringstream out;
        if (!writer.WriteGltfSceneToStream(&M, out, true, false))
            throw platform::Exception("the glTF writer failed");
        return std::move(out).str();
    }

    void Reserve(std::size_t bytes) { Bytes.reserve(bytes); }

    // Buffer 0's bytes, once serialised.
    std::vector<std::uint8_t>& Buffer() { return M.buffers[0].data; }

private:
    int AddMaterial(const TGltfPart& part, const std::string& pngName) {
        tinygltf::Material material;
        material.name = part.Name;
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        material.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        if (!part.SkinPNG.empty()) {
            tinygltf::Image image;
            image.name = part.Name;
            if (Binary)
                PendingImages.push_back(&part.SkinPNG);
            else
                image.uri = pngName;
            M.images.push_back(std::move(image));
            tinygltf::Texture texture;
            texture.sampler = 0;
            texture.source = static_cast<int>(M.images.size()) - 1;
            M.textures.push_back(texture);
            material.pbrMetallicRoughness.baseColorTexture.index =
                static_cast<int>(M.textures.size()) - 1;
        } else {
            material.pbrMetallicRoughness.baseColorFactor = {0.6, 0.6, 0.6, 1.0};
        }
        M.materials.push_back(std::move(material));
        return static_cast<int>(M.materials.size()) - 1;
    }

    // Appends Size bytes, 4-aligned, as a buffer view; its number.
    int AddView(const void* data, std::size_t size, int target) {
        while (Bytes.size() % 4 != 0)
            Bytes.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = Bytes.size();
        view.byteLength = size;
        view.target = target;
        const auto* p = static_cast<const std::uint8_t*>(data);
        Bytes.insert(Bytes.end(), p, p + size);
        M.bufferViews.push_back(view);
        return static_cast<int>(M.bufferViews.size()) - 1;
    }

    int AddAccessor(const void* data, std::size_t size, std::size_t count, int type, int component,
                    int target, std::vector<double> min, std::vector<double> max) {
        tinygltf::Accessor accessor;
        accessor.bufferView = AddView(data, size, target);
        accessor.componentType = component;
        accessor.count = count;
        accessor.type = type;
        accessor.minValues = std::move(min);
        accessor.maxValues = std::move(max);
        M.accessors.push_back(std::move(accessor));
        return static_cast<int>(M.accessors.size()) - 1;
    }

    // VEC3 floats; with Bounds their min and max (as glTF asks of positions).
    int AddVec3(const std::vector<TVector3>& v, bool bounds) {
        std::vector<double> lo, hi;
        if (bounds) {
            lo.assign(3, std::numeric_limits<double>::max());
            hi.assign(3, std::numeric_limits<double>::lowest());
            for (const TVector3& p : v) {
                const float c[3] = {p.x, p.y, p.z};
                for (int k = 0; k < 3; ++k) {
                    lo[static_cast<std::size_t>(k)] =
                        std::min(lo[static_cast<std::size_t>(k)], static_cast<double>(c[k]));
                    hi[static_cast<std::size_t>(k)] =
                        std::max(hi[static_cast<std::size_t>(k)], static_cast<double>(c[k]));
                }
            }
        }
        std::vector<float> flat;
        flat.reserve(v.size() * 3);
        for (const TVector3& p : v) {
            flat.push_back(p.x);
            flat.push_back(p.y);
            flat.push_back(p.z);
        }
        return AddAccessor(flat.data(), flat.size() * sizeof(float), v.size(), TINYGLTF_TYPE_VEC3,
                           ComponentFloat, TINYGLTF_TARGET_ARRAY_BUFFER, std::move(lo),
                           std::move(hi));
    }

    int AddIndices(const std::vector<std::uint32_t>& indices, std::size_t corners) {
        if (corners <= 0xFFFF) {
            std::vector<std::uint16_t> small(indices.begin(), indices.end());
            return AddAccessor(small.data(), small.size() * 2, small.size(), TINYGLTF_TYPE_SCALAR,
                               TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT,
                               TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, {}, {});
        }
        return AddAccessor(indices.data(), indices.size() * 4, indices.size(), TINYGLTF_TYPE_SCALAR,
                           TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT,
                           TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER, {}, {});
    }

    // A weights channel of Node (a mesh of Targets targets): key i shows Frames[i] alone.
    void AddWeights(tinygltf::Animation& anim, int input, int node, const std::vector<int>& frames,
                    int targets) {
        std::vector<float> weights(frames.size() * static_cast<std::size_t>(targets), 0.0f);
        for (std::size_t i = 0; i < frames.size(); ++i)
            weights[i * static_cast<std::size_t>(targets) + static_cast<std::size_t>(frames[i])] =
                1.0f;
        const int output =
            AddAccessor(weights.data(), weights.size() * sizeof(float), weights.size(),
                        TINYGLTF_TYPE_SCALAR, ComponentFloat, 0, {}, {});
        AddChannel(anim, input, output, node, "weights", "LINEAR");
    }

    static void AddChannel(tinygltf::Animation& anim, int input, int output, int node,
                           const char* path, const char* interpolation) {
        tinygltf::AnimationSampler sampler;
        sampler.input = input;
        sampler.output = output;
        sampler.interpolation = interpolation;
        anim.samplers.push_back(sampler);
        tinygltf::AnimationChannel channel;
        channel.sampler = static_cast<int>(anim.samplers.size()) - 1;
        channel.target_node = node;
        channel.target_path = path;
        anim.channels.push_back(channel);
    }

    const TGltfOptions& Options;
    const bool Binary;
    tinygltf::Model M;
    std::vector<std::uint8_t> Bytes;
    std::vector<const std::vector<std::uint8_t>*> PendingImages;
};

// Builds the whole asset into B.
void Build(TBuilder& b, const TGltfPart& body, const TGltfPart& weapon,
           const std::string (&pngNames)[2]) {
    if (!body.Model) throw platform::Exception("no body model");
    // The morph targets are nearly all of the buffer: room for them at once.
    std::size_t bytes = 0;
    for (const TGltfPart* part : {&body, &weapon})
        if (part->Model)
            bytes += (static_cast<std::size_t>(part->Model->FrameCount()) + 2) *
                         part->Model->Corners.size() * 6 * sizeof(float) +
                     part->SkinPNG.size();
    b.Reserve(bytes);
    b.AddPart(body, pngNames[0]);
    const int weaponNode = weapon.Model ? b.AddPart(weapon, pngNames[1]) : -1;
    b.AddAnimations(*body.Model, weaponNode, weapon.Model ? weapon.Model->FrameCount() : 0);
}

} // namespace

std::vector<TGltfAnimation> GltfAnimations(const TMD2Contents& Model, bool Player) {
    std::vector<TGltfAnimation> out;
    if (Player)
        for (std::size_t i = 0; i < AnimHalted; ++i) {
            const TAnimation& a = Animations[i];
            if (a.LastFrame < Model.FrameCount())
                out.push_back({a.Name, a.FirstFrame, a.LastFrame, a.Loops()});
        }
    if (!out.empty()) return out;
    for (const TFrameRun& run : FrameRuns(Model.FrameNames)) {
        const std::string stem = PrintableName(run.Name);
        std::string name = stem;
        // Distinct names: a run's name met again (stand, walk, stand) gets "_2", "_3", ...
        for (int n = 2; std::any_of(out.begin(), out.end(),
                                    [&](const TGltfAnimation& a) { return a.Name == name; });
             ++n)
            name = stem + "_" + std::to_string(n);
        out.push_back({name.empty() ? "frames" : name, run.First, run.Last, false});
    }
    return out;
}

std::vector<std::uint8_t> ExportGlb(const TGltfPart& Body, const TGltfPart& Weapon,
                                    const TGltfOptions& Options) {
    TBuilder b(Options, true);
    const std::string none[2];
    Build(b, Body, Weapon, none);
    std::vector<std::uint8_t> glb;
    b.Serialise(&glb);
    return glb;
}

std::string ExportGltf(const TGltfPart& Body, const TGltfPart& Weapon, const TGltfOptions& Options,
                       const std::string& BinName, const std::string (&PngNames)[2],
                       std::vector<std::uint8_t>& BinBytes) {
    TBuilder b(Options, false);
    Build(b, Body, Weapon, PngNames);
    // tinygltf writes a stream's buffer as a data URI: the buffer becomes the file BinName.
    nlohmann::json doc = nlohmann::json::parse(b.Serialise(nullptr));
    BinBytes = std::move(b.Buffer());
    doc["buffers"][0] = {{"byteLength", BinBytes.size()}, {"uri", BinName}};
    return doc.dump(2) + "\n";
}
