// The glTF export as real clients read it: the Khronos glTF validator (npm's gltf-validator, run
// with node) and Blender's glTF importer, over every shared player and the build's sample
// players. Each skips with a message when its client is not installed (scripts/install-deps
// tests installs both).
#include "models/md2.h"
#include "models/player_folder.h"
#include "platform/files.h"
#include "support/program_under_test.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>

using namespace testing_support;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const fs::path kClients = fs::path(VELKOR_SOURCE_DIR) / "tests" / "clients";

// The model folders of ../shared/data/players (when there) and of build/players.
std::vector<fs::path> PlayersToExport() {
    std::vector<fs::path> out;
    for (const fs::path& dir :
         {SharedDataDir().empty() ? fs::path() : SharedDataDir() / "players", SamplePlayersDir()})
        if (!dir.empty())
            for (const std::string& folder : ModelFolders(dir.string()))
                out.emplace_back(folder);
    return out;
}

std::string Found(const std::string& program) {
    const TRunResult r = RunToEnd("/bin/sh", {"-c", "command -v " + program});
    return r.Status == 0 ? Lines(r.Out).at(0) : "";
}

// Exports Player to Out, expecting success and nothing on stderr.
void Export(const fs::path& player, const fs::path& out) {
    const TRunResult r = RunToEnd(kToolBinary, {"export", player.string(), "-o", out.string()});
    ASSERT_EQ(r.Status, 0) << r.Err;
    ASSERT_EQ(r.Err, "");
}

TEST(Clients, KhronosValidatorFindsNoErrorOrWarning) {
    const std::string node = Found("node");
    if (node.empty()) GTEST_SKIP() << "node is not installed: the glTF validator is not run";
    if (!fs::exists(kClients / "node_modules" / "gltf-validator"))
        GTEST_SKIP() << "npm's gltf-validator is not in tests/clients/node_modules "
                        "(scripts/install-deps tests installs it)";
    if (SharedDataDir().empty())
        std::cout << "../shared/data is absent: only the sample players are validated\n";
    const std::vector<fs::path> players = PlayersToExport();
    ASSERT_FALSE(players.empty());
    TempDir dir;
    std::vector<std::string> args = {(kClients / "validate_gltf.js").string()};
    for (const fs::path& p : players) {
        const std::string name = p.parent_path().filename().string() + "-" + p.filename().string();
        for (const char* ext : {".glb", ".gltf"}) {
            const fs::path out = dir.Path() / (name + ext);
            Export(p, out);
            args.push_back(out.string());
        }
    }
    args.insert(args.begin(), {"NODE_PATH=" + (kClients / "node_modules").string(), node});
    const TRunResult r = RunToEnd("/usr/bin/env", args);
    // One summary line a file, and no message: not even an information beyond the one the
    // validator gives for a skin whose sides are not powers of two.
    EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
    for (const std::string& line : Lines(r.Out))
        EXPECT_TRUE(line.find(" 0 errors, 0 warnings, ") != std::string::npos ||
                    line.find("IMAGE_NPOT_DIMENSIONS") != std::string::npos)
            << line;
}

// What Blender must find in the export of Player (File): a case of blender_check.py, whose
// chosen frame is frame 43 of the body (run's fourth frame) as Blender places it: glTF's axes
// (model y, z, x) turned to Blender's (x, -z, y), times the export's scale of 1/32.
json BlenderCase(const fs::path& player, const fs::path& file) {
    const TModelInstance body(nullptr, (player / "tris.md2").string());
    const TModelInstance weapon(nullptr, (player / "weapon.md2").string());
    json c;
    c["file"] = file.string();
    // The nodes are named as the folder spells its files (fulimo's tris.MD2).
    const auto leaf = [&](const char* stored) {
        return fs::path(platform::ResolveFileName((player / stored).string())).filename().string();
    };
    c["meshes"] = {{leaf("tris.md2"), body.FrameCount()},
                   {leaf("weapon.md2"), weapon.FrameCount()}};
    c["animations"] = json::array();
    for (const char* a : {"stand", "run", "attack", "pain1", "crdeath", "death3"})
        c["animations"].push_back(a);
    c["mesh"] = leaf("tris.md2");
    c["animation"] = "run";
    c["target"] = 43;
    json vertices = json::array();
    const float s = 1.0f / 32.0f;
    for (int i = 0; i < body.VertexCount(); ++i) {
        const TVector3& v = body.Frame(43)[i];
        vertices.push_back({v.y * s, -v.x * s, v.z * s});
    }
    c["vertices"] = vertices;
    return c;
}

// A copy of the .glb In with the morph targets of frames A and B swapped in its body mesh: an
// exporter that wrote two frames in each other's place.
void WriteSwappedFrames(const fs::path& in, const fs::path& out, int a, int b) {
    const std::vector<std::uint8_t> bytes = ReadFileBytes(in);
    std::uint32_t jsonLength = 0;
    std::memcpy(&jsonLength, bytes.data() + 12, 4);
    json doc = json::parse(bytes.begin() + 20, bytes.begin() + 20 + jsonLength);
    std::swap(doc["meshes"][0]["primitives"][0]["targets"][static_cast<std::size_t>(a)],
              doc["meshes"][0]["primitives"][0]["targets"][static_cast<std::size_t>(b)]);
    std::string text = doc.dump();
    while (text.size() % 4)
        text += ' ';
    std::vector<std::uint8_t> glb(bytes.begin(), bytes.begin() + 12);
    const std::uint32_t length = static_cast<std::uint32_t>(text.size());
    glb.insert(glb.end(), reinterpret_cast<const std::uint8_t*>(&length),
               reinterpret_cast<const std::uint8_t*>(&length) + 4);
    glb.insert(glb.end(), bytes.begin() + 16, bytes.begin() + 20);
    glb.insert(glb.end(), text.begin(), text.end());
    glb.insert(glb.end(), bytes.begin() + 20 + jsonLength, bytes.end());
    const std::uint32_t total = static_cast<std::uint32_t>(glb.size());
    std::memcpy(glb.data() + 8, &total, 4);
    std::FILE* f = std::fopen(out.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(glb.data(), 1, glb.size(), f);
    std::fclose(f);
}

TEST(Clients, BlenderImportsMeshesShapeKeysActionsAndFrames) {
    const std::string blender = Found("blender");
    if (blender.empty()) GTEST_SKIP() << "blender is not installed: the Blender import is not run";
    const std::vector<fs::path> players = PlayersToExport();
    ASSERT_FALSE(players.empty());
    TempDir dir;
    json cases = json::array();
    for (const fs::path& p : players) {
        const fs::path out = dir.Path() / (p.parent_path().filename().string() + "-" +
                                           p.filename().string() + ".glb");
        Export(p, out);
        cases.push_back(BlenderCase(p, out));
    }
    // The first player's export with frames 43 and 150 swapped must fail.
    const fs::path broken = dir.Path() / "swapped.glb";
    WriteSwappedFrames(cases[0]["file"].get<std::string>(), broken, 43, 150);
    json brokenCase = cases[0];
    brokenCase["file"] = broken.string();
    cases.push_back(brokenCase);
    const std::string list = dir.Write("cases.json", cases.dump());
    const TRunResult r = RunToEnd(blender,
                                  {"-b", "--factory-startup", "--python",
                                   (kClients / "blender_check.py").string(), "--", list},
                                  {}, std::chrono::seconds(240));
    ASSERT_EQ(r.Status, 0) << r.Out << r.Err;
    for (const json& c : cases) {
        const std::string file = c["file"];
        const bool ok = r.Out.find("CASE " + file + ": OK\n") != std::string::npos;
        if (file == broken.string())
            EXPECT_FALSE(ok) << "the swapped frames passed:\n" << r.Out;
        else
            EXPECT_TRUE(ok) << file << ":\n" << r.Out;
    }
}

} // namespace
