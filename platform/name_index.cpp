#include "platform/name_index.h"

#include "platform/ascii.h"

#include <algorithm>
#include <string_view>

namespace platform {

namespace {

// Byte order of A and B with ASCII letters folded to lower case: <0, 0 or >0.
int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const auto x = static_cast<unsigned char>(AsciiLower(a[i]));
        const auto y = static_cast<unsigned char>(AsciiLower(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

void TNameIndex::Add(std::string Stored, std::uint32_t Value) {
    ByName.push_back({std::move(Stored), Value});
}

void TNameIndex::Seal() {
    // Stable, so that of a name added twice the first stays in front and is the one kept.
    std::stable_sort(ByName.begin(), ByName.end(),
                     [](const TEntry& a, const TEntry& b) { return a.Name < b.Name; });
    ByName.erase(std::unique(ByName.begin(), ByName.end(),
                             [](const TEntry& a, const TEntry& b) { return a.Name == b.Name; }),
                 ByName.end());
    Folded.resize(ByName.size());
    for (std::uint32_t i = 0; i < Folded.size(); ++i)
        Folded[i] = i;
    // ByName is in byte order already, so a stable sort by folded name leaves the names that
    // fold alike in byte order: the first of them is the one the rule picks.
    std::stable_sort(Folded.begin(), Folded.end(), [this](std::uint32_t a, std::uint32_t b) {
        return CompareFolded(ByName[a].Name, ByName[b].Name) < 0;
    });
}

TNameIndex::TMatch TNameIndex::FindExact(const std::string& Wanted) const {
    const auto it =
        std::lower_bound(ByName.begin(), ByName.end(), Wanted,
                         [](const TEntry& e, const std::string& w) { return e.Name < w; });
    return it != ByName.end() && it->Name == Wanted ? TMatch{&*it} : TMatch{};
}

TNameIndex::TMatch TNameIndex::Find(const std::string& Wanted) const {
    if (const TMatch exact = FindExact(Wanted)) return exact;
    const auto it = std::lower_bound(Folded.begin(), Folded.end(), Wanted,
                                     [this](std::uint32_t i, const std::string& w) {
                                         return CompareFolded(ByName[i].Name, w) < 0;
                                     });
    return it != Folded.end() && CompareFolded(ByName[*it].Name, Wanted) == 0 ? TMatch{&ByName[*it]}
                                                                              : TMatch{};
}

} // namespace platform
