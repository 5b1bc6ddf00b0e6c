// The manual pages against the programs: the options velkor(6) and velkor-tool(1) list are
// exactly those each program's --help lists, so that neither can gain or lose an option
// without the other; and the pages are those the build installs, of this version.
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace {

using namespace testing_support;

// The options named in Text: words of one or two dashes and a letter, standing at the start of
// a line or after a space, '[', '(' or '|'.
std::set<std::string> Options(const std::string& text) {
    const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; };
    std::set<std::string> found;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '-' ||
            (i > 0 && std::string_view(" \t\n[(|").find(text[i - 1]) == std::string_view::npos))
            continue;
        const std::size_t start = i;
        i += i + 1 < text.size() && text[i + 1] == '-' ? 2 : 1;
        if (i >= text.size() || !letter(text[i])) continue;
        while (i < text.size() &&
               (letter(text[i]) || std::isdigit(static_cast<unsigned char>(text[i])) ||
                text[i] == '-'))
            ++i;
        found.insert(text.substr(start, i - start));
    }
    return found;
}

// A roff page as text: comment lines dropped, "\-" as "-", font changes removed.
std::string PageText(const std::string& file) {
    std::ifstream in(file);
    std::string text;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(".\\\"", 0) == 0) continue;
        for (std::size_t i = 0; i < line.size(); ++i) {
            if (line.compare(i, 2, "\\-") == 0) {
                text += '-';
                ++i;
            } else if (line.compare(i, 2, "\\f") == 0 && i + 2 < line.size()) {
                i += 2;
            } else {
                text += line[i];
            }
        }
        text += '\n';
    }
    return text;
}

TEST(ManualPages, ListTheOptionsOfHelpAndNoOther) {
    const struct {
        const char* Program;
        const char* Page;
    } programs[] = {{"velkor", "man/velkor.6"}, {"velkor-tool", "man/velkor-tool.1"}};
    for (const auto& p : programs) {
        SCOPED_TRACE(p.Page);
        const std::string page = std::string(VELKOR_BINARY_DIR "/") + p.Page;
        ASSERT_TRUE(std::filesystem::is_regular_file(page)) << page << " was not made";
        ASSERT_TRUE(std::filesystem::is_regular_file(page + ".gz")) << page << ".gz was not made";
        const TRunResult help =
            RunToEnd(VELKOR_BINARY_DIR "/" + std::string(p.Program), {"--help"});
        ASSERT_EQ(help.Status, 0) << help.Err;
        const std::set<std::string> helped = Options(help.Out);
        EXPECT_GE(helped.size(), 3u) << help.Out;
        const std::string text = PageText(page);
        EXPECT_EQ(Options(text), helped) << text;
        // The page's source, in its .TH line, is the package and its version.
        EXPECT_NE(text.find("\"velkor " VELKOR_VERSION "\""), std::string::npos)
            << "not of velkor " VELKOR_VERSION;
    }
}

} // namespace
