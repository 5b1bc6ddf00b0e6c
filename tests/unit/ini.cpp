// The INI reader: names in any letter case, trimmed values, comments, file order, repeated keys,
// and missing files, files that are no regular files, and missing sections.
#include "platform/ini.h"

#include "tests/support/test_support.h"

#include <filesystem>
#include <optional>

namespace {

// One sample text and four kinds of path that may hold no settings test how the INI reader finds
// and reports values. The text packs the awkward cases together: a byte order mark, both kinds of
// line end, spaces and a tab around names and values, quotes, and a repeated key and section. The
// first test reads it by key, by section and by entry. The second checks that a missing file, a
// FIFO, a folder and an empty file yield defaults without blocking.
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
    const platform::TIniFile ini(dir.Write("velkor.ini", std::string(Roster)));
    struct Case {
        const char *section, *key, *value;
    };
    // The first of two equal names wins, for keys and sections alike: ZZ gives zarlag/zarlag, and
    // Path comes from the first [Options]. A semicolon starts a comment only at the start of a
    // line, so p1 is not found while b keeps its whole value. The tab and the quotes around
    // Alpha's value are removed.
    for (const Case& c :
         {Case{"Options", "Path", "models/players/"}, Case{"OPTIONS", "path", "models/players/"},
          Case{"velkor", "ZZ", "zarlag/zarlag"}, Case{"Velkor", "alpha", "vicar/vernon"},
          Case{"Velkor", "b", "fulimo/fulimo ; not a comment"}, Case{"Velkor", "p1", "(default)"},
          Case{"Velkor", "missing", "(default)"}, Case{"Nowhere", "Path", "(default)"},
          Case{"Empty", "x", "(default)"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.value);
    }
    // Each key is listed once, in file order and in its first spelling. Lines without an equals
    // sign or without a key add nothing.
    EXPECT_EQ(ini.ReadSection("VELKOR"), (std::vector<std::string>{"zz", "Alpha", "b"}));
    using TEntries = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(ini.ReadSectionEntries("velkor"), (TEntries{{"zz", "zarlag/zarlag"},
                                                          {"Alpha", "vicar/vernon"},
                                                          {"b", "fulimo/fulimo ; not a comment"},
                                                          {"ZZ", "second/ignored"}}))
        << "every line, the repeated key too";
    // ZZ is reported as zz, the spelling met first.
    EXPECT_EQ(ini.RepeatedKeys("Velkor"), std::vector<std::string>{"zz"});
    // Path stands once in each of two [Options] sections, which does not make it a repeated key.
    EXPECT_TRUE(ini.RepeatedKeys("Options").empty());
    EXPECT_TRUE(ini.Loaded());
    // The section stands in the file as "[ Empty ]", so the spaces inside the brackets do not
    // count.
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.ReadSection("Empty").empty());
    EXPECT_TRUE(ini.ReadSection("Nowhere").empty());
}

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
    // Loaded tells an empty file, which was read, from the other three, which were not. The values
    // read are the defaults in all four cases.
    for (const Case& c : {Case{"none.ini", false}, Case{"fifo.ini", false},
                          Case{"folder.ini", false}, Case{"empty.ini", true}}) {
        SCOPED_TRACE(c.name);
        // The optional lets the reader be built inside the timed call below and still be there for
        // the checks after it.
        std::optional<platform::TIniFile> ini;
        EXPECT_TRUE(testing_support::ReturnsWithoutAWriter(fifo, [&] {
            ini.emplace((dir.Path() / c.name).string());
        })) << "waited for a writer";
        EXPECT_EQ(ini->Loaded(), c.loaded);
        EXPECT_EQ(ini->ReadString("Options", "Path", "d"), "d");
        EXPECT_TRUE(ini->ReadSection("Velkor").empty());
    }
}

} // namespace
