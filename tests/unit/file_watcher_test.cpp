// The file watcher on a real folder: which ways of changing a file are a change, when a change
// is over, and that each is returned once. Times are given to Poll, so nothing sleeps.
#include "platform/file_watcher.h"

#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using platform::TFileWatcher;
using testing_support::TempDir;

// The stream is a temporary, destroyed at the end of the statement, so the file is written and
// closed before this returns: each call is one complete open, write and close. The default mode
// empties an existing file first; std::ios::app keeps its text and adds to it.
void WriteText(const fs::path& File, const std::string& Text,
               std::ios::openmode Mode = std::ios::trunc) {
    std::ofstream(File, std::ios::binary | Mode) << Text;
}

// Each case runs in a fresh folder: skin.pcx is written, the watch begins, the case acts, then
// Poll is called with three made-up times. The first must return nothing, the second the expected
// list and the third nothing again, since a change once returned is spent.
TEST(FileWatcher, WritesRenamesAndNewFilesAreChangesOtherUsesAreNot) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> act; // on the folder, which holds skin.pcx
        // File names within the folder, in the order Poll must return them, since whole vectors
        // are compared. An empty list means the act is no change.
        std::vector<std::string> changed;
    };
    const Case cases[] = {
        {"written in place", [](auto& d) { WriteText(d / "skin.pcx", "new"); }, {"skin.pcx"}},
        {"written, closed, opened again and appended to: one change",
         [](auto& d) {
             WriteText(d / "skin.pcx", "new");
             WriteText(d / "skin.pcx", "more", std::ios::app);
         },
         {"skin.pcx"}},
        {"an editor's save: a temporary file renamed over it",
         [](auto& d) {
             // The temporary file is itself new in the watched folder, yet only skin.pcx is
             // expected: a name that has been renamed away by the time of the Poll is not
             // returned.
             WriteText(d / ".skin.pcx.swp", "new");
             fs::rename(d / ".skin.pcx.swp", d / "skin.pcx");
         },
         {"skin.pcx"}},
        {"a file from elsewhere moved over it",
         [](auto& d) {
             // The parent is the test's own temporary folder, which is not watched, so all the
             // watcher can see is the file's arrival. Being beside the folder also keeps the
             // rename on one file system, which rename needs.
             WriteText(d.parent_path() / "elsewhere.pcx", "new");
             fs::rename(d.parent_path() / "elsewhere.pcx", d / "skin.pcx");
         },
         {"skin.pcx"}},
        {"a new file, then another",
         [](auto& d) {
             // Written in reverse alphabetical order on purpose: the expected list has b.pcx
             // first, so it pins the order of writing and not a sort by name.
             WriteText(d / "b.pcx", "b");
             WriteText(d / "a.pcx", "a");
         },
         {"b.pcx", "a.pcx"}},
        {"read", [](auto& d) { std::ifstream(d / "skin.pcx").get(); }, {}},
        {"opened for writing and closed unwritten",
         [](auto& d) { ::close(::open((d / "skin.pcx").c_str(), O_WRONLY)); },
         {}},
        {"its mode changed", [](auto& d) { ::chmod((d / "skin.pcx").c_str(), 0600); }, {}},
        {"removed", [](auto& d) { fs::remove(d / "skin.pcx"); }, {}},
        {"moved out of the folder",
         [](auto& d) { fs::rename(d / "skin.pcx", d.parent_path() / "gone.pcx"); },
         {}},
        {"a subfolder made", [](auto& d) { fs::create_directory(d / "sub"); }, {}},
        {"the folder removed, made again and a file copied in",
         [](auto& d) {
             fs::remove_all(d);
             fs::create_directory(d);
             WriteText(d / "tris.md2", "copied");
         },
         {"tris.md2"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const fs::path folder = dir.Path() / "players";
        fs::create_directory(folder);
        // Written before Watch is called, so that this first content is not itself a change.
        WriteText(folder / "skin.pcx", "old");
        TFileWatcher watcher;
        // The folder is given with a trailing slash here and without one in the next test. The
        // expected paths are joined by fs::path and hold a single slash, so Watch must not double
        // it.
        ASSERT_TRUE(watcher.Watch(folder.string() + "/"));
        const auto t0 = TFileWatcher::TClock::now();
        c.act(folder);
        EXPECT_TRUE(watcher.Poll(t0).empty()) << "not settled yet";
        std::vector<std::string> expected;
        for (const std::string& name : c.changed)
            expected.push_back((folder / name).string());
        // Exactly SettleTime after the first Poll is already enough: the bound is inclusive.
        EXPECT_EQ(watcher.Poll(t0 + TFileWatcher::SettleTime), expected);
        EXPECT_TRUE(watcher.Poll(t0 + std::chrono::seconds(5)).empty()) << "returned once";
    }
}

// A watched folder that goes is watched again once it is back, however long after: every file it
// then holds is a change, and so is every later write.
TEST(FileWatcher, AFolderThatGoesIsWatchedAgainOnceItIsBack) {
    struct Case {
        const char* what;
        std::function<void(const fs::path&)> act; // on the folder, which holds skin.pcx
    };
    const Case cases[] = {
        {"removed", [](auto& d) { fs::remove_all(d); }},
        {"moved elsewhere",
         [](auto& d) {
             // The renamed folder is still the same directory, so a watch tied to it and not to
             // its path would see this write. Nothing may come of it.
             fs::rename(d, d.parent_path() / "moved");
             WriteText(d.parent_path() / "moved" / "skin.pcx", "not in the watched folder");
         }},
        {"the folder above it removed", [](auto& d) { fs::remove_all(d.parent_path()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        // Two levels deep, so that a case can remove the parent as well and still leave the
        // temporary folder standing.
        const fs::path folder = dir.Path() / "players" / "hero";
        fs::create_directories(folder);
        WriteText(folder / "skin.pcx", "old");
        TFileWatcher watcher;
        ASSERT_TRUE(watcher.Watch(folder.string()));
        auto t = TFileWatcher::TClock::now();
        c.act(folder);
        EXPECT_TRUE(watcher.Poll(t).empty());
        EXPECT_TRUE(watcher.Poll(t + std::chrono::seconds(5)).empty()) << "nothing while gone";

        fs::create_directories(folder);
        // Written before skin.pcx but expected after it: the files found in a folder that has come
        // back are listed by name, not in the order of writing.
        WriteText(folder / "tris.md2", "copied");
        WriteText(folder / "skin.pcx", "copied");
        t += std::chrono::seconds(10);
        EXPECT_TRUE(watcher.Poll(t).empty()) << "not settled yet";
        EXPECT_EQ(watcher.Poll(t + TFileWatcher::SettleTime),
                  (std::vector{(folder / "skin.pcx").string(), (folder / "tris.md2").string()}));
        // Shows that the new folder is really watched and was not just listed once on its return:
        // only the file written now may be returned.
        WriteText(folder / "skin.pcx", "written again");
        t += std::chrono::seconds(10);
        EXPECT_TRUE(watcher.Poll(t).empty());
        EXPECT_EQ(watcher.Poll(t + TFileWatcher::SettleTime),
                  std::vector{(folder / "skin.pcx").string()});
    }
}

TEST(FileWatcher, AFileHeldOpenIsOverOnlyOnceItHasBeenQuietAWhile) {
    TempDir dir;
    const std::string file = dir.Write("skin.pcx", std::string("old"));
    TFileWatcher watcher;
    ASSERT_TRUE(watcher.Watch(dir.Path().string()));
    std::FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fputs("half", out);
    // Without the flush the text would wait in the C library's buffer until fclose, and there
    // would be no write to see while the file is open. It also leaves fclose nothing to write, so
    // the last Poll sees a bare close.
    std::fflush(out);
    const auto t0 = TFileWatcher::TClock::now();
    EXPECT_TRUE(watcher.Poll(t0).empty());
    EXPECT_TRUE(watcher.Poll(t0 + TFileWatcher::OpenQuietTime / 2).empty()) << "still open";
    EXPECT_EQ(watcher.Poll(t0 + TFileWatcher::OpenQuietTime), std::vector{file});
    std::fclose(out);
    EXPECT_TRUE(watcher.Poll(t0 + std::chrono::seconds(5)).empty()) << "its close is no change";
}

TEST(FileWatcher, OnlyFoldersCanBeWatchedAndNothingIsReturnedUnwatched) {
    TempDir dir;
    const std::string file = dir.Write("a.pcx", std::string("a"));
    TFileWatcher watcher;
    EXPECT_TRUE(watcher.Poll().empty()) << "nothing watched";
    EXPECT_FALSE(watcher.Watch((dir.Path() / "missing").string()));
    EXPECT_FALSE(watcher.Watch(file));
    // Writes to the very path whose Watch was refused: a failed Watch must leave nothing watched.
    WriteText(file, "b");
    EXPECT_TRUE(watcher.Poll(TFileWatcher::TClock::now() + std::chrono::seconds(5)).empty());
}

} // namespace
