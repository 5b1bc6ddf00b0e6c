// The installed thumbnailer entry (data/velkor.thumbnailer) as thumbnail services run it: its
// command writes the picture into the file it is given, which the service may read back through
// a descriptor it opened before; XFCE's tumbler, asked over D-Bus, and GNOME's thumbnail factory,
// which runs the entry in a bubblewrap sandbox where the model is alone and renamed, both put
// the thumbnails of lone models and of a player in the XDG thumbnail cache. Each service runs
// with a home, cache and data folders of the test's own; the entry and the MIME type are the
// project's files, unchanged.
#include "support/game_fixture.h"
#include "support/test_support.h"
#include "support/thumbnail_fixtures.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace testing_support;
namespace fs = std::filesystem;

namespace {

const std::string kBuild = VELKOR_BINARY_DIR;
const fs::path kEntry = VELKOR_SOURCE_DIR "/data/velkor.thumbnailer";
const fs::path kMimeType = VELKOR_SOURCE_DIR "/data/velkor-md2.xml";
const std::string kService = VELKOR_SOURCE_DIR "/tests/thumbnailer/thumbnail_service.py";
// Debian's own Python, which has the GObject bindings (python3-gi), whatever python3 is on PATH.
const std::string kPython = "/usr/bin/python3";

// The value of Key in the entry's [Thumbnailer Entry] group.
std::string EntryValue(const std::string& key) {
    std::ifstream in(kEntry);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// The entry's command for Size, Input and Output, split at spaces as its words hold none, with
// %s, %i and %o expanded wherever they stand in a word, as the services expand them.
std::vector<std::string> EntryCommand(int size, const std::string& input,
                                      const std::string& output) {
    std::vector<std::string> words;
    std::istringstream exec(EntryValue("Exec"));
    for (std::string w; exec >> w;) {
        std::string expanded;
        for (std::size_t i = 0; i < w.size(); ++i) {
            const char next = i + 1 < w.size() ? w[i + 1] : '\0';
            if (w[i] != '%' || !next) {
                expanded += w[i];
                continue;
            }
            ++i;
            expanded += next == 's'   ? std::to_string(size)
                        : next == 'i' ? input
                        : next == 'o' ? output
                                      : std::string(1, next);
        }
        words.push_back(expanded);
    }
    return words;
}

bool Exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
}

// The fixture models. zoo is a player folder: a green box (tris.md2, abc.pcx) with a yellow
// weapon (weapon.md2, weapon.pcx), beside alien.md2 and its skin alien.pcx (red) and w_bfg.md2,
// a weapon held above the player's head; statue.md2, alone, is a box that light shades.
class Thumbnails : public ::testing::Test {
protected:
    void SetUp() override {
        Dir.Write("zoo/tris.md2", BoxModel(198, 12, -24, 24));
        Dir.Write("zoo/abc.pcx", SolidPCX(0x00FF00));
        Dir.Write("zoo/weapon.md2", BoxModel(198, 2, -2, 2));
        Dir.Write("zoo/weapon.pcx", SolidPCX(0xFFFF00));
        Dir.Write("zoo/alien.md2", BoxModel(1, 12, -24, 24));
        Dir.Write("zoo/alien.pcx", SolidPCX(0xFF0000));
        Dir.Write("zoo/w_bfg.md2", BoxModel(173, 6, 30, 42));
        Dir.Write("bare/statue.md2", ShadedBoxModel(1, 12, -24, 24));
    }
    std::string Model(const std::string& name) const { return (Dir.Path() / name).string(); }

    TempDir Dir;
};

// The entry's own command, given an empty file that the caller holds open (as tumbler does),
// writes the thumbnail into that very file: read back through the descriptor, it is the
// picture, Size x Size, on a transparent background.
TEST_F(Thumbnails, TheEntrysCommandWritesIntoTheFileItIsGiven) {
    EXPECT_EQ(EntryValue("TryExec"), "velkor-tool");
    EXPECT_EQ(EntryValue("MimeType"), "model/x-md2;");
    std::string out = (Dir.Path() / "thumbnail-XXXXXX").string();
    const int fd = ::mkstemp(out.data());
    ASSERT_GE(fd, 0);
    std::vector<std::string> command = EntryCommand(96, Model("zoo/alien.md2"), out);
    ASSERT_FALSE(command.empty());
    ASSERT_EQ(command[0], "velkor-tool");
    command[0] = kBuild + "/velkor-tool";
    const TRunResult r = RunToEnd(command[0], {command.begin() + 1, command.end()});
    EXPECT_EQ(r.Status, 0) << r.Err;
    std::vector<std::uint8_t> bytes;
    std::uint8_t buffer[4096];
    for (ssize_t n; (n = ::pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0;)
        bytes.insert(bytes.end(), buffer, buffer + n);
    ::close(fd);
    ASSERT_GT(bytes.size(), 26u) << "the file held open was left empty";
    EXPECT_EQ(bytes[25], 6) << "not an RGBA PNG (IHDR's colour type): the entry asks for a "
                               "transparent background";
    const std::string copy = Dir.Write("read-back.png", bytes);
    platform::TBitmap picture;
    platform::LoadPicture(copy, picture);
    EXPECT_EQ(picture.Width(), 96);
    EXPECT_EQ(picture.Height(), 96);
    EXPECT_GT(SceneColours(picture).Red, 96 * 96 / 4);
}

// A real service with the entry and the MIME type installed for it, and the build's
// velkor-tool: folders of its own (home, cache, data: the entry in thumbnailers/, the MIME type
// in mime/, compiled by update-mime-database), the system's data after them.
class ThumbnailService : public Thumbnails {
protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/update-mime-database", kPython.c_str()})
            if (!Exists(tool))
                GTEST_SKIP() << tool << " is absent (Debian's shared-mime-info, python3-gi)";
        if (RunToEnd(kPython, {"-c", "import gi"}).Status != 0)
            GTEST_SKIP() << "Debian's python3-gi is absent";
        Thumbnails::SetUp();
        fs::create_directories(Home);
        fs::create_directories(Data / "thumbnailers");
        fs::create_directories(Data / "mime" / "packages");
        fs::copy_file(kEntry, Data / "thumbnailers" / "velkor.thumbnailer");
        fs::copy_file(kMimeType, Data / "mime" / "packages" / "velkor-md2.xml");
        const TRunResult mime =
            RunToEnd("/usr/bin/update-mime-database", {(Data / "mime").string()});
        ASSERT_EQ(mime.Status, 0) << mime.Err;
    }

    TProcessOptions Options(const std::string& path) const {
        TProcessOptions o;
        o.Env = {{"HOME", Home.string()},
                 {"XDG_CACHE_HOME", (Root() / "cache").string()},
                 {"XDG_CONFIG_HOME", (Root() / "config").string()},
                 {"XDG_DATA_HOME", Data.string()},
                 {"XDG_DATA_DIRS", Data.string() + ":/usr/local/share:/usr/share"},
                 {"PATH", path}};
        o.Unset = {"DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"};
        return o;
    }

    // Runs the service driver (thumbnail_service.py) as Program with Args in front of it, PATH
    // and the variables Env, and returns per model the thumbnail saved (or "FAIL message");
    // checks that each model's MIME type is the project's.
    std::map<std::string, std::string>
    Run(const std::string& program, std::vector<std::string> args, const std::string& path,
        const std::vector<std::string>& models,
        const std::vector<std::pair<std::string, std::string>>& env = {}) {
        args.insert(args.end(), models.begin(), models.end());
        TProcessOptions options = Options(path);
        options.Env.insert(options.Env.end(), env.begin(), env.end());
        TChildProcess driver(program, args, options);
        EXPECT_TRUE(driver.Wait(std::chrono::seconds(120)));
        EXPECT_EQ(driver.ExitCode(), 0) << driver.Stderr();
        Log = driver.Stderr();
        std::map<std::string, std::string> thumbnails;
        std::istringstream out(driver.Stdout());
        for (std::string word, file, rest;
             out >> word >> file && std::getline(out >> std::ws, rest);) {
            if (word == "MIME")
                EXPECT_EQ(rest, "model/x-md2") << file;
            else
                thumbnails[file] = word == "OK" ? rest : "FAIL " + rest;
        }
        return thumbnails;
    }

    fs::path Root() const { return Dir.Path(); }
    fs::path Home = Root() / "home";
    fs::path Data = Root() / "data";
    std::string Log; // the driver's stderr: the service's own messages
};

// tumbler, started by the session bus on the first call, runs the entry for each model and
// saves its picture, 128 x 128: the player in its skin with its weapon, and each lone model in
// its own skin.
TEST_F(ThumbnailService, TumblerSavesEachModelsThumbnailInTheCache) {
    if (!Exists("/usr/bin/dbus-run-session") ||
        !Exists("/usr/share/dbus-1/services/org.xfce.Tumbler.Thumbnailer1.service"))
        GTEST_SKIP() << "Debian's tumbler or dbus-daemon is absent";
    const std::vector<std::string> models = {Model("zoo/tris.md2"), Model("zoo/alien.md2"),
                                             Model("zoo/w_bfg.md2")};
    std::map<std::string, std::string> thumbnails =
        Run("/usr/bin/dbus-run-session", {"--", kPython, kService, "tumbler"},
            kBuild + ":/usr/bin:/bin", models);
    const auto colours = [&](const std::string& model) {
        const std::string& thumbnail = thumbnails[model];
        EXPECT_EQ(thumbnail.rfind((Root() / "cache/thumbnails/normal/").string(), 0), 0u)
            << model << ": " << thumbnail << "\n"
            << Log;
        platform::TBitmap picture;
        if (!fs::is_regular_file(thumbnail)) return TSceneColours{};
        platform::LoadPicture(thumbnail, picture);
        EXPECT_EQ(picture.Width(), 128);
        EXPECT_EQ(picture.Height(), 128);
        return SceneColours(picture);
    };
    const TSceneColours player = colours(models[0]), alien = colours(models[1]),
                        weapon = colours(models[2]);
    EXPECT_GT(player.Green, 2000);
    EXPECT_GT(alien.Red, 4000);
    EXPECT_EQ(alien.Green, 0);
    EXPECT_GT(weapon.Yellow, 4000);
    EXPECT_EQ(weapon.Green, 0);
}

// GNOME's factory runs the entry under bubblewrap, where only /usr (and the system's library
// folders) and the model, renamed /tmp/gnome-desktop-file-to-thumbnail.md2, are visible. The
// build's velkor-tool is made visible as /usr/local/bin/velkor-tool, the installed tool's
// place, with its drawing program velkor-tool-render beside it, in a mount namespace of the test's
// own (root, or a user namespace mapping the user to root). Alone, without a skin to be seen, each
// model is drawn lit from its normals: a grey that varies over it.
TEST_F(ThumbnailService, GnomesSandboxedFactorySavesEachModelsThumbnailInTheCache) {
    if (!Exists("/usr/bin/bwrap") ||
        !Exists("/usr/lib/x86_64-linux-gnu/girepository-1.0/GnomeDesktop-3.0.typelib") ||
        !Exists("/usr/local/bin"))
        GTEST_SKIP() << "Debian's bubblewrap or gir1.2-gnomedesktop-3.0 is absent";
    // Mounts the tool ($0) and its drawing program ($0-render) where the sandbox sees them, then
    // runs the driver.
    const std::string mount =
        "mount -t tmpfs velkor-test /usr/local/bin && "
        "touch /usr/local/bin/velkor-tool /usr/local/bin/velkor-tool-render && "
        "mount --bind \"$0\" /usr/local/bin/velkor-tool && "
        "mount --bind \"$0-render\" /usr/local/bin/velkor-tool-render";
    std::vector<std::string> args = {"--mount", "--propagation", "private", "/bin/sh", "-c"};
    if (::geteuid() != 0) args.insert(args.begin(), "--map-root-user");
    std::vector<std::string> probe = args;
    probe.insert(probe.end(), {mount, kBuild + "/velkor-tool"});
    if (const TRunResult r = RunToEnd("/usr/bin/unshare", probe); r.Status != 0)
        GTEST_SKIP() << "no mount namespace of the test's own to show the tool in: " << r.Err;
    args.insert(args.end(),
                {mount + " && exec \"$@\"", kBuild + "/velkor-tool", kPython, kService, "gnome"});
    // A sanitized build's leak check stops the process's threads with ptrace, which the
    // factory's seccomp filter refuses (LeakSanitizer's "fatal error"): off in the sandbox
    // alone; the other tests check the same drawing for leaks.
    std::vector<std::pair<std::string, std::string>> env;
    if (const char* asan = std::getenv("ASAN_OPTIONS"))
        env.emplace_back("ASAN_OPTIONS", std::string(asan) + ":detect_leaks=0");
    const std::vector<std::string> models = {Model("zoo/tris.md2"), Model("bare/statue.md2")};
    std::map<std::string, std::string> thumbnails =
        Run("/usr/bin/unshare", args, "/usr/local/bin:/usr/bin:/bin", models, env);
    for (const std::string& model : models) {
        SCOPED_TRACE(model);
        const std::string& thumbnail = thumbnails[model];
        ASSERT_EQ(thumbnail.rfind((Root() / "cache/thumbnails/normal/").string(), 0), 0u)
            << thumbnail << "\n"
            << Log;
        platform::TBitmap picture;
        platform::LoadPicture(thumbnail, picture);
        EXPECT_EQ(picture.Width(), 128);
        EXPECT_EQ(picture.Height(), 128);
        const TSceneColours grey = SceneColours(picture);
        EXPECT_GT(grey.Grey, 4000);
        EXPECT_EQ(grey.Red + grey.Green + grey.Yellow, 0);
        if (model == models[1]) {
            EXPECT_GT(grey.GreySpread(), 40) << "one flat grey";
        }
    }
}

} // namespace
