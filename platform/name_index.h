// TNameIndex: the one rule by which a name written in any letter case finds a stored name.
//
// The rule, for loose folders and archives alike: a name stored exactly as written is that one;
// otherwise the first stored name in byte order that is the same without regard to ASCII letter
// case (platform/ascii.h), so the choice among `Red.pcx` and `RED.pcx` is stable. Each stored
// name carries a number of the caller's (an index into its own table).
//
// Built, sealed, then read: Add the names in any order, Seal once, then Find and Entries. A name
// added twice keeps its first number. A lookup is a binary search (a few dozen comparisons for
// hundreds of thousands of names); memory is the names and eight bytes more per name.
// Copyable and movable; one thread while building, any number once sealed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

class TNameIndex {
public:
    struct TEntry {
        std::string Name;
        std::uint32_t Value = 0;
    };
    struct TMatch {
        const TEntry* Entry = nullptr; // the stored name matched; null when none is
        explicit operator bool() const { return Entry != nullptr; }
    };

    void Add(std::string Stored, std::uint32_t Value);
    void Seal();
    // The rule above, or only a name stored exactly as Wanted.
    TMatch Find(const std::string& Wanted) const;
    TMatch FindExact(const std::string& Wanted) const;
    // Every stored name once, in byte order.
    const std::vector<TEntry>& Entries() const { return ByName; }

private:
    std::vector<TEntry> ByName;        // sealed: sorted by name, each name once
    std::vector<std::uint32_t> Folded; // sealed: positions in ByName by folded name, then name
};

} // namespace platform
