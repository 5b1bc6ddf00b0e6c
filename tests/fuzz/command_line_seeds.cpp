// Writes the command-line fuzzer's seed corpus into the folder named by the first argument: a
// few command lines, their arguments separated by NUL bytes.
#include "tests/fuzz/seed_files.h"

using namespace std::string_literals;

int main(int argc, char** argv) {
    return WriteSeedFiles(
        argc, argv,
        {
            {"players", "players/zarlag\0players/zarlag/zlwred\0pak0.pak/players/male/grunt"s},
            {"config", "--config\0rosters/ctf.ini\0players/vicar"s},
            {"config_equals", "--config=r.ini\0-\0--\0--help"s},
            {"help", "--help"},
            {"version", "x\0--version"s},
            {"bad", "--config"},
            {"unknown", "a\0--fullscreen\0b"s},
        });
}
