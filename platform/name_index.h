// TNameIndex: the one rule by which a name written in any letter case finds a stored name, in
// about constant time per lookup.
//
// The rule, for loose folders and archives alike: a name stored exactly as written is that one;
// otherwise the first stored name in byte order that is the same without regard to ASCII letter
// case (platform/ascii.h), so the choice among `Red.pcx` and `RED.pcx` is stable. Each stored
// name carries a number of the caller's (an index into its own table).
//
// Built once, then read: Add may be called in any order, and a name added twice keeps its first
// number. Copyable; one thread while adding, any number while only reading.
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>

namespace platform {

class TNameIndex {
public:
    struct TMatch {
        const std::string* Name = nullptr; // the stored name matched; null when none is
        std::uint32_t Value = 0;
        explicit operator bool() const { return Name != nullptr; }
    };

    void Add(const std::string& Stored, std::uint32_t Value);
    TMatch Find(const std::string& Wanted) const;
    std::size_t Size() const { return Exact.size(); }

private:
    std::unordered_map<std::string, std::uint32_t> Exact;
    // Folded name -> the stored name it finds (a key of Exact: its address is stable).
    std::unordered_map<std::string, const std::string*> Folded;
};

} // namespace platform
