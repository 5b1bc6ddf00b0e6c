/*
 * Turns a body model and an optional weapon, with their skins, into a glTF 2.0 asset in memory,
 * either as the two byte blocks of a .glb or as JSON text with a separate buffer. Each model frame
 * becomes a morph target, stored as its difference from frame 0, and each animation is a track of
 * weights that picks targets in turn. Both exports run the same path: Build reserves memory, adds
 * the body, the weapon and then the animations to a TBuilder. Serialise follows, and last the
 * buffer is moved out; that order matters, because Serialise may still append skins and records
 * the buffer's size in the JSON. The parts refer to each other by their index in the model's
 * lists, so entries are appended and not removed or reordered.
 */
#include "models/gltf_export.h"

#include "models/frame_runs.h"
#include "models/md2_normals.h"
#include "models/player_animations.h"
#include "platform/exceptions.h"
#include "platform/png_writer.h"

#include <algorithm>
#include <cstring>
#include <limits>

// tinygltf's implementation, compiled here only; it writes no files (the caller stages them).
#define TINYGLTF_IMPLEMENTATION
#include "models/tiny_gltf_settings.h"

namespace {

constexpr int ComponentFloat = TINYGLTF_COMPONENT_TYPE_FLOAT;
// Multiplied by the scale and given to each node as an upward shift, so that the floor comes to y
// = 0.
constexpr float FloorHeight = 24; // model units below a player's origin

// Model axes to glTF's: x forward, y left, z up become z, x, y.
TVector3 ToGltf(const TVector3& v, float scale) {
    // A cyclic exchange of axes, not a mirroring, so the triangles keep their winding: (1, 2, 3)
    // at scale 1 becomes (2, 3, 1). Normals go through the same function with scale 1 and keep
    // their length.
    return {v.y * scale, v.z * scale, v.x * scale};
}

// Frame names as JSON strings: bytes outside printable ASCII become '_'.
std::string PrintableName(const std::string& name) {
    // The JSON library throws when it writes text that is not valid UTF-8, so a stray byte of 0x80
    // or above in a frame's name would otherwise stop the export. The length is kept: each bad
    // byte gives one underscore.
    std::string out = name;
    for (char& c : out)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '_';
    return out;
}

// Builds the tinygltf model: geometry, animations and (for binary files) the skins all in
// buffer 0.
class TBuilder {
public:
    // Sets up what both parts share: one buffer, one sampler and one scene, each at index 0, which
    // the later methods use as a fixed number. Options is kept by reference and must outlive the
    // builder.
    TBuilder(const TGltfOptions& options, bool binary) : Options(options), Binary(binary) {
        M.asset.version = "2.0";
        M.asset.generator = "velkor-tool";
        M.buffers.emplace_back();
        // Listed as used but not as required, so a reader without the extension may still load the
        // asset with the ordinary material values.
        M.extensionsUsed.push_back("KHR_materials_unlit");
        tinygltf::Sampler sampler;
        // Plain linear filtering both ways, without mipmaps.
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        M.samplers.push_back(sampler);
        M.scenes.emplace_back();
        M.defaultScene = 0;
    }

    // Adds Part's node and mesh; returns the node's number.
    int AddPart(const TGltfPart& part, const std::string& pngName) {
        // The caller must have checked that the part has a model; Build does so for both parts.
        const TModelInstance& model = *part.Model;
        tinygltf::Mesh mesh;
        mesh.name = part.Name;
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = AddMaterial(part, pngName);

        // One glTF vertex per corner rather than per model vertex: a vertex used with two
        // different skin coordinates needs two entries, since glTF has a single index for all
        // attributes.
        const std::size_t corners = model.Corners.size();
        // Frame F's positions and normals, in glTF's axes, written to To (3 floats a corner).
        const auto positions = [&](int f, float* to) {
            const TVector3* frame = model.Frame(f);
            for (std::size_t i = 0; i < corners; ++i, to += 3) {
                const TVector3 v = ToGltf(frame[model.Corners[i].Vertex], Options.Scale);
                to[0] = v.x, to[1] = v.y, to[2] = v.z;
            }
        };
        const auto normals = [&](int f, float* to) {
            const std::uint8_t* n = model.FrameNormals(f);
            for (std::size_t i = 0; i < corners; ++i, to += 3) {
                // A frame stores each normal as a number into the fixed table MD2Normals; it is
                // looked up here and turned to glTF's axes.
                const TVector3 v = ToGltf(MD2Normals[n[model.Corners[i].Vertex]], 1.0f);
                to[0] = v.x, to[1] = v.y, to[2] = v.z;
            }
        };
        const std::size_t vec3Bytes = corners * 3 * sizeof(float);
        const int basePositionView = AddView(nullptr, vec3Bytes, TINYGLTF_TARGET_ARRAY_BUFFER);
        // The new view is the end of the buffer, so its start is found by counting back. The
        // offset is kept instead of a pointer, because later views can make the buffer grow and
        // move.
        const std::size_t basePositionAt = Bytes.size() - vec3Bytes;
        positions(0, FloatsAt(basePositionAt));
        prim.attributes["POSITION"] = AddVec3Accessor(basePositionView, 0, corners, true);
        const int baseNormalView = AddView(nullptr, vec3Bytes, TINYGLTF_TARGET_ARRAY_BUFFER);
        const std::size_t baseNormalAt = Bytes.size() - vec3Bytes;
        normals(0, FloatsAt(baseNormalAt));
        prim.attributes["NORMAL"] = AddVec3Accessor(baseNormalView, 0, corners, false);

        std::vector<float> uv;
        uv.reserve(corners * 2);
        for (const TModelCorner& c : model.Corners) {
            // Texels become fractions of the skin. glTF puts (0, 0) at the picture's top left and
            // GltfSkinPNG writes the top row first, so t is not flipped here.
            const TSkinCoord& t = model.StoredTexCoord(c.TexCoord);
            uv.push_back(static_cast<float>(t.s) * model.InvSkinWidth);
            uv.push_back(static_cast<float>(t.t) * model.InvSkinHeight);
        }
        prim.attributes["TEXCOORD_0"] =
            AddAccessor(uv.data(), uv.size() * sizeof(float), corners, TINYGLTF_TYPE_VEC2,
                        ComponentFloat, TINYGLTF_TARGET_ARRAY_BUFFER, {}, {});
        prim.indices = AddIndices(model.TexturedIndices, corners);

        // The targets, written in place: frame F's displacements from frame 0.
        const auto frames = static_cast<std::size_t>(model.FrameCount());
        // One view holds all targets, frame by frame, positions before normals. With 100 corners a
        // block is 1200 bytes, so frame 2's positions start at 4800 in the view and its normals at
        // 6000.
        const int targetView =
            AddView(nullptr, frames * 2 * vec3Bytes, TINYGLTF_TARGET_ARRAY_BUFFER);
        // Accessors that share a view of vertex data need its stride: tightly packed VEC3s.
        M.bufferViews[static_cast<std::size_t>(targetView)].byteStride = 3 * sizeof(float);
        // Taken after the view is added, so it already allows for any alignment padding in front
        // of it.
        const std::size_t targetsAt = Bytes.size() - frames * 2 * vec3Bytes;
        tinygltf::Value::Array names;
        names.reserve(frames);
        for (std::size_t f = 0; f < frames; ++f) {
            const std::size_t at = targetsAt + f * 2 * vec3Bytes;
            // These pointers hold for the whole pass: nothing in this loop adds bytes to the
            // buffer, only accessors that describe bytes already there.
            float* p = FloatsAt(at);
            float* n = FloatsAt(at + vec3Bytes);
            positions(static_cast<int>(f), p);
            normals(static_cast<int>(f), n);
            const float* p0 = FloatsAt(basePositionAt);
            const float* n0 = FloatsAt(baseNormalAt);
            for (std::size_t i = 0; i < corners * 3; ++i) {
                // Frame 0 minus itself is all zeros, so its target changes nothing. It is kept all
                // the same, so that target number and frame number agree, which AddWeights relies
                // on.
                p[i] -= p0[i];
                n[i] -= n0[i];
            }
            std::map<std::string, int> target;
            // Must follow the subtraction: the bounds are read from the buffer and have to
            // describe the displacements, not the absolute positions.
            target["POSITION"] = AddVec3Accessor(targetView, at - targetsAt, corners, true);
            target["NORMAL"] =
                AddVec3Accessor(targetView, at + vec3Bytes - targetsAt, corners, false);
            prim.targets.push_back(std::move(target));
            names.emplace_back(PrintableName(model.FrameNames[f]));
        }
        tinygltf::Value::Object extras;
        // glTF itself has no names for morph targets; this entry in the mesh's extras is the
        // common convention for them, in target order.
        extras["targetNames"] = tinygltf::Value(std::move(names));
        mesh.extras = tinygltf::Value(std::move(extras));
        mesh.primitives.push_back(std::move(prim));
        M.meshes.push_back(std::move(mesh));

        tinygltf::Node node;
        node.name = part.Name;
        node.mesh = static_cast<int>(M.meshes.size()) - 1;
        // The shift sits on the node and not in the vertices, so base positions and targets stay
        // relative to the model's own origin.
        node.translation = {0.0, static_cast<double>(FloorHeight * Options.Scale), 0.0};
        M.nodes.push_back(std::move(node));
        const int number = static_cast<int>(M.nodes.size()) - 1;
        // Each part is a root of the scene; the weapon is not a child of the body, as its own
        // frames already place it.
        M.scenes[0].nodes.push_back(number);
        return number;
    }

    // The animations of the body (node 0, frames Body) and the weapon (node WeaponNode, or -1,
    // of WeaponFrames frames).
    void AddAnimations(const TMD2Contents& body, int weaponNode, int weaponFrames) {
        // An empty list, as for a model without frames, leaves the asset without animations.
        const std::vector<TGltfAnimation> list = GltfAnimations(body, Options.Player);
        // True when at least one animation runs past the weapon's last frame: a weapon of 173
        // frames, numbered 0 to 172, has nothing to show for an animation of frames 173 to 177.
        bool hides = false;
        for (const TGltfAnimation& a : list)
            hides = hides || a.Last >= weaponFrames;
        // Seconds per frame, the unit of glTF's key times.
        const float step = static_cast<float>(Options.FrameMilliseconds) / 1000.0f;
        for (const TGltfAnimation& a : list) {
            tinygltf::Animation anim;
            anim.name = a.Name;
            std::vector<int> frames;
            for (int f = a.First; f <= a.Last; ++f)
                frames.push_back(f);
            // A looping animation ends on its first frame again, so the last step back is blended
            // too. Frames 4 to 7 give the keys 4, 5, 6, 7, 4, and at 100 ms a frame the clip lasts
            // 0.4 s. A single frame needs no second key.
            if (a.Loops && a.Last > a.First) frames.push_back(a.First);
            std::vector<float> times;
            for (std::size_t i = 0; i < frames.size(); ++i)
                times.push_back(static_cast<float>(i) * step);
            // glTF requires the least and greatest key time on this accessor. Body and weapon
            // share it, which keeps them in step.
            const int input = AddAccessor(times.data(), times.size() * sizeof(float), times.size(),
                                          TINYGLTF_TYPE_SCALAR, ComponentFloat, 0, {times.front()},
                                          {times.back()});
            AddWeights(anim, input, 0, frames, body.FrameCount());
            if (weaponNode >= 0) {
                // The weapon takes part only when it has every frame of the animation; one that it
                // covers in part hides it for the whole clip.
                const bool shown = a.Last < weaponFrames;
                if (shown) AddWeights(anim, input, weaponNode, frames, weaponFrames);
                // Once one clip hides the weapon, every clip sets its scale, to 1 or 0. A clip
                // that left it out could otherwise inherit the zero scale of the clip played
                // before it.
                if (hides) {
                    const float scale[3] = {shown ? 1.0f : 0.0f, shown ? 1.0f : 0.0f,
                                            shown ? 1.0f : 0.0f};
                    const float start = 0;
                    const int at = AddAccessor(&start, sizeof start, 1, TINYGLTF_TYPE_SCALAR,
                                               ComponentFloat, 0, {0.0}, {0.0});
                    const int value = AddAccessor(scale, sizeof scale, 1, TINYGLTF_TYPE_VEC3,
                                                  ComponentFloat, 0, {}, {});
                    // One key at time 0 is enough, as a value holds after its last key.
                    AddChannel(anim, at, value, weaponNode, "scale", "STEP");
                }
            }
            M.animations.push_back(std::move(anim));
        }
    }

    // The skins inside buffer 0 (binary files only), then the model's JSON text: compact, or
    // indented by two (Pretty) as the .gltf file is. The buffer's bytes stay in Bytes; buffer 0
    // is written as BinName when not empty, else as a .glb's binary chunk.
    std::string Serialise(const std::string& binName, bool pretty) {
        // PendingImages is filled only for binary files, one entry with each image, so the same
        // index fits both lists. This adds bytes and must come before the buffer's size is taken
        // below.
        for (std::size_t i = 0; i < PendingImages.size(); ++i) {
            const std::vector<std::uint8_t>& png = *PendingImages[i];
            M.images[i].bufferView = AddView(png.data(), png.size(), 0);
            M.images[i].mimeType = "image/png";
        }
        // Everything but the buffer and the images by tinygltf's own serialiser, those two as
        // its stream writer writes them, without handing it the buffer's bytes to copy.
        nlohmann::json doc;
        // The model's own buffer entry is still empty here; it is replaced below by one with the
        // real length and, for a .gltf, the file name.
        tinygltf::SerializeGltfModel(&M, doc);
        nlohmann::json buffer;
        buffer["byteLength"] = Bytes.size();
        if (!binName.empty()) buffer["uri"] = binName;
        doc["buffers"] = nlohmann::json::array({std::move(buffer)});
        if (!M.images.empty()) {
            nlohmann::json images = nlohmann::json::array();
            for (const tinygltf::Image& image : M.images) {
                nlohmann::json one;
                tinygltf::SerializeGltfImage(image, image.uri, one);
                images.push_back(std::move(one));
            }
            doc["images"] = std::move(images);
        }
        return pretty ? doc.dump(2) + "\n" : doc.dump();
    }

    // Makes room without changing the size, so offsets still count from 0.
    void Reserve(std::size_t bytes) { Bytes.reserve(bytes); }

    // Buffer 0's bytes.
    TGltfBytes& Buffer() { return Bytes; }

private:
    // Adds the part's material and returns its index. With a skin it also adds an image and a
    // texture. Indices are read back from the list sizes, so they stay right when the body has no
    // skin and the weapon does.
    int AddMaterial(const TGltfPart& part, const std::string& pngName) {
        tinygltf::Material material;
        material.name = part.Name;
        // Not metallic and fully rough: the dullest surface, for readers that ignore the unlit
        // extension.
        material.pbrMetallicRoughness.metallicFactor = 0;
        material.pbrMetallicRoughness.roughnessFactor = 1;
        material.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
        if (!part.SkinPNG.empty()) {
            tinygltf::Image image;
            image.name = part.Name;
            // In a binary file the PNG is only noted by address and copied in by Serialise, so the
            // part must stay alive until then. Otherwise the image just names its file.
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
            // Without a skin the part is a plain opaque grey.
            material.pbrMetallicRoughness.baseColorFactor = {0.6, 0.6, 0.6, 1.0};
        }
        M.materials.push_back(std::move(material));
        return static_cast<int>(M.materials.size()) - 1;
    }

    // Appends Size bytes, 4-aligned, as a buffer view (Data null: left to be written at the
    // buffer's end); its number.
    int AddView(const void* data, std::size_t size, int target) {
        // Floats and indices must start at multiples of their size, and 4 serves them all: a view
        // asked for at byte 10 starts at 12.
        while (Bytes.size() % 4 != 0)
            Bytes.push_back(0);
        tinygltf::BufferView view;
        view.buffer = 0;
        view.byteOffset = Bytes.size();
        view.byteLength = size;
        // 0 stands for data that is neither vertices nor indices, such as key times, weights and
        // pictures.
        view.target = target;
        if (data) {
            const auto* p = static_cast<const std::uint8_t*>(data);
            Bytes.insert(Bytes.end(), p, p + size);
        } else {
            Bytes.resize(Bytes.size() + size);
        }
        M.bufferViews.push_back(view);
        return static_cast<int>(M.bufferViews.size()) - 1;
    }

    // Offset must be a multiple of 4. The pointer is good only until the next view is added, since
    // the buffer may then move.
    float* FloatsAt(std::size_t offset) { return reinterpret_cast<float*>(Bytes.data() + offset); }

    // Copies the data into a view of its own and describes it with one accessor.
    int AddAccessor(const void* data, std::size_t size, std::size_t count, int type, int component,
                    int target, std::vector<double> min, std::vector<double> max) {
        return AddViewAccessor(AddView(data, size, target), 0, count, type, component,
                               std::move(min), std::move(max));
    }

    // Offset counts from the start of the view, not of the buffer; this is what lets the targets
    // share one view.
    int AddViewAccessor(int view, std::size_t offset, std::size_t count, int type, int component,
                        std::vector<double> min, std::vector<double> max) {
        tinygltf::Accessor accessor;
        accessor.bufferView = view;
        accessor.byteOffset = offset;
        accessor.componentType = component;
        accessor.count = count;
        accessor.type = type;
        accessor.minValues = std::move(min);
        accessor.maxValues = std::move(max);
        M.accessors.push_back(std::move(accessor));
        return static_cast<int>(M.accessors.size()) - 1;
    }

    // A VEC3 float accessor of Count elements at Offset into View, written already; with Bounds
    // their min and max (as glTF asks of positions).
    int AddVec3Accessor(int view, std::size_t offset, std::size_t count, bool bounds) {
        std::vector<double> lo, hi;
        if (bounds) {
            float l[3] = {std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                          std::numeric_limits<float>::max()};
            float h[3] = {std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::lowest(),
                          std::numeric_limits<float>::lowest()};
            const float* p =
                FloatsAt(M.bufferViews[static_cast<std::size_t>(view)].byteOffset + offset);
            for (std::size_t i = 0; i < count; ++i, p += 3)
                for (int k = 0; k < 3; ++k) {
                    l[k] = std::min(l[k], p[k]);
                    h[k] = std::max(h[k], p[k]);
                }
            lo.assign(std::begin(l), std::end(l));
            hi.assign(std::begin(h), std::end(h));
        }
        return AddViewAccessor(view, offset, count, TINYGLTF_TYPE_VEC3, ComponentFloat,
                               std::move(lo), std::move(hi));
    }

    int AddIndices(const std::vector<std::uint32_t>& indices, std::size_t corners) {
        // The largest index is one below the corner count, so 65535 corners end at 65534 and still
        // fit 16 bits. The value 65535 itself is barred by glTF, as it restarts primitives on some
        // hardware.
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
        // One weight per target for every key: 5 keys of a 198-frame model take 990 floats.
        const std::size_t count = frames.size() * static_cast<std::size_t>(targets);
        const int view = AddView(nullptr, count * sizeof(float), 0);
        float* weights = FloatsAt(Bytes.size() - count * sizeof(float));
        // Written out because AddView leaves the contents to its caller.
        std::fill_n(weights, count, 0.0f);
        // Row i belongs to key i. With 198 targets, key 2 showing frame 6 sets element 2 * 198 + 6
        // = 402.
        for (std::size_t i = 0; i < frames.size(); ++i)
            weights[i * static_cast<std::size_t>(targets) + static_cast<std::size_t>(frames[i])] =
                1.0f;
        const int output =
            AddViewAccessor(view, 0, count, TINYGLTF_TYPE_SCALAR, ComponentFloat, {}, {});
        // Linear blending fades one frame's weight from 1 to 0 while the next rises, so halfway
        // the mesh is the mean of the two frames.
        AddChannel(anim, input, output, node, "weights", "LINEAR");
    }

    // Gives each channel a sampler of its own; the sampler's number counts within this animation
    // only.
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
    TGltfBytes Bytes; // buffer 0
    std::vector<const std::vector<std::uint8_t>*> PendingImages;
};

// Builds the whole asset into B.
void Build(TBuilder& b, const TGltfPart& body, const TGltfPart& weapon,
           const std::string (&pngNames)[2]) {
    // Checked first, as the sizes below and the animations all come from the body. A weapon
    // without a model is allowed and left out.
    if (!body.Model) throw platform::Exception("no body model");
    // The morph targets and the animations' weights are nearly all of the buffer: room for
    // them at once (more than they need: pages never written are never touched).
    std::size_t bytes = 0;
    // An estimate of keys over all animations: each frame once, plus the repeated first frames of
    // loops.
    const auto keys = static_cast<std::size_t>(body.Model->FrameCount()) + 64;
    for (const TGltfPart* part : {&body, &weapon})
        if (part->Model) {
            const auto frames = static_cast<std::size_t>(part->Model->FrameCount());
            // Base data takes 8 floats a corner and each target 6, so 8 for each covers both. The
            // last term is for padding and small accessors. Too low an estimate would only cost
            // the buffer a move.
            bytes += (frames + 2) * part->Model->Corners.size() * 8 * sizeof(float) +
                     part->Model->TexturedIndices.size() * 4 + keys * frames * sizeof(float) +
                     part->SkinPNG.size() + 4096;
        }
    b.Reserve(bytes);
    // The body must come first: AddAnimations addresses it as node 0.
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
            // An animation that reaches past the model's last frame is dropped, which keeps every
            // key within the existing targets.
            if (a.LastFrame < Model.FrameCount())
                out.push_back({a.Name, a.FirstFrame, a.LastFrame, a.Loops()});
        }
    // A player model too short for any animation of the table falls through to the runs found in
    // its frame names, like a model that is not a player.
    if (!out.empty()) return out;
    for (const TFrameRun& run : FrameRuns(Model.FrameNames)) {
        const std::string stem = PrintableName(run.Name);
        // For stand, walk, stand the third run finds its name taken and becomes stand_2; a further
        // one would try stand_2, then settle on stand_3.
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

std::vector<std::uint8_t> GltfSkinPNG(const std::string& Name, const platform::TBitmap& Skin) {
    const int w = Skin.Width(), h = Skin.Height();
    // An empty result means no skin, and AddMaterial then uses the plain colour.
    if (w <= 0 || h <= 0) return {};
    // The bitmap's rows are bottom-up: the top one is the last in memory.
    const auto stride = -static_cast<std::ptrdiff_t>(Skin.Stride());
    // A palette skin stays one: one byte a pixel instead of three, with no conversion of the
    // pixels.
    if (Skin.PixelFormat() == platform::TPixelFormat::pf8bit) {
        std::uint8_t colors[256 * 3];
        for (std::size_t i = 0; i < 256; ++i) {
            const platform::TPaletteEntry& e = Skin.Palette()[i];
            colors[i * 3] = e.Red;
            colors[i * 3 + 1] = e.Green;
            colors[i * 3 + 2] = e.Blue;
        }
        // Starts at the top row and steps backwards through memory with the negative stride, so
        // the rows need no copying.
        return platform::EncodePalettePNG(Name, w, h, Skin.ScanLine(0), stride, colors,
                                          platform::TPngCompression::Fast);
    }
    // 24-bit rows are blue-green-red: turned round into one red-green-blue picture.
    std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * 3 * static_cast<std::size_t>(h));
    std::uint8_t* p = rgb.data();
    for (int y = 0; y < h; ++y) {
        const std::uint8_t* line = Skin.ScanLine(y);
        for (int x = 0; x < w; ++x, line += 3) {
            *p++ = line[2];
            *p++ = line[1];
            *p++ = line[0];
        }
    }
    return platform::EncodePNG(Name, w, h, rgb.data(), static_cast<std::ptrdiff_t>(w) * 3, 3,
                               platform::TPngCompression::Fast);
}

TGlbFile ExportGlb(const TGltfPart& Body, const TGltfPart& Weapon, const TGltfOptions& Options) {
    TBuilder b(Options, true);
    const std::string none[2];
    Build(b, Body, Weapon, none);
    // No name for the buffer: glTF takes a first buffer without one as the binary chunk. This must
    // run before the buffer is moved out below.
    const std::string json = b.Serialise({}, false);
    TGlbFile file;
    file.Bin = std::move(b.Buffer());
    // The chunks are padded to multiples of 4: the JSON with spaces, the buffer with zeros.
    const std::size_t jsonPadded = (json.size() + 3) / 4 * 4;
    // Done after the JSON was written, so byteLength there is the unpadded size; the format allows
    // the chunk to be up to 3 bytes longer.
    file.Bin.resize((file.Bin.size() + 3) / 4 * 4, 0);
    // File header, JSON chunk with its header, then the binary chunk with its own. JSON of 1001
    // bytes pads to 1004, a buffer of 10 to 12, and the total is 12 + 8 + 1004 + 8 + 12 = 1044.
    const std::size_t length = 12 + 8 + jsonPadded + (file.Bin.empty() ? 0 : 8 + file.Bin.size());
    // The length field has 32 bits; a larger size would be cut off silently.
    if (length > 0xFFFFFFFFu) throw platform::Exception(Body.Name + ": the asset passes 4 GiB");
    const auto put32 = [&](std::size_t v) {
        // Lowest byte first, as the format demands on any machine.
        for (int k = 0; k < 4; ++k)
            file.Head.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
    };
    file.Head.reserve(28 + jsonPadded);
    for (const char c : {'g', 'l', 'T', 'F'})
        file.Head.push_back(static_cast<std::uint8_t>(c));
    put32(2);
    put32(length);
    put32(jsonPadded);
    put32(0x4E4F534A); // "JSON"
    file.Head.insert(file.Head.end(), json.begin(), json.end());
    // The text starts at byte 20, after the two headers, so this pads exactly to the end of its
    // chunk.
    file.Head.resize(20 + jsonPadded, ' ');
    // The binary chunk's header closes Head, so the file is Head followed directly by Bin, and the
    // large buffer is not copied.
    if (!file.Bin.empty()) {
        put32(file.Bin.size());
        put32(0x004E4942); // "BIN"
    }
    return file;
}

std::string ExportGltf(const TGltfPart& Body, const TGltfPart& Weapon, const TGltfOptions& Options,
                       const std::string& BinName, const std::string (&PngNames)[2],
                       TGltfBytes& BinBytes) {
    TBuilder b(Options, false);
    Build(b, Body, Weapon, PngNames);
    std::string json = b.Serialise(BinName, true);
    // Moved out only after Serialise has read its size; the builder's buffer is not used again.
    BinBytes = std::move(b.Buffer());
    return json;
}
