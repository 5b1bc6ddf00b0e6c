// The demo's scene drawn by Irrlicht, timed like the demo: 640 x 480 x 24 window, linear fog from
// 100 to 500 units in (0, 0, 0.5) over a clear colour of the same blue, lighting off, every
// player on the ring of radius 100 facing its centre (the demo's layout: whole degrees of
// 360 / N between neighbours), a body and a weapon node with their skins playing the stand loop
// at one model frame per 180 ms, and for each of them a flat shadow: a child node of the same mesh
// scaled to 0 on the up axis, 24 units down, textured with 2 x 2 texels of (0, 0, 0.8). The camera
// stands where the demo puts it behind player 0: 45 degrees vertical field of view, near 1,
// far 500. With VELKOR_BENCH_FRAMES=N it prints "frame-ms MEDIAN" after N timed frames and ends
// (app/frame_bench.h: the demo's own timing); without it, it runs until the window is closed.
//
//   irrlicht_frame PLAYERS BODY.md2 BODY.pcx WEAPON.md2 WEAPON.pcx [BODY ... WEAPON.pcx]...
// The roster cycles through the model sets given.
//
// Coordinates: Irrlicht's MD2 loader turns the file's z-up frame into its y-up one by swapping y
// and z, so a point (x, y, z) of the demo's world is (x, z, y) here and a turn by A degrees about
// the demo's z axis is a turn by -A about y.
#include "app/frame_bench.h"
#include "bench/peers/measure.h"

#include <irrlicht.h>

#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using namespace irr;

constexpr double Pi = 3.14159265358979323846;

struct TModelSet {
    scene::IAnimatedMesh* Body = nullptr;
    video::ITexture* BodySkin = nullptr;
    int BodyFrames = 0;
    scene::IAnimatedMesh* Weapon = nullptr;
    video::ITexture* WeaponSkin = nullptr;
    int WeaponFrames = 0;
};

// The frame count in the MD2 header (a little-endian int32 at byte 40); 0 when unreadable.
int MD2FrameCount(const std::string& path) {
    const peers::Bytes file = peers::ReadWholeFile(path);
    if (file.size() < 68) return 0;
    return static_cast<int>(std::uint32_t{file[40]} | std::uint32_t{file[41]} << 8 |
                            std::uint32_t{file[42]} << 16 | std::uint32_t{file[43]} << 24);
}

// A node of Mesh playing frames 0 to 39 (stand) at one model frame per 180 ms. Irrlicht counts
// frames in steps finer than the file's, mesh frame count / file frame count of them a frame.
scene::IAnimatedMeshSceneNode* AddStandingNode(scene::ISceneManager* scene,
                                               scene::IAnimatedMesh* mesh, int fileFrames,
                                               scene::ISceneNode* parent, video::ITexture* skin) {
    scene::IAnimatedMeshSceneNode* node = scene->addAnimatedMeshSceneNode(mesh, parent);
    const int steps = static_cast<int>(mesh->getFrameCount()) / fileFrames;
    node->setFrameLoop(0, 39 * steps);
    node->setAnimationSpeed(static_cast<f32>(steps) * 1000.0f / 180.0f);
    node->setMaterialFlag(video::EMF_LIGHTING, false);
    node->setMaterialFlag(video::EMF_FOG_ENABLE, true);
    node->setMaterialTexture(0, skin);
    return node;
}

void AddMeshWithShadow(scene::ISceneManager* scene, scene::IAnimatedMesh* mesh, int fileFrames,
                       scene::ISceneNode* player, video::ITexture* skin, video::ITexture* shadow) {
    scene::IAnimatedMeshSceneNode* node = AddStandingNode(scene, mesh, fileFrames, player, skin);
    scene::IAnimatedMeshSceneNode* flat = AddStandingNode(scene, mesh, fileFrames, node, shadow);
    flat->setScale(core::vector3df(1, 0, 1));
    flat->setPosition(core::vector3df(0, -24, 0));
}

} // namespace

int main(int argc, char** argv) {
    const int players = argc >= 2 ? std::atoi(argv[1]) : 0;
    if (players < 1 || argc < 6 || (argc - 2) % 4 != 0) {
        std::fprintf(stderr, "usage: irrlicht_frame PLAYERS BODY.md2 BODY.pcx WEAPON.md2 "
                             "WEAPON.pcx [...]\n");
        return 2;
    }
    SIrrlichtCreationParameters params;
    params.DriverType = video::EDT_OPENGL;
    params.WindowSize = core::dimension2d<u32>(640, 480);
    params.Bits = 24;
    params.ZBufferBits = 24; // as the demo's depth buffer
    params.Fullscreen = false;
    params.Vsync = false;
    params.Doublebuffer = true;
    IrrlichtDevice* device = createDeviceEx(params);
    if (!device) {
        std::fprintf(stderr, "irrlicht_frame: no Irrlicht device\n");
        return 1;
    }
    device->getLogger()->setLogLevel(ELL_WARNING);
    device->setWindowCaption(L"irrlicht_frame");
    video::IVideoDriver* driver = device->getVideoDriver();
    scene::ISceneManager* scene = device->getSceneManager();

    std::vector<TModelSet> sets;
    for (int i = 2; i + 3 < argc; i += 4) {
        TModelSet s;
        s.Body = scene->getMesh(argv[i]);
        s.BodySkin = driver->getTexture(argv[i + 1]);
        s.BodyFrames = MD2FrameCount(argv[i]);
        s.Weapon = scene->getMesh(argv[i + 2]);
        s.WeaponSkin = driver->getTexture(argv[i + 3]);
        s.WeaponFrames = MD2FrameCount(argv[i + 2]);
        if (!s.Body || !s.BodySkin || !s.Weapon || !s.WeaponSkin || s.BodyFrames < 40 ||
            s.WeaponFrames < 40) {
            std::fprintf(stderr, "irrlicht_frame: cannot load the set of %s\n", argv[i]);
            device->drop();
            return 1;
        }
        sets.push_back(s);
    }

    video::IImage* texels = driver->createImage(video::ECF_A8R8G8B8, core::dimension2d<u32>(2, 2));
    texels->fill(video::SColor(255, 0, 0, 204));
    video::ITexture* shadow = driver->addTexture("shadow", texels);
    texels->drop();

    const int step = 360 / players;
    for (int i = 0; i < players; ++i) {
        const TModelSet& s = sets[static_cast<std::size_t>(i) % sets.size()];
        const double a = step * i * Pi / 180;
        scene::ISceneNode* player = scene->addEmptySceneNode();
        player->setPosition(core::vector3df(static_cast<f32>(100 * std::cos(a)), 0,
                                            static_cast<f32>(100 * std::sin(a))));
        player->setRotation(core::vector3df(0, -static_cast<f32>(step * i + 180), 0));
        AddMeshWithShadow(scene, s.Body, s.BodyFrames, player, s.BodySkin, shadow);
        AddMeshWithShadow(scene, s.Weapon, s.WeaponFrames, player, s.WeaponSkin, shadow);
    }

    // The demo's camera: 200 units behind and 20 above player 0, turned 30 degrees down, i.e.
    // 200 sin 60 - 20 cos 60 back along its heading and 200 cos 60 + 20 sin 60 up.
    const double heading = 180 * Pi / 180; // player 0 faces the centre
    const double hx = std::cos(heading), hy = std::sin(heading);
    const double s60 = std::sqrt(3.0) / 2, c60 = 0.5;
    const double back = 200 * s60 - 20 * c60, up = 200 * c60 + 20 * s60;
    const auto world = [](double x, double y, double z) {
        return core::vector3df(static_cast<f32>(x), static_cast<f32>(z), static_cast<f32>(y));
    };
    const core::vector3df eye = world(100 - back * hx, -back * hy, up);
    scene::ICameraSceneNode* camera =
        scene->addCameraSceneNode(nullptr, eye, eye + world(s60 * hx, s60 * hy, -c60));
    camera->setUpVector(world(c60 * hx, c60 * hy, s60));
    camera->setFOV(static_cast<f32>(Pi / 4));
    camera->setNearValue(1);
    camera->setFarValue(500);
    camera->setAspectRatio(640.0f / 480.0f);

    driver->setFog(video::SColor(0, 0, 0, 128), video::EFT_FOG_LINEAR, 100, 500, 0.01f, false,
                   false);
    const video::SColor clear(0, 0, 0, 128);
    TFrameBench bench;
    while (device->run()) {
        driver->beginScene(true, true, clear);
        scene->drawAll();
        driver->endScene();
        if (bench.FramePresented()) break;
    }
    device->drop();
    return 0;
}
