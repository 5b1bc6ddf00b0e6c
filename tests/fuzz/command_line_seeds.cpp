// Writes the command-line fuzzer's seed corpus into the folder named by the first argument: a
// few command lines, their arguments separated by NUL bytes.
#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    using namespace std::string_literals;
    struct Seed {
        const char* name;
        std::string args;
    };
    const Seed seeds[] = {
        {"players", "players/zarlag\0players/zarlag/zlwred\0pak0.pak/players/male/grunt"s},
        {"config", "--config\0rosters/ctf.ini\0players/vicar"s},
        {"config_equals", "--config=r.ini\0-\0--\0--help"s},
        {"help", "--help"s},
        {"version", "x\0--version"s},
        {"bad", "--config"s},
        {"unknown", "a\0--fullscreen\0b"s},
    };
    bool ok = true;
    for (const Seed& s : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + s.name, std::ios::binary);
        out << s.args;
        ok = ok && static_cast<bool>(out);
    }
    return ok ? 0 : 1;
}
