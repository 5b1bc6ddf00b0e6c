// Fuzzes the INI reader on arbitrary bytes as a file's content. Beyond "no crash, no read
// outside the input", it holds the accessors to agreeing with each other: for every section
// named in the input (and a few fixed names), in any letter case and with blanks around it,
// the keys, the repeated keys and each key's value follow from the section's lines, and a copy
// answers as the original does.
#include "platform/ascii.h"
#include "platform/ini.h"
#include "tests/fuzz/fuzz_require.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// The text after '[' up to ']' of every line that holds a '[': names worth asking for.
std::vector<std::string> BracketedNames(std::string_view text) {
    std::vector<std::string> names = {"Velkor", "Options", ""};
    for (std::size_t at = 0; at < text.size() && names.size() < 64;) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, end - at);
        if (const std::size_t open = line.find('['); open != std::string_view::npos)
            names.emplace_back(line.substr(open + 1, line.find(']', open) - open - 1));
        at = end + 1;
    }
    return names;
}

void CheckSection(const platform::TIniFile& ini, const platform::TIniFile& copy,
                  const std::string& section) {
    const auto entries = ini.ReadSectionEntries(section);
    const std::vector<std::string> keys = ini.ReadSection(section);
    const std::vector<std::string> repeated = ini.RepeatedKeys(section);
    const bool exists = ini.SectionExists(section);
    Require(exists || (entries.empty() && keys.empty()));
    for (const std::string& other : {platform::AsciiUpper(section), " \t" + section + " "}) {
        Require(ini.SectionExists(other) == exists);
        Require(ini.ReadSectionEntries(other) == entries);
    }
    Require(copy.SectionExists(section) == exists && copy.ReadSectionEntries(section) == entries);

    // Each folded key: its first line and how many lines it has, in first-line order.
    std::map<std::string, std::size_t> lines;
    std::vector<std::string> firsts, twice;
    for (const auto& [key, value] : entries) {
        Require(!key.empty() && !IsBlank(key.front()) && !IsBlank(key.back()));
        Require(key.find('\n') == std::string::npos && value.find('\n') == std::string::npos);
        if (++lines[platform::AsciiLower(key)] == 1) {
            firsts.push_back(key);
            Require(ini.ReadString(section, platform::AsciiUpper(key), "\x01") == value);
        }
    }
    for (const std::string& key : firsts)
        if (lines[platform::AsciiLower(key)] > 1) twice.push_back(key);
    Require(keys == firsts && repeated == twice);
    Require(ini.ReadString(section, "no\nkey", "\x01") == "\x01");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const platform::TIniFile ini = platform::TIniFile::FromContent("fuzz.ini", std::string(text));
    Require(ini.Loaded() == (size <= platform::TIniFile::MostBytes));
    Require(ini.Loaded() == ini.Error().empty() && ini.Loaded() != ini.TooLarge());
    Require(ini.FileName() == "fuzz.ini");
    const platform::TIniFile copy = ini;
    for (const std::string& section : BracketedNames(text))
        CheckSection(ini, copy, section);
    return 0;
}
