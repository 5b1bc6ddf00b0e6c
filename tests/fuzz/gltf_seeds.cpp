// Writes the glTF fuzzer's seed corpus into the folder named by the first argument: the small
// skinned, morphed and animated asset of the import tests as .gltf (its buffer a data URI) and
// as .glb, with STEP samplers, a triangle strip, unskinned, and a near-miss of them.
#include "support/gltf_fixtures.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace testing_support;
    const std::string dir = argv[1];
    bool ok = true;
    const auto save = [&](const std::string& name, const std::string& bytes) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        out << bytes;
        ok = ok && static_cast<bool>(out);
    };
    const auto glb = [](const nlohmann::json& doc) {
        const std::vector<std::uint8_t> b = Glb(doc, SmallGltfBuffer());
        return std::string(b.begin(), b.end());
    };
    const nlohmann::json small = SmallGltf();
    save("small.gltf", small.dump());
    save("small.glb", glb(small));
    nlohmann::json step = small;
    step["animations"][0]["samplers"][0]["interpolation"] = "STEP";
    step["animations"][1]["samplers"][0]["interpolation"] = "STEP";
    save("step.glb", glb(step));
    nlohmann::json strip = small;
    strip["meshes"][0]["primitives"][0]["mode"] = 5;
    strip["animations"][0]["name"] = "Armature|Stand.001";
    save("strip.glb", glb(strip));
    nlohmann::json unskinned = small;
    unskinned["nodes"][0].erase("skin");
    unskinned["nodes"][0]["rotation"] = {0, 0.7071068, 0, 0.7071068};
    save("unskinned.gltf", unskinned.dump());
    nlohmann::json bad = small;
    bad["accessors"][2]["count"] = 4;
    save("bad_count.glb", glb(bad));
    return ok ? 0 : 1;
}
