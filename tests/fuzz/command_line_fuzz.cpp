// Fuzzes the demo's command line: the input bytes, split at each NUL, are the arguments. The
// result holds to its contract: an error text exactly for a bad line, players and the config
// file taken from the arguments in order, and a run's players and config file given again
// (after "--config" and "--") parse to the same result.
#include "app/command_line.h"
#include "tests/fuzz/fuzz_require.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Whether Part is Whole in the same order with some elements left out.
bool IsSubsequence(const std::vector<std::string>& part, const std::vector<std::string>& whole) {
    auto at = whole.begin();
    for (const std::string& p : part) {
        at = std::find(at, whole.end(), p);
        if (at == whole.end()) return false;
        ++at;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> args;
    for (std::size_t at = 0; at <= bytes.size();) {
        const std::size_t end = std::min(bytes.find('\0', at), bytes.size());
        args.emplace_back(bytes.substr(at, end - at));
        at = end + 1;
    }
    const TCommandLine line = ParseCommandLine(args);
    Require((line.Action == TCommandLine::TAction::Bad) == !line.Error.empty());
    Require(IsSubsequence(line.Players, args));
    if (line.Action != TCommandLine::TAction::Run) return 0;
    Require(line.ConfigFile.empty() ||
            std::any_of(args.begin(), args.end(), [&](const std::string& a) {
                return a == line.ConfigFile || a == "--config=" + line.ConfigFile;
            }));
    std::vector<std::string> again;
    if (!line.ConfigFile.empty()) again = {"--config", line.ConfigFile};
    again.push_back("--");
    again.insert(again.end(), line.Players.begin(), line.Players.end());
    const TCommandLine second = ParseCommandLine(again);
    Require(second.Action == TCommandLine::TAction::Run && second.ConfigFile == line.ConfigFile &&
            second.Players == line.Players);
    return 0;
}
