// What a staged file flushes to disk: every Durable file's bytes before its name; its folder's
// entry at once for a file on its own, once at the end for a batch of files (TFolderSync),
// however many files the batch published there; nothing for a Cached file. The flushes are
// counted by this program's own fsync, which stands in for the C library's (the executable's
// definition is the one every call of the process binds to) and passes each call on.
#include "platform/staged_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

int FileSyncs = 0;   // fsync calls on regular files
int FolderSyncs = 0; // fsync calls on folders

} // namespace

extern "C" int fsync(int fd) {
    struct stat s {};
    if (::fstat(fd, &s) == 0) ++(S_ISDIR(s.st_mode) ? FolderSyncs : FileSyncs);
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using platform::TDurability;
using platform::TFolderSync;
using platform::TStagedFile;

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The I-th file of a batch; the fourth replaces a file that was there. Appended, not added:
// "p" + a temporary string trips GCC 12's -Wrestrict.
std::string Leaf(int i) {
    if (i == 3) return "old3.png";
    std::string leaf("p");
    return leaf.append(std::to_string(i)).append(".png");
}

// A picture-sized body, different for each file, so that a short or swapped file shows.
std::string Body(int i) {
    return std::string(20000, static_cast<char>('a' + i % 26)).append(std::to_string(i));
}

void Stage(const fs::path& folder, const std::string& leaf, const std::string& body,
           TDurability keep, TFolderSync* batch) {
    const std::string path = (folder / leaf).string();
    TStagedFile file(folder.string(), path, keep);
    file.Write(body.data(), body.size());
    if (batch)
        file.Replace(path, *batch);
    else
        file.Replace(path);
}

// One file on its own, as before batches: its bytes and then its folder, at once.
TEST(StagedFileSync, AFileOnItsOwnFlushesItsBytesThenItsFolder) {
    TempDir dir;
    struct TCase {
        TDurability Keep;
        int Files, Folders;
    };
    for (const TCase& c : {TCase{TDurability::Durable, 1, 1}, TCase{TDurability::Cached, 0, 0}}) {
        FileSyncs = FolderSyncs = 0;
        Stage(dir.Path(), "one.png", Body(1), c.Keep, nullptr);
        EXPECT_EQ(FileSyncs, c.Files);
        EXPECT_EQ(FolderSyncs, c.Folders);
        EXPECT_EQ(Contents(dir.Path() / "one.png"), Body(1));
    }
}

// A batch into one folder: new names and replaced files, each complete under its name with its
// bytes flushed before it; the folder flushed once, by Sync and not before, and not again by a
// second Sync or the batch's end. A file reached through a link into another folder adds that
// folder, once; a Cached file of the batch adds nothing.
TEST(StagedFileSync, ABatchFlushesEachFileAndEachFolderOnce) {
    TempDir dir;
    const fs::path folder = dir.Path() / "out", other = dir.Path() / "other";
    fs::create_directories(folder);
    fs::create_directories(other);
    std::ofstream(folder / "old3.png") << "the old picture";
    std::ofstream(other / "target.png") << "the old target";
    fs::create_symlink(other / "target.png", folder / "linked.png");

    FileSyncs = FolderSyncs = 0;
    constexpr int kCount = 12;
    {
        TFolderSync batch;
        for (int i = 0; i < kCount; ++i) {
            Stage(folder, Leaf(i), Body(i), TDurability::Durable, &batch);
        }
        EXPECT_EQ(FileSyncs, kCount);
        EXPECT_EQ(FolderSyncs, 0);
        batch.Sync();
        EXPECT_EQ(FolderSyncs, 1);
        batch.Sync();
        EXPECT_EQ(FolderSyncs, 1) << "a second Sync flushes nothing new";

        Stage(folder, "linked.png", Body(kCount), TDurability::Durable, &batch);
        Stage(folder, "p0.png", Body(kCount + 1), TDurability::Durable, &batch);
        Stage(folder, "cached.png", Body(kCount + 2), TDurability::Cached, &batch);
        EXPECT_EQ(FileSyncs, kCount + 2);
        EXPECT_EQ(FolderSyncs, 1);
    } // the batch's end flushes what is left: the other folder and this one, once each
    EXPECT_EQ(FolderSyncs, 3);

    for (int i = 1; i < kCount; ++i)
        EXPECT_EQ(Contents(folder / Leaf(i)), Body(i)) << Leaf(i);
    EXPECT_EQ(Contents(folder / "p0.png"), Body(kCount + 1));
    EXPECT_TRUE(fs::is_symlink(folder / "linked.png"));
    EXPECT_EQ(Contents(other / "target.png"), Body(kCount));
    EXPECT_EQ(Contents(folder / "cached.png"), Body(kCount + 2));
    // Nothing else: no temporary file left behind in either folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), {}), kCount + 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(other), {}), 1);
}

} // namespace
