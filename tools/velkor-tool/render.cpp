#include "render.h"

#include "app/roster_file.h"
#include "app/scene.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "models/q2_player.h"
#include "models/shared_caches.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/messages.h"
#include "platform/offscreen_gl.h"
#include "platform/png_writer.h"
#include "resources/gl_textures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <optional>

namespace {

const char* const RenderUsage =
    "usage: velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | --anim NAME]\n"
    "                          [--skin SKIN] [--fit]\n";

constexpr int MaxSide = 4096;

struct TRenderOptions {
    std::string Player, Out, Skin, Anim;
    int Width = 256, Height = 256;
    std::optional<int> Frame;
    bool Fit = false;
};

bool ParseInt(const std::string& s, int& out, int lo, int hi) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

// Nullopt (after the usage on stderr) for a bad command line.
std::optional<TRenderOptions> Parse(const std::vector<std::string>& args) {
    TRenderOptions o;
    const auto bad = [](const std::string& why) -> std::optional<TRenderOptions> {
        platform::PrintMessage("render: " + why);
        std::cerr << RenderUsage;
        return std::nullopt;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == "-o" || a == "--size" || a == "--frame" || a == "--anim" || a == "--skin") {
            if (!hasValue) return bad(a + " needs a value");
            const std::string& v = args[++i];
            if (a == "-o") {
                o.Out = v;
            } else if (a == "--skin") {
                o.Skin = v;
            } else if (a == "--anim") {
                if (AnimationNamed(v) < 0) return bad("no animation named " + v);
                o.Anim = v;
            } else if (a == "--frame") {
                int n = 0;
                if (!ParseInt(v, n, 0, 100000)) return bad("--frame takes a frame number");
                o.Frame = n;
            } else {
                const std::size_t x = v.find('x');
                if (x == std::string::npos || !ParseInt(v.substr(0, x), o.Width, 1, MaxSide) ||
                    !ParseInt(v.substr(x + 1), o.Height, 1, MaxSide))
                    return bad("--size takes WIDTHxHEIGHT, each 1 to 4096");
            }
        } else if (a == "--fit") {
            o.Fit = true;
        } else if (!a.empty() && a[0] == '-') {
            return bad("unknown option " + a);
        } else if (o.Player.empty()) {
            o.Player = a;
        } else {
            return bad("more than one PLAYER");
        }
    }
    if (o.Player.empty()) return bad("no PLAYER");
    if (o.Out.empty()) return bad("no -o OUT.png");
    if (o.Frame && !o.Anim.empty()) return bad("--frame and --anim exclude each other");
    return o;
}

// Scales and shifts the projection so that the slot's posed player and its shadow (its
// vertices flattened onto z = -24 of model space) fill the picture, 5% free on each side,
// keeping the picture's proportions.
void FitProjection(const TPlayerSlot& slot) {
    double modelView[16], projection[16];
    glPushMatrix();
    glTranslatef(slot.X, slot.Y, 0);
    glRotatef(slot.Angle, 0, 0, 1);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glPopMatrix();
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0, x1 = -x0, y1 = -x0;
    for (const TQ2Model* m : {&slot.Player->Body, &slot.Player->Weapon})
        for (const TVector3& v : m->Vertices)
            for (const double z : {static_cast<double>(v.z), -24.0}) {
                const double p[4] = {v.x, v.y, z, 1};
                double eye[4] = {}, clip[4] = {};
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        eye[r] += modelView[c * 4 + r] * p[c];
                for (int r = 0; r < 4; ++r)
                    for (int c = 0; c < 4; ++c)
                        clip[r] += projection[c * 4 + r] * eye[c];
                if (clip[3] <= 0) continue; // behind the camera
                x0 = std::min(x0, clip[0] / clip[3]);
                x1 = std::max(x1, clip[0] / clip[3]);
                y0 = std::min(y0, clip[1] / clip[3]);
                y1 = std::max(y1, clip[1] / clip[3]);
            }
    const double half = std::max(x1 - x0, y1 - y0) / 2 / 0.9;
    if (!(half > 0) || !std::isfinite(half)) return; // nothing drawn: keep the demo's view
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glScaled(1 / half, 1 / half, 1);
    glTranslated(-(x0 + x1) / 2, -(y0 + y1) / 2, 0);
    glMultMatrixd(projection);
    glMatrixMode(GL_MODELVIEW);
}

} // namespace

int RenderCommand(const std::vector<std::string>& Args) {
    const std::optional<TRenderOptions> o = Parse(Args);
    if (!o) return 2;

    TRosterEntry entry = RosterEntryForPlayer(o->Player);
    if (!o->Skin.empty()) entry.Skin = SkinName(o->Skin);
    if (const std::string note = BodySkinNote(entry); !note.empty()) platform::PrintMessage(note);

    const platform::TOffscreenGL context(o->Width, o->Height);
    // The caches, as the demo starts them; freed, the player's references given back, before
    // the context goes.
    const TSharedCaches caches;
    {
        // The demo's state: FormCreate's clear colour, far plane and fixed state.
        ClearColor[2] = 0.5f;
        ZFar = 500.0;
        glClearColor(ClearColor[0], ClearColor[1], ClearColor[2], ClearColor[3]);
        glClearDepth(static_cast<double>(ClearDepth));
        ResizeViewport(o->Width, o->Height);
        SetFixedGLState();

        // The first place of the demo's ring, seen from behind as the selected player.
        const TPlayerSlot slot{std::make_unique<TQ2Player>(), 100, 0, 180, 4};
        TQ2Player& q2 = *slot.Player;
        q2.Body.SetModel(entry.BodyModel());
        q2.Body.SetSkin(entry.BodySkin());
        q2.Weapon.SetModel(entry.WeaponModel());
        q2.Weapon.SetSkin(entry.WeaponSkin());
        q2.Load();
        int frame = o->Frame.value_or(0);
        if (!o->Anim.empty())
            frame = Animations[static_cast<std::size_t>(AnimationNamed(o->Anim))].FirstFrame;
        if (frame >= q2.Body.FrameCount())
            throw platform::Exception("Frame " + std::to_string(frame) + " is past the last of " +
                                      entry.BodyModel() + " (" +
                                      std::to_string(q2.Body.FrameCount() - 1) + ")");
        q2.HoldFrame(frame);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetPerspective();
        LookFromBehind(slot, 0, 0);
        if (o->Fit) FitProjection(slot);
        // The shadow takes the tint of the texture bound before it. In the demo that is a name
        // tag, white where the shadow samples it; no texture gives the same untinted shadow.
        TShadowTint untinted;
        DrawPlayerAt(slot, untinted);
        glFinish();

        const std::size_t stride = static_cast<std::size_t>(o->Width) * 3;
        std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(o->Height));
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, o->Width, o->Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
        // Bottom row first in memory: the top row is the last one.
        // Written whole beside Out, then renamed over it (see SavePNG).
        platform::SavePNG(o->Out, o->Width, o->Height,
                          pixels.data() + stride * static_cast<std::size_t>(o->Height - 1),
                          -static_cast<std::ptrdiff_t>(stride), 3, true);
        std::cout << o->Out << "\n";
    }
    return 0;
}
