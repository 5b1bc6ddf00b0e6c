// The manual pages against the programs and the README: the options velkor(6) and
// velkor-tool(1) list are exactly those each program's --help lists, and each form of its usage
// is a form of the page's synopsis, so that neither can gain or lose an option or a form without
// the other; velkor(6)'s controls are the rows of the README's controls table, in its order, and
// its roster options the README's; and the pages are those the build installs, of this version.
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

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

// The text a line of the page shows (of PageText): a font macro's arguments (words, or quoted
// runs) joined, with spaces for .B and .I, without for the alternating ones (.BR, .IR, ...); any
// other line as it is.
std::string ShownText(const std::string& line) {
    if (line.empty() || line[0] != '.') return line;
    const std::string macro = line.substr(1, line.find(' ') - 1);
    const bool alternating = macro.size() == 2;
    std::vector<std::string> args;
    for (std::size_t i = macro.size() + 1; i < line.size();) {
        if (line[i] == ' ') {
            ++i;
        } else if (line[i] == '"') {
            const std::size_t end = line.find('"', i + 1);
            args.push_back(line.substr(i + 1, end - i - 1));
            i = end == std::string::npos ? line.size() : end + 1;
        } else {
            const std::size_t end = std::min(line.find(' ', i), line.size());
            args.push_back(line.substr(i, end - i));
            i = end;
        }
    }
    std::string text;
    for (const std::string& a : args) {
        if (!text.empty() && !alternating) text += ' ';
        text += a;
    }
    return text;
}

// The lines of the page's section Name (after ".SH Name", up to the next .SH).
std::vector<std::string> Section(const std::string& page, const std::string& name) {
    std::vector<std::string> lines;
    bool in = false;
    for (const std::string& line : Lines(page)) {
        if (line.rfind(".SH ", 0) == 0)
            in = line.substr(4) == name;
        else if (in)
            lines.push_back(line);
    }
    return lines;
}

// Words of Text joined by single spaces.
std::string Squeezed(const std::string& text) {
    std::istringstream in(text);
    std::string out;
    for (std::string word; in >> word;) {
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The forms of the page's SYNOPSIS, one per run of lines up to a .br, as shown.
std::set<std::string> SynopsisForms(const std::string& page) {
    std::set<std::string> forms;
    std::string form;
    for (const std::string& line : Section(page, "SYNOPSIS")) {
        if (line == ".br") {
            forms.insert(Squeezed(form));
            form.clear();
        } else {
            form += ' ';
            form += ShownText(line);
        }
    }
    forms.insert(Squeezed(form));
    return forms;
}

// The forms of a usage text: its "usage: " line and the lines under it that start with the
// program's name.
std::vector<std::string> UsageForms(const std::string& usage, const std::string& program) {
    std::vector<std::string> forms;
    for (const std::string& line : Lines(usage)) {
        const std::string form = Squeezed(line.rfind("usage: ", 0) == 0 ? line.substr(7) : line);
        if (form.rfind(program + " ", 0) == 0) forms.push_back(form);
    }
    return forms;
}

// The first cell of every row of the README's table under "## Controls".
std::vector<std::string> ReadmeControls(const std::string& readme) {
    std::vector<std::string> inputs;
    bool inSection = false;
    for (const std::string& line : Lines(readme)) {
        if (line.rfind("## ", 0) == 0) inSection = line == "## Controls";
        if (!inSection || line.rfind("| ", 0) != 0) continue;
        const std::string cell = line.substr(2, line.find(" |", 2) - 2);
        if (cell != "Input" && cell.find("---") == std::string::npos) inputs.push_back(cell);
    }
    return inputs;
}

std::string ReadText(const std::string& file) {
    std::ifstream in(file);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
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
        const std::set<std::string> synopsis = SynopsisForms(text);
        for (const std::string& form : UsageForms(help.Out, p.Program))
            EXPECT_TRUE(synopsis.count(form)) << "the synopsis lacks " << form;
        // The page's source, in its .TH line, is the package and its version.
        EXPECT_NE(text.find("\"velkor " VELKOR_VERSION "\""), std::string::npos)
            << "not of velkor " VELKOR_VERSION;
    }
}

// velkor(6)'s CONTROLS, one entry a control, are the rows of the README's table, in its order,
// each named as there; its roster options, [Options] NAME=, are those the README lists.
TEST(ManualPages, TheDemosPageHasTheReadmesControlsAndRosterOptions) {
    const std::string page = PageText(VELKOR_BINARY_DIR "/man/velkor.6");
    const std::string readme = ReadText(VELKOR_SOURCE_DIR "/README.md");
    std::vector<std::string> controls;
    const std::vector<std::string> lines = Section(page, "CONTROLS");
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
        if (lines[i] == ".TP") controls.push_back(ShownText(lines[i + 1]));
    const std::vector<std::string> table = ReadmeControls(readme);
    EXPECT_GE(table.size(), 20u);
    EXPECT_EQ(controls, table);

    std::set<std::string> options, listed;
    for (const std::string& line : Lines(page))
        if (line.rfind(".B [Options] ", 0) == 0) options.insert(line.substr(13));
    for (const std::string& line : Lines(readme))
        if (line.rfind("- `[Options] ", 0) == 0)
            listed.insert(line.substr(13, line.find('`', 13) - 13) + "=");
    EXPECT_EQ(options, listed);
    EXPECT_TRUE(listed.count("Lighting=")) << "the README lists no Lighting";
}

} // namespace
