// Our MD2 loader on whole files held in memory, every frame decoded (DecodeMD2, what a model
// load does after mapping the file): prints "md2-ms VALUE", the milliseconds one load of all the
// given files takes.
//
//   velkor_md2 FILE...
#include "bench/peers/measure.h"
#include "models/md2.h"

#include <exception>

int main(int argc, char** argv) try {
    if (argc < 2) {
        std::fprintf(stderr, "usage: velkor_md2 FILE...\n");
        return 2;
    }
    std::vector<std::string> names;
    std::vector<peers::Bytes> files;
    for (int i = 1; i < argc; ++i) {
        names.emplace_back(argv[i]);
        files.push_back(peers::ReadWholeFile(argv[i]));
    }
    std::size_t frames = 0;
    const double seconds = peers::SecondsPerRun([&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const TMD2Contents model = DecodeMD2(names[i], files[i].data(), files[i].size());
            frames += static_cast<std::size_t>(model.Frames);
        }
    });
    if (frames == 0) return 1; // keeps the decoding observable
    peers::PrintResult("md2-ms", seconds * 1e3);
    return 0;
} catch (const std::exception& e) {
    std::fprintf(stderr, "velkor_md2: %s\n", e.what());
    return 1;
}
