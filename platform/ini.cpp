/*
 * Reads an INI file whole into Text and parses it once into sections and entries that refer back
 * to that buffer. Two hash tables, one for sections and one for keys, map folded names to item
 * numbers; a slot holds the number plus one, so 0 means free. Reading comes first, and Parse runs
 * only when the state is Loaded; otherwise the tables stay empty and lookups find nothing. The
 * entries of one section lie next to each other, which lets the listing methods walk a plain
 * range.
 */
#include "platform/ini.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Counting '\r' as blank lets Trim remove the carriage return of CRLF lines.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

// FNV-1a over the folded bytes of S, continuing from Seed, then mixed so that the low bits
// depend on every byte.
std::uint64_t FoldedHash(std::string_view s, std::uint64_t seed = 0xcbf29ce484222325u) {
    std::uint64_t h = seed;
    for (const char c : s) {
        h ^= static_cast<unsigned char>(AsciiLower(c));
        h *= 0x100000001b3u;
    }
    h ^= h >> 32;
    h *= 0xd6e8feb86659fd93u;
    return h ^ (h >> 32);
}

// The section number goes into the seed, so the same key in different sections starts from
// different hashes. Hashes may still collide, so callers compare section and key as well.
std::uint64_t KeyHash(std::uint32_t section, std::string_view key) {
    return FoldedHash(key, 0xcbf29ce484222325u ^ (std::uint64_t{section} * 0x9e3779b97f4a7c15u));
}

// The slot of Slots (a power of two of them, at least one free) that holds the item for which
// Matches(item number) is true, or else the free slot where that item belongs.
template <class Slots, class Matches>
auto& SlotFor(Slots& slots, std::uint64_t hash, const Matches& matches) {
    const std::size_t mask = slots.size() - 1;
    for (std::size_t i = hash & mask;; i = (i + 1) & mask)
        if (slots[i] == 0 || matches(slots[i] - 1)) return slots[i];
}

// Makes room in Slots for one more than Count items, doubling it (HashOf(item number) places
// the items again) when it would be more than half full.
template <class HashOf>
void MakeRoom(std::vector<std::uint32_t>& slots, std::size_t count, const HashOf& hashOf) {
    // Keeping at least half the slots free ensures that SlotFor's probing ends. 16 slots take 8
    // items; the ninth needs 18 and doubles them to 32. Call this before SlotFor, because growing
    // invalidates a slot reference.
    if (2 * (count + 1) <= slots.size()) return;
    std::vector<std::uint32_t> old(std::max<std::size_t>(16, 2 * slots.size()));
    old.swap(slots);
    // The items are already distinct, so the matcher refuses them all and SlotFor just finds a
    // free slot.
    for (const std::uint32_t item : old)
        if (item != 0) SlotFor(slots, hashOf(item - 1), [](std::uint32_t) { return false; }) = item;
}

} // namespace

TIniFile::TIniFile(const std::string& FileName) : Name(FileName) {
    ReadRegularFile();
    if (Loaded()) Parse();
}

TIniFile TIniFile::FromContent(const std::string& FileName, std::string Content) {
    TIniFile ini;
    ini.Name = FileName;
    // Taken before Content is moved from, and kept for Error when the content is too large.
    ini.Size = Content.size();
    ini.State = Content.size() > MostBytes ? TState::TooLarge : TState::Loaded;
    if (ini.Loaded()) {
        ini.Text = std::move(Content);
        ini.Parse();
    }
    return ini;
}

void TIniFile::ReadRegularFile() {
    // O_NONBLOCK keeps the open from waiting on a FIFO without a writer; the S_ISREG test then
    // turns such a file away.
    const int fd = ::open(Name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        Size = static_cast<std::uint64_t>(st.st_size);
        State = Size > MostBytes ? TState::TooLarge : TState::Loaded;
    }
    // Room for the size fstat gave and one byte more, to see the end (or a file that grew).
    std::size_t used = 0;
    if (Loaded()) Text.resize(static_cast<std::size_t>(Size) + 1);
    while (Loaded()) {
        // A full buffer means the file held more than fstat said. Growth stops at MostBytes + 1,
        // so filling that last byte proves the file too large without reading the rest.
        if (used == Text.size()) {
            if (used > MostBytes) {
                State = TState::TooLarge;
                Size = ::fstat(fd, &st) == 0 ? std::max<std::uint64_t>(st.st_size, used) : used;
                break;
            }
            Text.resize(std::min(std::max<std::size_t>(2 * used, 16384), MostBytes + 1));
        }
        const ssize_t n = ::read(fd, Text.data() + used, Text.size() - used);
        // An interrupted read is retried. Another error changes State, which ends the loop through
        // Loaded().
        if (n > 0)
            used += static_cast<std::size_t>(n);
        else if (n == 0)
            break;
        else if (errno != EINTR)
            State = TState::Unopened;
    }
    ::close(fd);
    // Trims the spare byte, or on failure swaps with an empty string to give the memory back.
    if (Loaded())
        Text.resize(used);
    else
        std::string().swap(Text);
}

std::string TIniFile::Error() const {
    switch (State) {
    case TState::Loaded:
        return {};
    case TState::Unopened:
        return "Unable to open " + Name;
    case TState::TooLarge:
        break;
    }
    return "File too large " + Name + ": " + std::to_string(Size) + " bytes, more than the " +
           std::to_string(MostBytes) + " an INI file may have";
}

void TIniFile::Parse() {
    const std::string_view text = Text;
    // Spans are offsets into Text, not pointers, so they stay right when the object is moved.
    const auto span = [&](std::string_view s) {
        return TSpan{static_cast<std::uint32_t>(s.data() - text.data()),
                     static_cast<std::uint32_t>(s.size())};
    };
    const auto sectionHash = [&](std::uint32_t s) { return FoldedHash(View(Sections[s].Name)); };
    const auto keyHash = [&](std::uint32_t e) {
        return KeyHash(Entries[e].Section, View(Entries[e].Key));
    };
    TSection* current = nullptr; // null before the first section and in repeated sections
    std::size_t at = text.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    while (at < text.size()) {
        // A last line without a line feed ends at the end of the text.
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string_view line = Trim(text.substr(at, end - at));
        at = end + 1;
        if (line.empty() || line[0] == ';') continue;
        if (line[0] == '[') {
            // Text after ']' is ignored. Without a ']' the count is still huge, so substr takes
            // the rest of the line: "[abc" names abc.
            const std::string_view name = Trim(line.substr(1, line.find(']') - 1));
            MakeRoom(SectionSlots, Sections.size(), sectionHash);
            std::uint32_t& slot = SlotFor(SectionSlots, FoldedHash(name), [&](std::uint32_t s) {
                return SameAsciiText(View(Sections[s].Name), name);
            });
            if (slot != 0) {
                current = nullptr; // a repeated section: the first one counts
            } else {
                // First is the index the next entry will get; Count grows as entries follow.
                Sections.push_back({span(name), static_cast<std::uint32_t>(Entries.size()), 0});
                slot = static_cast<std::uint32_t>(Sections.size());
                // This pointer lasts until Sections grows again, and growth happens only here,
                // where it is set anew.
                current = &Sections.back();
            }
            continue;
        }
        const std::size_t eq = line.find('=');
        // Lines before the first section, in a repeated section or without '=' are dropped.
        if (!current || eq == std::string_view::npos) continue;
        // The first '=' splits the line, so "a=b=c" has key a and value b=c.
        const std::string_view key = Trim(line.substr(0, eq));
        if (key.empty()) continue;
        std::string_view value = Trim(line.substr(eq + 1));
        // One matching pair of quotes is removed after trimming, so blanks inside the quotes
        // survive. A lone quote is kept as the value.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        // While current is set it points to the last section, so this is its index.
        const auto section = static_cast<std::uint32_t>(Sections.size() - 1);
        MakeRoom(KeySlots, Entries.size(), keyHash);
        std::uint32_t& slot = SlotFor(KeySlots, KeyHash(section, key), [&](std::uint32_t e) {
            return Entries[e].Section == section && SameAsciiText(View(Entries[e].Key), key);
        });
        // Only the first entry of a key is flagged, so RepeatedKeys names a key once however often
        // it recurs.
        if (slot != 0) Entries[slot - 1].KeyRepeats = true;
        Entries.push_back({span(key), span(value), section, slot == 0, false});
        // A repeat is stored but the slot keeps pointing at the first entry: after "a=1" and
        // "A=2", ReadString gives 1 and ReadSectionEntries gives both.
        if (slot == 0) slot = static_cast<std::uint32_t>(Entries.size());
        ++current->Count;
    }
}

// The empty check is required, as SlotFor needs at least one free slot. The pointer refers into
// Sections, from which ReadString works out the section number.
const TIniFile::TSection* TIniFile::Find(std::string_view Section) const {
    if (SectionSlots.empty()) return nullptr;
    const std::string_view wanted = Trim(Section);
    const std::uint32_t slot = SlotFor(SectionSlots, FoldedHash(wanted), [&](std::uint32_t s) {
        return SameAsciiText(View(Sections[s].Name), wanted);
    });
    return slot != 0 ? &Sections[slot - 1] : nullptr;
}

std::string TIniFile::ReadString(std::string_view Section, std::string_view Key,
                                 const std::string& Default) const {
    const TSection* s = Find(Section);
    // KeySlots can be empty although the section exists, when no section has a key.
    if (!s || KeySlots.empty()) return Default;
    const auto section = static_cast<std::uint32_t>(s - Sections.data());
    const std::string_view wanted = Trim(Key);
    const std::uint32_t slot = SlotFor(KeySlots, KeyHash(section, wanted), [&](std::uint32_t e) {
        return Entries[e].Section == section && SameAsciiText(View(Entries[e].Key), wanted);
    });
    // A key that is present with an empty value returns the empty string, not Default.
    return slot != 0 ? std::string(View(Entries[slot - 1].Value)) : Default;
}

// Keys come in file order, in the spelling of their first occurrence. An unknown section gives an
// empty list.
std::vector<std::string> TIniFile::ReadSection(std::string_view Section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(Section))
        for (std::uint32_t e = s->First; e < s->First + s->Count; ++e)
            if (Entries[e].FirstOfKey) keys.emplace_back(View(Entries[e].Key));
    return keys;
}

std::vector<std::pair<std::string, std::string>>
TIniFile::ReadSectionEntries(std::string_view Section) const {
    std::vector<std::pair<std::string, std::string>> entries;
    if (const TSection* s = Find(Section)) {
        entries.reserve(s->Count);
        for (std::uint32_t e = s->First; e < s->First + s->Count; ++e)
            entries.emplace_back(View(Entries[e].Key), View(Entries[e].Value));
    }
    return entries;
}

std::vector<std::string> TIniFile::RepeatedKeys(std::string_view Section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(Section))
        for (std::uint32_t e = s->First; e < s->First + s->Count; ++e)
            if (Entries[e].KeyRepeats) keys.emplace_back(View(Entries[e].Key));
    return keys;
}

bool TIniFile::SectionExists(std::string_view Section) const {
    return Find(Section) != nullptr;
}

} // namespace platform
