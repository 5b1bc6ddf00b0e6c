#include "platform/name_index.h"

#include "platform/ascii.h"

namespace platform {

void TNameIndex::Add(const std::string& Stored, std::uint32_t Value) {
    const auto [it, added] = Exact.emplace(Stored, Value);
    if (!added) return;
    const std::string* name = &it->first;
    const auto [folded, first] = Folded.emplace(AsciiLower(Stored), name);
    if (!first && *name < *folded->second) folded->second = name;
}

TNameIndex::TMatch TNameIndex::Find(const std::string& Wanted) const {
    if (const auto it = Exact.find(Wanted); it != Exact.end()) return {&it->first, it->second};
    const auto folded = Folded.find(AsciiLower(Wanted));
    if (folded == Folded.end()) return {};
    return {folded->second, Exact.at(*folded->second)};
}

} // namespace platform
