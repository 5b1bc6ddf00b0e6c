// Model folders inside archives that the tests write themselves (a PAK and a ZIP with stored
// entries, names in mixed letter case; a ZIP of compressed entries): the loaders read them as
// they read loose files, the archives list as folders, velkor-tool checks them, entries say
// their compression method, and a damaged archive or a missing entry is refused with a message
// naming the archive and the entry.
#include "app/roster_file.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "platform/bytes.h"
#include "platform/files.h"
#include "platform/ini.h"
#include "platform/picture.h"
#include "resources/file_maps.h"
#include "support/archive_writer.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace testing_support;
namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

struct TKind {
    const char* Extension;
    Bytes (*Make)(const TArchiveFiles&);
};
const TKind kKinds[] = {{".pak", MakePak}, {".pk3", MakeZip}, {".zip", MakeZip}};
// A kind shows as its extension where GoogleTest prints the parameter.
void PrintTo(const TKind& kind, std::ostream* os) {
    *os << kind.Extension;
}

class Archives : public ::testing::TestWithParam<TKind> {
protected:
    void SetUp() override { RegisterFileFormats(); }
    void TearDown() override { UnregisterFileFormats(); }
    // Writes the archive "players<ext>" of Files and returns its path.
    std::string Write(const TArchiveFiles& files, const std::string& stem = "players") {
        return Dir.Write(stem + GetParam().Extension, GetParam().Make(files));
    }
    // Writes "players<ext>" holding every file of the real players First and Second, stored as
    // MixCase("players/NAME/FILE").
    std::string WritePlayers(const std::string& first, const std::string& second) {
        const fs::path players = SharedDataDir() / "players";
        TArchiveFiles files = FolderFiles(players / first, "players/" + first + "/");
        for (auto& f : FolderFiles(players / second, "players/" + second + "/"))
            files.push_back(std::move(f));
        return Write(files);
    }
    std::string MessageOf(const std::string& name) {
        try {
            TFileMapping mapping(name);
        } catch (const std::exception& e) {
            return e.what();
        }
        return "(loaded)";
    }
    TempDir Dir;
};

INSTANTIATE_TEST_SUITE_P(Kinds, Archives, ::testing::ValuesIn(kKinds),
                         [](const auto& kind) { return std::string(kind.param.Extension + 1); });

// Every file of two real players, from the archive under lower-case names, holds the loose
// file's bytes; models and skins load from there as they do loose.
TEST_P(Archives, RealPlayersReadAsLooseFilesUnderAnyLetterCase) {
    VELKOR_REQUIRE_SHARED_DATA();
    const fs::path players = SharedDataDir() / "players";
    const std::string archive = WritePlayers("barny", "fulimo");

    for (const char* folder : {"barny", "fulimo"})
        for (const auto& e : fs::directory_iterator(players / folder)) {
            const std::string leaf = Lower(e.path().filename().string());
            const std::string name = archive + "/players/" + folder + "/" + leaf;
            SCOPED_TRACE(name);
            const Bytes loose = ReadFileBytes(e.path());
            const TFileMapping mapping(name);
            ASSERT_EQ(mapping.Size, loose.size());
            EXPECT_TRUE(std::equal(loose.begin(), loose.end(), mapping.Memory));
            EXPECT_EQ(mapping.GetPointer(mapping.Size), mapping.Memory + mapping.Size);
            EXPECT_THROW(mapping.GetPointer(mapping.Size + 1), platform::Exception);
            if (leaf.ends_with(".pcx") && !leaf.ends_with("_i.pcx")) {
                platform::TBitmap fromArchive, fromFolder;
                platform::LoadPicture(name, fromArchive);
                platform::LoadPicture(e.path().string(), fromFolder);
                EXPECT_EQ(fromArchive.Width(), fromFolder.Width());
                EXPECT_EQ(fromArchive.PixelRGB(7, 9), fromFolder.PixelRGB(7, 9));
            }
        }
    EXPECT_EQ(TModelInstance(nullptr, archive + "/players/fulimo/tris.md2").FrameCount(), 198);
}

TEST_P(Archives, ArchivesAndTheirFoldersListAsFolders) {
    const std::string archive =
        Write({{"Players/Hero/Tris.MD2", {1}}, {"Players/Hero/red.pcx", {2}}, {"README", {3}}});
    EXPECT_EQ(platform::PathKind(archive), platform::TPathKind::Folder);
    EXPECT_EQ(platform::PathKind(archive + "/players/HERO"), platform::TPathKind::Folder);
    EXPECT_EQ(platform::PathKind(archive + "/players/hero/tris.md2"), platform::TPathKind::File);
    EXPECT_EQ(platform::PathKind(archive + "/players/nobody"), platform::TPathKind::Missing);

    const auto names = [](const std::vector<platform::TFolderEntry>& entries) {
        std::vector<std::string> out;
        for (const auto& e : entries)
            out.push_back(e.Name + (e.Folder ? "/" : ""));
        return out;
    };
    EXPECT_EQ(names(platform::ListFolder(archive)),
              (std::vector<std::string>{"Players/", "README"}));
    EXPECT_EQ(names(platform::ListFolder(archive + "/PLAYERS/hero/")),
              (std::vector<std::string>{"Tris.MD2", "red.pcx"}));
    EXPECT_THROW(platform::ListFolder(archive + "/README"), platform::Exception);
}

// What is refused, with the message: the name as asked for, and for a damaged archive the
// archive's own path too.
TEST_P(Archives, DamagedArchivesAndMissingEntriesAreRefusedWithTheirNames) {
    const TArchiveFiles files = {{"hero/tris.md2", Bytes(100, 7)}, {"hero/empty.pcx", {}}};
    const std::string good = Write(files);
    EXPECT_EQ(MessageOf(good + "/hero/nobody.md2"), "Unable to open " + good + "/hero/nobody.md2");
    EXPECT_EQ(MessageOf(good + "/nobody/tris.md2"), "Unable to open " + good + "/nobody/tris.md2");
    EXPECT_EQ(MessageOf(good + "/hero"), "Unable to open " + good + "/hero");
    EXPECT_EQ(MessageOf(good + "/hero/empty.pcx"), "Empty file " + good + "/hero/empty.pcx");
    EXPECT_EQ(MessageOf(good + "/hero/tris.md2"), "(loaded)");

    Bytes bytes = GetParam().Make(files);
    struct TDamage {
        const char* Name;
        Bytes Contents;
    };
    const TDamage damages[] = {
        {"garbage", Bytes(200, 0x55)},
        {"directory-cut", Bytes(bytes.begin(), bytes.end() - 30)},
        {"entry-past-the-end",
         [&] {
             // The first entry's lengths in the directory reach past the end of the file.
             Bytes b = bytes;
             const auto set32 = [&b](std::size_t at, std::uint32_t v) {
                 platform::StoreLE32(b.data() + at, v);
             };
             const auto get32 = [&b](std::size_t at) { return platform::LoadLE32(b.data() + at); };
             if (std::string(GetParam().Extension) == ".pak") {
                 set32(get32(4) + 60, 100000);
             } else {
                 const std::size_t central = get32(b.size() - 22 + 16);
                 set32(central + 20, 100000);
                 set32(central + 24, 100000);
             }
             return b;
         }()},
    };
    for (const TDamage& d : damages) {
        SCOPED_TRACE(d.Name);
        const std::string archive =
            Dir.Write(std::string(d.Name) + GetParam().Extension, d.Contents);
        const std::string name = archive + "/hero/tris.md2";
        const std::string want = "Unable to open " + name + ": damaged archive " + archive + " (";
        EXPECT_EQ(MessageOf(name).substr(0, want.size()), want) << MessageOf(name);
        platform::TBitmap picture;
        try {
            platform::LoadPicture(archive + "/hero/red.pcx", picture);
            ADD_FAILURE() << "loaded";
        } catch (const platform::Exception& e) {
            EXPECT_NE(std::string(e.what()).find(archive + "/hero/red.pcx"), std::string::npos)
                << e.what();
        }
    }
}

// An archived file is read into memory whole, so one that declares more than any model or
// picture can take (a deflated entry can declare 4 GiB and inflate to it from a few megabytes)
// is refused by its declared size, before a byte of it is read. Here a PAK entry of 300 MiB,
// its data a hole in a sparse file.
TEST(ArchiveLimits, AnEntryLargerThanAnyModelOrPictureIsRefusedUnread) {
    TempDir dir;
    constexpr std::uint32_t size = 300u << 20;
    Bytes pak = MakePak({{"hero/tris.md2", Bytes(4, 0)}});
    const std::uint32_t record = platform::LoadLE32(&pak[4]); // the entry's directory record
    platform::StoreLE32(&pak[record + 60], size);
    const std::string archive = dir.Write("big.pak", pak);
    fs::resize_file(archive, std::uintmax_t{platform::LoadLE32(&pak[record + 56])} + size);

    const std::string name = archive + "/hero/tris.md2";
    std::vector<std::uint8_t> out;
    try {
        platform::ReadArchivedFile(name, out);
        ADD_FAILURE() << "read " << out.size() << " bytes";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "File too large " + name +
                      ": 314572800 bytes, more than the 268435456 a file read into memory "
                      "may have");
    }
    EXPECT_TRUE(out.empty());
}

// velkor-tool check passes a model folder inside an archive, and the players folder of one.
TEST_P(Archives, VelkorToolChecksRealPlayersInsideArchives) {
    VELKOR_REQUIRE_SHARED_DATA();
    const std::string archive = WritePlayers("vicar", "zarlag");
    const std::string tool = VELKOR_BINARY_DIR "/velkor-tool";
    for (const std::string& target : {archive + "/players/vicar", archive}) {
        SCOPED_TRACE(target);
        const TRunResult r = RunToEnd(tool, {"check", target});
        EXPECT_EQ(r.Status, 0) << r.Out << r.Err;
        EXPECT_EQ(r.Err, "");
        // Folders found in the archive are named as stored there.
        EXPECT_NE(Lower(r.Out).find(Lower("OK   " + archive + "/players/vicar/tris.md2\n")),
                  std::string::npos)
            << r.Out;
        EXPECT_NE(Lower(r.Out).find(Lower(archive + "/players/vicar/vernon.pcx\n")),
                  std::string::npos);
    }
    const TRunResult missing = RunToEnd(tool, {"check", archive + "/players/nobody"});
    EXPECT_EQ(missing.Status, 1);
    EXPECT_NE(missing.Err.find("Unable to open " + archive + "/players/nobody"), std::string::npos)
        << missing.Err;
}

// ZIP entries are read in every method libzip reads, bzip2 as well as stored and deflated, and
// each says its method; a PAK's entries are stored. An entry of a method libzip does not read
// (xz here, its number put into a stored entry's headers) says its method too, and is refused
// when it is read.
TEST(ArchiveMethods, EntriesSayTheirMethodAndReadInEveryMethodLibzipReads) {
    Bytes model(5000);
    for (std::size_t i = 0; i < model.size(); ++i)
        model[i] = static_cast<std::uint8_t>(i % 251 < 100 ? 7 : i * 13);
    TempDir dir;
    const std::string zip =
        dir.Write("methods.pk3", MakeZipCompressed({{0, {"hero/stored.md2", model}},
                                                    {8, {"hero/deflated.md2", model}},
                                                    {12, {"hero/bzip2.md2", model}}}));
    Bytes xz = MakeZip({{"hero/xz.md2", model}});
    platform::StoreLE16(&xz[8], 95);                           // the local header's method
    platform::StoreLE16(&xz[30 + 11 + model.size() + 10], 95); // the directory record's
    const std::string xzZip = dir.Write("xz.zip", xz);
    const std::string pak = dir.Write("methods.pak", MakePak({{"hero/stored.md2", model}}));
    const struct {
        std::string Archive;
        const char* Entry;
        std::uint16_t Method;
        const char* Name;
    } cases[] = {
        {zip, "hero/stored.md2", 0, "stored"}, {zip, "hero/deflated.md2", 8, "deflated"},
        {zip, "hero/bzip2.md2", 12, "bzip2"},  {pak, "hero/stored.md2", 0, "stored"},
        {xzZip, "hero/xz.md2", 95, "xz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Archive + "/" + c.Entry);
        const std::shared_ptr<const platform::TArchive> archive = platform::OpenArchive(c.Archive);
        EXPECT_EQ(archive->CompressionMethod(c.Entry), c.Method);
        EXPECT_EQ(platform::CompressionMethodName(c.Method), c.Name);
        const std::string name = c.Archive + "/" + c.Entry;
        if (c.Method == 95) {
            try {
                TFileMapping mapping(name);
                ADD_FAILURE() << "read";
            } catch (const platform::Exception& e) {
                EXPECT_EQ(std::string(e.what()), "Unable to open " + name + ": damaged archive " +
                                                     c.Archive +
                                                     " (stored in a way this program cannot read)");
            }
            continue;
        }
        const TFileMapping mapping(name);
        EXPECT_TRUE(
            std::equal(model.begin(), model.end(), mapping.Memory, mapping.Memory + mapping.Size));
    }
    EXPECT_THROW(platform::OpenArchive(zip)->CompressionMethod("hero"), platform::EArchive);
    EXPECT_EQ(platform::CompressionMethodName(99), "method 99");
}

// What is no PAK or ZIP archive whatever its name, and what is wrong with a damaged one, in
// words: the same reason through a model file, a picture and a player named on the command line.
TEST(HostileArchives, EachDamageIsNamedInWords) {
    RegisterFileFormats();
    const TArchiveFiles files = {{"hero/tris.md2", Bytes(100, 7)}, {"hero/red.pcx", Bytes(10, 1)}};
    const Bytes pak = MakePak(files), zip = MakeZip(files);
    // A GRP archive: "KenSilverman", a count, 16-byte records (12-byte name, size), the data.
    Bytes grp = {'K', 'e', 'n', 'S', 'i', 'l', 'v', 'e', 'r', 'm', 'a', 'n', 1, 0, 0, 0};
    for (const char c : std::string("TRIS.MD2\0\0\0\0", 12))
        grp.push_back(static_cast<std::uint8_t>(c));
    grp.insert(grp.end(), {4, 0, 0, 0, 1, 2, 3, 4});
    const auto with32 = [](Bytes b, std::size_t at, std::uint32_t v) {
        platform::StoreLE32(b.data() + at, v);
        return b;
    };
    struct TCase {
        const char* Name;
        Bytes Contents;
        const char* Reason;
    };
    const TCase cases[] = {
        {"grp.pak", grp, "not a PAK or ZIP archive"},
        {"grp.pk3", grp, "not a PAK or ZIP archive"},
        {"garbage.zip", Bytes(200, 0x55), "not a PAK or ZIP archive"},
        {"pak-directory.pak", with32(pak, 4, 1u << 30), "directory past the end of the file"},
        {"zip-directory.zip", with32(zip, zip.size() - 22 + 16, 1u << 30),
         "directory past the end of the file"},
        {"pak-header.pak", Bytes(pak.begin(), pak.begin() + 6), "cut short"},
        {"zip-cut.pk3", Bytes(zip.begin(), zip.begin() + zip.size() / 2), "cut short"},
    };
    TempDir dir;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string archive = dir.Write(c.Name, c.Contents);
        const std::string tail = ": damaged archive " + archive + " (" + c.Reason + ")";
        for (const std::string& name : {archive + "/hero/tris.md2", archive + "/hero/red.pcx"}) {
            try {
                TFileMapping mapping(name);
                ADD_FAILURE() << "read " << name;
            } catch (const platform::Exception& e) {
                EXPECT_EQ(std::string(e.what()), "Unable to open " + name + tail);
            }
        }
        try {
            RosterEntryForPlayer(archive + "/hero/red");
            ADD_FAILURE() << "a player";
        } catch (const platform::Exception& e) {
            EXPECT_EQ(std::string(e.what()), "Unable to open " + archive + "/hero/red" + tail);
        }
    }
    UnregisterFileFormats();
}

long PeakKilobytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A 7z archive named .pak whose one solid block (-ms=8g) holds 300 MiB before a small skin:
// entered, it would be inflated whole to give the skin. It is refused before anything is inflated.
TEST(HostileArchives, ASevenZipArchiveNamedPakIsRefusedUninflated) {
    if (RunToEnd("/bin/sh", {"-c", "command -v 7z"}).Status != 0)
        GTEST_SKIP() << "7z is not installed (scripts/install-deps installs p7zip-full)";
    TempDir dir;
    fs::create_directories(dir.Path() / "in" / "hero");
    fs::resize_file(dir.Write("in/hero/0filler.pcx", Bytes(1, 0)), 300u << 20);
    dir.Write("in/hero/red.pcx", Bytes(100, 1));
    const std::string archive = (dir.Path() / "solid.pak").string();
    const TRunResult made = RunToEnd(
        "7z", {"a", "-t7z", "-ms=8g", "-mx=1", archive + ".7z", "hero"}, dir.Path() / "in");
    ASSERT_EQ(made.Status, 0) << made.Out << made.Err;
    fs::rename(archive + ".7z", archive);
    fs::remove_all(dir.Path() / "in");

    const long before = PeakKilobytes();
    std::vector<std::uint8_t> out;
    try {
        platform::ReadArchivedFile(archive + "/hero/red.pcx", out);
        ADD_FAILURE() << "read " << out.size() << " bytes";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Unable to open " + archive +
                                             "/hero/red.pcx: damaged archive " + archive +
                                             " (not a PAK or ZIP archive)");
    }
    EXPECT_LT(PeakKilobytes() - before, 16 * 1024) << "kilobytes more at the peak";
}

// A file replaced by a FIFO while it is being opened, again and again: no reader waits for a
// writer, whether it opens an archive, a picture, a model or a roster file. A watchdog releases
// an open that waits (by opening the FIFO for writing) and counts it.
TEST(HostileFiles, AFileSwappedForAFifoIsNeverWaitedFor) {
    RegisterFileFormats();
    const fs::path ranger = fs::path(VELKOR_BINARY_DIR) / "players" / "ranger";
    struct TCase {
        const char* Leaf;
        Bytes Contents;
        std::function<void(const std::string&)> Open;
    };
    const TCase cases[] = {
        {"players.zip", MakeZip({{"hero/tris.md2", Bytes(8, 1)}}),
         [](const std::string& path) {
             std::vector<std::uint8_t> out;
             platform::ReadArchivedFile(path + "/hero/tris.md2", out);
         }},
        {"skin.pcx", ReadFileBytes(ranger / "ranger.pcx"),
         [](const std::string& path) {
             platform::TBitmap picture;
             platform::LoadPicture(path, picture);
         }},
        {"tris.md2", ReadFileBytes(ranger / "tris.md2"),
         [](const std::string& path) { TFileMapping mapping(path); }},
        {"velkor.ini", Bytes{'[', 'V', ']', '\n'},
         [](const std::string& path) { platform::TIniFile ini(path); }},
    };
    const auto now = [] {
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now().time_since_epoch())
                                     .count());
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Leaf);
        TempDir dir;
        const std::string regular = dir.Write("regular", c.Contents);
        const std::string fifo = (dir.Path() / "fifo").string();
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        const std::string path = (dir.Path() / c.Leaf).string();
        const std::string staged = (dir.Path() / "staged").string();
        ASSERT_EQ(::link(regular.c_str(), path.c_str()), 0);

        std::atomic<bool> stop{false};
        std::atomic<long> openingSince{0}; // steady-clock milliseconds; 0 while not opening
        std::atomic<int> waited{0};
        std::thread swapper([&] {
            for (bool toFifo = true; !stop; toFifo = !toFifo) {
                ::unlink(staged.c_str());
                if (::link((toFifo ? fifo : regular).c_str(), staged.c_str()) == 0)
                    ::rename(staged.c_str(), path.c_str());
            }
        });
        std::thread watchdog([&] {
            while (!stop) {
                const long since = openingSince;
                if (since != 0 && now() - since > 1000) {
                    ++waited;
                    const int w = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (w >= 0) ::close(w);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        const long end = now() + 1500;
        int opens = 0;
        while (now() < end) {
            openingSince = now();
            try {
                c.Open(path);
            } catch (const platform::Exception&) {
            }
            openingSince = 0;
            ++opens;
        }
        stop = true;
        swapper.join();
        watchdog.join();
        EXPECT_EQ(waited, 0) << "opens that waited for a writer, of " << opens;
    }
    UnregisterFileFormats();
}

// A ZIP of 300,000 entries holding one player: within one session its directory is read once,
// and every lookup in it takes about constant time, so the whole player loads in a moment.
TEST(HostileArchives, APlayerAmongThreeHundredThousandEntriesLoadsAtOnce) {
    RegisterFileFormats();
    TArchiveFiles files =
        FolderFiles(fs::path(VELKOR_BINARY_DIR) / "players" / "ranger", "players/ranger/");
    for (int i = 0; i < 300000; ++i)
        files.push_back({"junk/" + std::to_string(i % 100) + "/" + std::to_string(i), {}});
    TempDir dir;
    const std::string archive = dir.Write("many.zip", MakeZip(files));

    const auto start = std::chrono::steady_clock::now();
    {
        const platform::TArchiveSession session;
        const TRosterEntry entry = RosterEntryForPlayer(archive + "/players/ranger");
        for (const std::string& name :
             {entry.BodyModel(), entry.BodySkin(), entry.WeaponModel(), entry.WeaponSkin()}) {
            SCOPED_TRACE(name);
            EXPECT_GT(TFileMapping(name).Size, 0u);
        }
        EXPECT_EQ(TModelInstance(nullptr, entry.BodyModel()).FrameCount() > 0, true);
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A generous bound: reading the directory once is well under a second; once per file
    // lookup, as before, it took tens of seconds.
    EXPECT_LT(seconds, 10.0);
    UnregisterFileFormats();
}

} // namespace
