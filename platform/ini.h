// TIniFile: reads an INI file the way the Windows profile functions do.
//
// The file is read once, when the object is made; a missing or unreadable file reads as empty.
// Lines are `[Section]` headers, `Key=Value` entries and `;` comment lines (the first non-blank
// character is ';'); blank lines and lines without '=' are ignored, as are entries before the
// first section. Section and key names are compared without regard to ASCII letter case and
// trimmed of surrounding blanks; values are trimmed of surrounding blanks, and a value wholly
// enclosed in a pair of double or single quotes loses them. When a section or a key occurs more
// than once, the first occurrence counts. CR-LF line ends and a UTF-8 byte-order mark are
// accepted. Read-only; copyable; any thread.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace platform {

class TIniFile {
public:
    explicit TIniFile(const std::string& FileName);

    const std::string& FileName() const { return Name; }
    // The value of Key in Section, or Default when the section or the key is absent.
    std::string ReadString(const std::string& Section, const std::string& Key,
                           const std::string& Default) const;
    // The keys of Section in file order, each once, spelled as in the file; empty when the
    // section is absent.
    std::vector<std::string> ReadSection(const std::string& Section) const;
    bool SectionExists(const std::string& Section) const;

private:
    struct TSection {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Entries; // first occurrence of each key
    };
    const TSection* Find(const std::string& Section) const;

    std::string Name;
    std::vector<TSection> Sections; // first occurrence of each section
};

} // namespace platform
