// The INI reader: names in any letter case, trimmed values, comments, file order, repeated keys,
// and missing files, files that are no regular files, and missing sections.
#include "platform/ini.h"

#include "tests/support/test_support.h"

#include <chrono>
#include <filesystem>
#include <optional>
#include <sys/resource.h>

namespace {

// Checks the INI reader from both of its entrances, a file on disk and a text in memory, against
// the one set of expectations gathered here, so that the two cannot drift apart. The remaining
// tests build their own files and cover the edges: paths that cannot be read as a file, which
// leave a reader that answers with defaults and an error text, the size limit, and the time taken
// on very many sections and keys. Those last two compare clock or memory readings, so file
// preparation stays outside the timed part.
void ExpectTheRoster(const platform::TIniFile& ini);

// Starts with a UTF-8 byte order mark, which must not hide the comment behind it; the ';' also
// ends the last hex escape, where a letter from a to f would be taken into it. The lines end in CR
// LF except the last, which has a bare LF, so both endings are read.
const char* const Roster = "\xEF\xBB\xBF; players shown\r\n"
                           "[Options]\r\n"
                           "  Path = models/players/  \r\n"
                           "\r\n"
                           "[Velkor]\r\n"
                           "zz=zarlag/zarlag\r\n"
                           ";p1=commented/out\r\n"
                           "  Alpha =\t\"vicar/vernon\" \r\n"
                           "no equals sign here\r\n"
                           "b = fulimo/fulimo ; not a comment\r\n"
                           "ZZ=second/ignored\r\n"
                           "=no key\r\n"
                           "[options]\r\n"
                           "Path=repeated/section/ignored\r\n"
                           "[ Empty ]\n";

TEST(IniFile, ReadsLikeTheProfileFunctions) {
    testing_support::TempDir dir;
    const platform::TIniFile read(dir.Write("velkor.ini", std::string(Roster)));
    // The braced list holds a copy of the first reader, so a copied TIniFile has to give the same
    // answers too.
    for (const platform::TIniFile& ini : {read, platform::TIniFile::FromContent("v.ini", Roster)})
        ExpectTheRoster(ini);
}

void ExpectTheRoster(const platform::TIniFile& ini) {
    struct Case {
        const char *section, *key, *value;
    };
    // Of two equal keys the first wins (zz, not ZZ), and of two equal sections the first wins
    // (Path is not the repeated one). Quotes around a value go, but a ';' after a value stays part
    // of it; it starts a comment only at the head of a line.
    for (const Case& c :
         {Case{"Options", "Path", "models/players/"}, Case{"OPTIONS", "path", "models/players/"},
          Case{"velkor", "ZZ", "zarlag/zarlag"}, Case{"Velkor", "alpha", "vicar/vernon"},
          Case{"Velkor", "b", "fulimo/fulimo ; not a comment"}, Case{"Velkor", "p1", "(default)"},
          Case{"Velkor", "missing", "(default)"}, Case{"Nowhere", "Path", "(default)"},
          Case{"Empty", "x", "(default)"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.value);
    }
    // Each key appears once, in file order and in the spelling met first. The line without '=' and
    // the line without a key add nothing.
    EXPECT_EQ(ini.ReadSection("VELKOR"), (std::vector<std::string>{"zz", "Alpha", "b"}));
    using TEntries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.ReadSectionEntries("velkor"), (TEntries{{"zz", "zarlag/zarlag"},
                                                          {"Alpha", "vicar/vernon"},
                                                          {"b", "fulimo/fulimo ; not a comment"},
                                                          {"ZZ", "second/ignored"}}))
        << "every line, the repeated key too";
    EXPECT_EQ(ini.RepeatedKeys("Velkor"), std::vector<std::string>{"zz"});
    // The second [options] repeats Path, yet this stays empty: a later section of the same name is
    // not merged into the first.
    EXPECT_TRUE(ini.RepeatedKeys("Options").empty());
    EXPECT_TRUE(ini.Loaded());
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.ReadSection("Empty").empty());
    // An unknown section gives the same empty list as one without keys; SectionExists is what
    // tells them apart.
    EXPECT_TRUE(ini.ReadSection("Nowhere").empty());
    EXPECT_EQ(ini.Error(), "");
}

// Opening a FIFO for reading normally blocks until some process opens it for writing, so a plain
// open would hang here. An empty regular file is the contrast: it counts as loaded.
TEST(IniFile, WhatIsNoRegularFileReadsAsEmptyWithoutWaiting) {
    testing_support::TempDir dir;
    const std::filesystem::path fifo = dir.Path() / "fifo.ini";
    testing_support::MakeFifo(fifo);
    std::filesystem::create_directory(dir.Path() / "folder.ini");
    dir.Write("empty.ini", "");
    struct Case {
        const char* name;
        bool loaded;
    };
    for (const Case& c : {Case{"none.ini", false}, Case{"fifo.ini", false},
                          Case{"folder.ini", false}, Case{"empty.ini", true}}) {
        SCOPED_TRACE(c.name);
        // Built inside the lambda but kept outside it, so that the result can be examined once the
        // guarded call is over.
        std::optional<platform::TIniFile> ini;
        EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(fifo, [&] {
            ini.emplace((dir.Path() / c.name).string());
        })) << "waited for a writer";
        EXPECT_EQ(ini->Loaded(), c.loaded);
        EXPECT_EQ(ini->Error(), c.loaded ? "" : "Unable to open " + (dir.Path() / c.name).string());
        EXPECT_EQ(ini->ReadString("Options", "Path", "d"), "d");
        EXPECT_TRUE(ini->ReadSection("Velkor").empty());
    }
}

// A file of more than MostBytes is refused by its size before anything is read: a sparse file of
// 1 GiB takes neither time nor memory.
TEST(IniFile, ATooLargeFileIsRefusedUnread) {
    constexpr std::size_t Most = platform::TIniFile::MostBytes;
    testing_support::TempDir dir;
    const std::string name = dir.Write("big.ini", "[Velkor]\np=hero/red\n");
    // ru_maxrss is the peak of the whole process and never falls, so only its growth between the
    // two readings says anything about this test.
    rusage before;
    getrusage(RUSAGE_SELF, &before);
    for (const std::size_t size : {Most, Most + 1, std::size_t{1} << 30}) {
        SCOPED_TRACE(size);
        // Growing a file keeps its first bytes and fills the rest with zeros, so [Velkor] is still
        // there to be found at exactly Most bytes. The sizes only rise, so no round cuts the text.
        std::filesystem::resize_file(name, size);
        const auto start = std::chrono::steady_clock::now();
        const platform::TIniFile ini(name);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
        EXPECT_EQ(ini.Loaded(), size == Most);
        EXPECT_EQ(ini.TooLarge(), size > Most);
        EXPECT_EQ(ini.SectionExists("Velkor"), size == Most);
        // The limit is spelled out in the expected text, 4 x 1024 x 1024 = 4194304, so a change of
        // MostBytes has to change this line as well.
        EXPECT_EQ(ini.Error(), size == Most
                                   ? ""
                                   : "File too large " + name + ": " + std::to_string(size) +
                                         " bytes, more than the 4194304 an INI file may have");
    }
    EXPECT_TRUE(platform::TIniFile::FromContent("v.ini", std::string(Most + 1, ';')).TooLarge());
    rusage after;
    getrusage(RUSAGE_SELF, &after);
    EXPECT_LT(after.ru_maxrss - before.ru_maxrss, 64 * 1024) << "KiB more at the peak";
}

// 100,000 sections of one key, then a section of 100,000 lines: keys k0 .. k59999, then k0 ..
// k39999 again. The quadratic reader took about 19 s on such a file; a linear one takes a small
// fraction of a second, even under the sanitizers on two cores.
TEST(IniFile, ManySectionsAndKeysReadInLinearTime) {
    constexpr int Sections = 100000, Lines = 100000, Distinct = 60000;
    std::string text;
    for (int i = 0; i < Sections; ++i)
        text.append("[S").append(std::to_string(i)).append("]\nk=").append(std::to_string(i)) +=
            '\n';
    text += "[Keys]\n";
    // The value is the line's number, which tells repeats apart: k0 is written with 0 and again
    // with 60000, so reading "0" proves that the first one won.
    for (int i = 0; i < Lines; ++i)
        text.append("k")
            .append(std::to_string(i % Distinct))
            .append("=")
            .append(std::to_string(i)) += '\n';
    testing_support::TempDir dir;
    const std::string name = dir.Write("big.ini", text);

    const auto start = std::chrono::steady_clock::now();
    const platform::TIniFile ini(name);
    EXPECT_EQ(ini.ReadString("s0", "K", ""), "0");
    EXPECT_EQ(ini.ReadString("S99999", "k", ""), "99999");
    EXPECT_FALSE(ini.SectionExists("S100000"));
    EXPECT_EQ(ini.ReadString("keys", "K0", ""), "0") << "the first occurrence";
    EXPECT_EQ(ini.ReadString("Keys", "k59999", ""), "59999");
    const std::vector<std::string> keys = ini.ReadSection("Keys");
    ASSERT_EQ(keys.size(), std::size_t{Distinct});
    EXPECT_EQ(keys.back(), "k59999");
    const std::vector<std::string> repeated = ini.RepeatedKeys("Keys");
    ASSERT_EQ(repeated.size(), std::size_t{Lines - Distinct});
    EXPECT_EQ(repeated.front(), "k0");
    EXPECT_EQ(repeated.back(), "k39999");
    EXPECT_EQ(ini.ReadSectionEntries("Keys").size(), std::size_t{Lines});
    // The span covers the lookups and lists as well as the load, so a slow search through sections
    // or keys would show here too.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

} // namespace
