// TIniFile: reads an INI file the way the Windows profile functions do.
//
// The file is read once, when the object is made. Only a regular file is read, and opening it
// never waits (a FIFO or a device is not opened for reading at all): a missing, unreadable or
// non-regular file reads as empty, and Loaded() tells that apart from an empty file.
// Lines are `[Section]` headers, `Key=Value` entries and `;` comment lines (the first non-blank
// character is ';'); blank lines and lines without '=' are ignored, as are entries before the
// first section. Section and key names are compared without regard to ASCII letter case and
// trimmed of surrounding blanks; values are trimmed of surrounding blanks, and a value wholly
// enclosed in a pair of double or single quotes loses them. When a section occurs more than
// once, the first occurrence counts. Every entry line of it is kept: ReadString and ReadSection
// see the first occurrence of a repeated key, ReadSectionEntries sees every line and
// RepeatedKeys names the keys that occur more than once. CR-LF line ends and a UTF-8 byte-order
// mark are accepted. Read-only; copyable; any thread.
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
    // Every Key=Value line of Section in file order, repeated keys included; empty when the
    // section is absent.
    std::vector<std::pair<std::string, std::string>>
    ReadSectionEntries(const std::string& Section) const;
    // The keys of Section that occur on more than one line, each once, spelled and ordered as
    // their first occurrence.
    std::vector<std::string> RepeatedKeys(const std::string& Section) const;
    bool SectionExists(const std::string& Section) const;
    // True when the file was a regular file and was read whole.
    bool Loaded() const { return WasLoaded; }

private:
    struct TSection {
        std::string Name;
        std::vector<std::pair<std::string, std::string>> Entries; // every line, in file order
    };
    const TSection* Find(const std::string& Section) const;

    std::string Name;
    std::vector<TSection> Sections; // first occurrence of each section
    bool WasLoaded = false;
};

} // namespace platform
