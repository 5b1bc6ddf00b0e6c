// SDL2_image's PCX decoder (IMG_Load_RW on a memory stream) on whole files held in memory, in
// megabytes (10^6 bytes) of decoded pixels per second: prints "pcx-MBps VALUE". The peer of
// velkor_pcx, measured the same way.
//
//   sdl2image_pcx FILE...
#include "bench/peers/measure.h"

#include <SDL.h>
#include <SDL_image.h>

namespace {

// The decoded picture's pixel count; 0 when SDL2_image refuses the file.
std::size_t Decode(const peers::Bytes& file) {
    SDL_Surface* picture =
        IMG_Load_RW(SDL_RWFromConstMem(file.data(), static_cast<int>(file.size())), 1);
    if (!picture) return 0;
    const std::size_t pixels =
        static_cast<std::size_t>(picture->w) * static_cast<std::size_t>(picture->h);
    SDL_FreeSurface(picture);
    return pixels;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: sdl2image_pcx FILE...\n");
        return 2;
    }
    std::vector<peers::Bytes> files;
    std::size_t pixels = 0;
    for (int i = 1; i < argc; ++i) {
        files.push_back(peers::ReadWholeFile(argv[i]));
        const std::size_t n = Decode(files.back());
        if (n == 0) {
            std::fprintf(stderr, "sdl2image_pcx: %s: %s\n", argv[i], IMG_GetError());
            return 1;
        }
        pixels += n;
    }
    const double seconds = peers::SecondsPerRun([&] {
        for (const peers::Bytes& f : files)
            Decode(f);
    });
    peers::PrintResult("pcx-MBps", static_cast<double>(pixels) / seconds / 1e6);
    return 0;
}
