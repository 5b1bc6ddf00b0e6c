// Writes the archive fuzzer's seeds: a PAK and a ZIP of a small player folder (names in mixed
// letter case, a nested folder, an empty file), written by the tests' own archive writers.
#include "seed_files.h"
#include "support/archive_writer.h"

#include <string>

namespace {

std::string Text(const std::vector<std::uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

int main(int argc, char** argv) {
    const testing_support::TArchiveFiles files = {
        {"players/Hero/tris.md2", std::vector<std::uint8_t>(64, 1)},
        {"players/Hero/RED.pcx", std::vector<std::uint8_t>(32, 2)},
        {"players/hero/red_i.pcx", {}},
        {"README", {'h', 'i'}},
    };
    return WriteSeedFiles(argc, argv,
                          {{"player.pak", Text(testing_support::MakePak(files))},
                           {"player.zip", Text(testing_support::MakeZip(files))}});
}
