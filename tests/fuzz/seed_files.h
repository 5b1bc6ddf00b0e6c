// The text seed corpora's one writer: a seed program's main hands its command line and its
// seeds (file name and content) to WriteSeedFiles, which writes each into the folder named by
// the only argument and returns main's status (0; 1 when a file could not be written; 2 for a
// bad command line).
#pragma once

#include <cstdio>
#include <fstream>
#include <initializer_list>
#include <string>

struct TSeedFile {
    const char* Name;
    std::string Content;
};

inline int WriteSeedFiles(int argc, char** argv, std::initializer_list<TSeedFile> seeds) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    bool ok = true;
    for (const TSeedFile& s : seeds) {
        std::ofstream out(std::string(argv[1]) + "/" + s.Name, std::ios::binary);
        out << s.Content;
        ok = ok && static_cast<bool>(out);
    }
    return ok ? 0 : 1;
}
