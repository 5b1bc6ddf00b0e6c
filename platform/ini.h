// TIniFile: reads an INI file the way the Windows profile functions do.
//
// The file is read once, when the object is made. Only a regular file of at most MostBytes is
// read, and opening it never waits (a FIFO or a device is not opened for reading at all): a
// missing, unreadable, non-regular or too large file reads as empty, Loaded() tells that apart
// from an empty file and Error() says why, in one line naming the file.
// Lines are `[Section]` headers, `Key=Value` entries and `;` comment lines (the first non-blank
// character is ';'); blank lines and lines without '=' are ignored, as are entries before the
// first section. Section and key names are compared without regard to ASCII letter case and
// trimmed of surrounding blanks; values are trimmed of surrounding blanks, and a value wholly
// enclosed in a pair of double or single quotes loses them. When a section occurs more than
// once, the first occurrence counts. Every entry line of it is kept: ReadString and ReadSection
// see the first occurrence of a repeated key, ReadSectionEntries sees every line and
// RepeatedKeys names the keys that occur more than once. CR-LF line ends and a UTF-8 byte-order
// mark are accepted. Read-only; copyable; any thread.
//
// Cost: reading is linear in the file's size; finding a section or a key takes about constant
// time (hash indexes of the case-folded names, made while reading), and the lists cost their
// length. The object holds the file's bytes once, plus about 40 bytes per entry line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {

class TIniFile {
public:
    // The most bytes an INI file may have (4 MiB, far more than any roster needs); a larger one
    // is refused unread, judged by its size before reading and bounded while reading.
    static constexpr std::size_t MostBytes = std::size_t{4} << 20;

    explicit TIniFile(const std::string& FileName);
    // Content read as the content of a file named FileName: Loaded() unless Content holds more
    // than MostBytes.
    static TIniFile FromContent(const std::string& FileName, std::string Content);

    const std::string& FileName() const { return Name; }
    // The value of Key in Section, or Default when the section or the key is absent.
    std::string ReadString(std::string_view Section, std::string_view Key,
                           const std::string& Default) const;
    // The keys of Section in file order, each once, spelled as in the file; empty when the
    // section is absent.
    std::vector<std::string> ReadSection(std::string_view Section) const;
    // Every Key=Value line of Section in file order, repeated keys included; empty when the
    // section is absent.
    std::vector<std::pair<std::string, std::string>>
    ReadSectionEntries(std::string_view Section) const;
    // The keys of Section that occur on more than one line, each once, spelled and ordered as
    // their first occurrence.
    std::vector<std::string> RepeatedKeys(std::string_view Section) const;
    bool SectionExists(std::string_view Section) const;
    // True when the file was a regular file of at most MostBytes and was read whole.
    bool Loaded() const { return State == TState::Loaded; }
    // True when it was not read for holding more than MostBytes.
    bool TooLarge() const { return State == TState::TooLarge; }
    // Why it was not read: "Unable to open " + FileName() when it is missing, unreadable or no
    // regular file; "File too large " + FileName() + ": N bytes, more than the 4194304 an INI
    // file may have" when it is too large. Empty when Loaded().
    std::string Error() const;

private:
    enum class TState : std::uint8_t { Loaded, Unopened, TooLarge };
    // Bytes At .. At + Length of Text.
    struct TSpan {
        std::uint32_t At = 0, Length = 0;
    };
    struct TEntry {
        TSpan Key, Value;
        std::uint32_t Section = 0; // its number in Sections
        bool FirstOfKey = false;   // the first line of its key in its section
        bool KeyRepeats = false;   // FirstOfKey, and a later line has the same key
    };
    // The first occurrence of a section; its lines are Entries First .. First + Count.
    struct TSection {
        TSpan Name;
        std::uint32_t First = 0, Count = 0;
    };

    TIniFile() = default;
    // Reads the file Name into Text and sets State and Size. Opened without waiting, so that a
    // FIFO (whose open waits for a writer) or a device cannot stall the caller.
    void ReadRegularFile();
    // Fills Sections, Entries and the hash sets from Text.
    void Parse();
    std::string_view View(TSpan Span) const { return {Text.data() + Span.At, Span.Length}; }
    const TSection* Find(std::string_view Section) const;

    std::string Name;
    TState State = TState::Unopened;
    std::uint64_t Size = 0; // the file's size in bytes (when TooLarge: at least MostBytes + 1)
    std::string Text;       // the whole file; every TSpan points into it
    std::vector<TSection> Sections;
    std::vector<TEntry> Entries; // every line of every section, in file order
    // Open-addressing hash sets, at most half full: a section's number + 1 (by folded name), an
    // entry's number + 1 for each section's first line of a key (by section and folded key);
    // 0 marks a free slot.
    std::vector<std::uint32_t> SectionSlots, KeySlots;
};

} // namespace platform
