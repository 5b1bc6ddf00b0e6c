// Irrlicht's MD2 loader (ISceneManager::getMesh on a memory file, null video driver) on whole
// files held in memory: prints "md2-ms VALUE", the milliseconds one load of all the given files
// takes. The peer of velkor_md2, measured the same way; every mesh is taken out of Irrlicht's
// mesh cache again, so that each run really loads.
//
//   irrlicht_md2 FILE...
#include "bench/peers/measure.h"

#include <irrlicht.h>

int main(int argc, char** argv) {
    using namespace irr;
    if (argc < 2) {
        std::fprintf(stderr, "usage: irrlicht_md2 FILE...\n");
        return 2;
    }
    IrrlichtDevice* device = createDevice(video::EDT_NULL);
    if (!device) {
        std::fprintf(stderr, "irrlicht_md2: no Irrlicht device\n");
        return 1;
    }
    device->getLogger()->setLogLevel(ELL_NONE);
    scene::ISceneManager* scene = device->getSceneManager();
    io::IFileSystem* fs = device->getFileSystem();

    std::vector<peers::Bytes> files;
    for (int i = 1; i < argc; ++i)
        files.push_back(peers::ReadWholeFile(argv[i]));
    bool failed = false;
    const auto loadAll = [&] {
        for (std::size_t i = 0; i < files.size(); ++i) {
            io::IReadFile* file = fs->createMemoryReadFile(
                files[i].data(), static_cast<s32>(files[i].size()), argv[i + 1], false);
            scene::IAnimatedMesh* mesh = scene->getMesh(file);
            file->drop();
            if (!mesh) {
                failed = true;
                continue;
            }
            scene->getMeshCache()->removeMesh(mesh);
        }
    };
    loadAll();
    if (failed) {
        std::fprintf(stderr, "irrlicht_md2: a model did not load\n");
        device->drop();
        return 1;
    }
    const double seconds = peers::SecondsPerRun(loadAll);
    device->drop();
    peers::PrintResult("md2-ms", seconds * 1e3);
    return 0;
}
