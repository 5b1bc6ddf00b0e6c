#include "models/frame_runs.h"

#include <cstddef>

namespace {

// A name split into its stem and its trailing digits.
struct TSplitName {
    std::string Stem, Digits;
};

TSplitName Split(const std::string& Name) {
    std::size_t end = Name.size();
    while (end > 0 && Name[end - 1] >= '0' && Name[end - 1] <= '9')
        --end;
    return {Name.substr(0, end), Name.substr(end)};
}

// Digits as a number, saturating well below any overflow (18 digits at most are read).
unsigned long long Number(const std::string& Digits) {
    unsigned long long n = 0;
    for (std::size_t i = 0; i < Digits.size() && i < 18; ++i)
        n = n * 10 + static_cast<unsigned>(Digits[i] - '0');
    return n;
}

// The leading digits of a number once its last two are set aside.
std::string Leading(const std::string& Digits) {
    return Digits.size() > 2 ? Digits.substr(0, Digits.size() - 2) : std::string();
}

bool Continues(const TSplitName& Before, const TSplitName& Next) {
    if (Before.Stem != Next.Stem) return false;
    if (Before.Digits.empty() || Next.Digits.empty())
        return Before.Digits.empty() && Next.Digits.empty();
    return Before.Digits.size() <= 18 && Next.Digits.size() <= 18 &&
           Number(Next.Digits) == Number(Before.Digits) + 1;
}

} // namespace

std::string TrimmedFrameName(const std::string& Name) {
    std::size_t end = Name.size();
    while (end > 0 && (Name[end - 1] == ' ' || Name[end - 1] == '\0'))
        --end;
    return Name.substr(0, end);
}

std::vector<TFrameRun> FrameRuns(const std::vector<std::string>& Names) {
    std::vector<TFrameRun> runs;
    std::size_t first = 0;
    while (first < Names.size()) {
        TSplitName before = Split(TrimmedFrameName(Names[first]));
        const TSplitName start = before;
        // Quake numbers each animation's frames from 01 after its own leading digits (pain101).
        std::string leading =
            start.Digits.size() > 2 && start.Digits.compare(start.Digits.size() - 2, 2, "01") == 0
                ? Leading(start.Digits)
                : std::string();
        std::size_t last = first;
        while (last + 1 < Names.size()) {
            const TSplitName next = Split(TrimmedFrameName(Names[last + 1]));
            if (!Continues(before, next)) break;
            if (Leading(next.Digits) != leading) leading.clear();
            before = next;
            ++last;
        }
        std::string name = start.Stem.empty() ? start.Digits : start.Stem + leading;
        runs.push_back({name, static_cast<int>(first), static_cast<int>(last)});
        first = last + 1;
    }
    return runs;
}
