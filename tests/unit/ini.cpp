// The INI reader: names in any letter case, trimmed values, comments, file order, and missing
// files and sections.
#include "platform/ini.h"

#include "tests/support/test_support.h"

namespace {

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
    for (const Case& c :
         {Case{"Options", "Path", "models/players/"}, Case{"OPTIONS", "path", "models/players/"},
          Case{"velkor", "ZZ", "zarlag/zarlag"}, Case{"Velkor", "alpha", "vicar/vernon"},
          Case{"Velkor", "b", "fulimo/fulimo ; not a comment"}, Case{"Velkor", "p1", "(default)"},
          Case{"Velkor", "missing", "(default)"}, Case{"Nowhere", "Path", "(default)"},
          Case{"Empty", "x", "(default)"}}) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.key);
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(default)"), c.value);
    }
    EXPECT_EQ(ini.ReadSection("VELKOR"), (std::vector<std::string>{"zz", "Alpha", "b"}));
    EXPECT_TRUE(ini.SectionExists("empty"));
    EXPECT_TRUE(ini.ReadSection("Empty").empty());
    EXPECT_TRUE(ini.ReadSection("Nowhere").empty());
}

TEST(IniFile, AMissingFileReadsAsEmpty) {
    testing_support::TempDir dir;
    const platform::TIniFile ini((dir.Path() / "none.ini").string());
    EXPECT_EQ(ini.ReadString("Options", "Path", "d"), "d");
    EXPECT_TRUE(ini.ReadSection("Velkor").empty());
}

} // namespace
