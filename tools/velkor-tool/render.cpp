#include "render.h"
#include "progress.h"

#include "app/roster_file.h"
#include "app/scene.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/md2.h"
#include "models/player_folder.h"
#include "models/q2_player.h"
#include "models/shared_caches.h"
#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/in_place_file.h"
#include "platform/messages.h"
#include "platform/offscreen_gl.h"
#include "platform/png_writer.h"
#include "resources/gl_textures.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <limits>
#include <numbers>
#include <optional>
#include <set>

namespace {

const char* const RenderUsage =
    "usage: velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | --anim NAME]\n"
    "                          [--skin SKIN] [--fit] [--view VIEW] [--weapon w_NAME|none]\n"
    "                          [--transparent]\n"
    "       velkor-tool render PLAYER... -o DIR/ [the same options]\n"
    "       velkor-tool render - -o DIR/ [the same options]   (the players listed on stdin)\n"
    "       VIEW: front, back, left, right, DEG (0 to 360) or demo\n";

const char* const ThumbnailUsage =
    "usage: velkor-tool thumbnail [--size N] [--view VIEW] [--weapon w_NAME|none] "
    "[--transparent] MODEL OUT.png\n"
    "       VIEW: front, back, left, right, DEG (0 to 360) or demo\n";

constexpr int MaxSide = 4096;

namespace fs = std::filesystem;

struct TRenderOptions {
    std::vector<std::string> Players; // "-": the lines of stdin
    std::string Out, Skin, Anim;
    int Width = 256, Height = 256;
    std::optional<int> Frame;
    bool Fit = false;
    bool IntoFolder = false; // Out is a folder: one picture per player, named by PictureName
    bool InPlace = false;    // Out is written in place (WriteFileInPlace), not replaced
    // The camera's angle round the model in degrees (--view): 0 in front of it looking at its
    // face, counter-clockwise seen from above (90 at its left side, 180 behind it); none: the
    // demo's camera behind the selected player. The default is a front three-quarter view from
    // the model's right, the side its weapon is held on.
    std::optional<int> View = 330;
    std::string Weapon;       // --weapon: w_NAME of the player's folder, "none", or empty
    bool Transparent = false; // --transparent: no floor colour, no fog and no shadow; alpha
};

bool ParseInt(const std::string& s, int& out, int lo, int hi) {
    if (s.empty() || s.size() > 9 || !std::all_of(s.begin(), s.end(), ::isdigit)) return false;
    out = std::stoi(s);
    return out >= lo && out <= hi;
}

// The options of the view, which render and thumbnail share: --view VIEW and --weapon W (each
// with the word after it) and --transparent. Returns how many words from Args[I] it took: 0
// when Args[I] is none of them, -1 for a bad value, with Why saying which.
int ParseViewOption(const std::vector<std::string>& args, std::size_t i, TRenderOptions& o,
                    std::string& why) {
    const std::string& a = args[i];
    if (a == "--transparent") {
        o.Transparent = true;
        return 1;
    }
    if (a != "--view" && a != "--weapon") return 0;
    if (i + 1 == args.size()) {
        why = a + " needs a value";
        return -1;
    }
    const std::string& v = args[i + 1];
    if (a == "--weapon") {
        if (v != "none" && (v.size() < 3 || platform::AsciiLower(v).rfind("w_", 0) != 0 ||
                            v.find_first_of("/\\") != std::string::npos)) {
            why = "--weapon takes w_NAME (a weapon model of the player's folder) or none";
            return -1;
        }
        o.Weapon = v;
        return 2;
    }
    static const std::pair<const char*, int> named[] = {
        {"front", 0}, {"left", 90}, {"back", 180}, {"right", 270}};
    int degrees = 0;
    if (v == "demo") {
        o.View.reset();
    } else if (const auto n = std::find_if(std::begin(named), std::end(named),
                                           [&](const auto& p) { return v == p.first; });
               n != std::end(named)) {
        o.View = n->second;
    } else if (ParseInt(v, degrees, 0, 360)) {
        o.View = degrees;
    } else {
        why = "--view takes front, back, left, right, demo or an angle of 0 to 360 degrees";
        return -1;
    }
    return 2;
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
        std::string why;
        if (const int took = ParseViewOption(args, i, o, why); took != 0) {
            if (took < 0) return bad(why);
            i += static_cast<std::size_t>(took - 1);
        } else if (a == "-o" || a == "--size" || a == "--frame" || a == "--anim" || a == "--skin") {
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
        } else if (a.size() > 1 && a[0] == '-') {
            return bad("unknown option " + a);
        } else {
            o.Players.push_back(a);
        }
    }
    if (o.Players.empty()) return bad("no PLAYER");
    if (o.Out.empty()) return bad("no -o OUT.png");
    if (o.Frame && !o.Anim.empty()) return bad("--frame and --anim exclude each other");
    // One player keeps the one-picture form, where a folder OUT is refused as any other
    // non-file is; a final '/' asks for the folder form all the same.
    const bool several = o.Players.size() > 1 || o.Players[0] == "-";
    std::error_code ec;
    o.IntoFolder = o.Out.back() == '/' || (several && fs::is_directory(o.Out, ec));
    if (several && !o.IntoFolder) return bad("several players (or -) need -o DIR/, a folder");
    return o;
}

// The files one player is drawn from: Body and BodySkin (empty: drawn untextured), Weapon and
// WeaponSkin (both empty: no weapon); Lone for a model file on its own (IsLoneModel).
struct TPlayerFiles {
    std::string Body, BodySkin, Weapon, WeaponSkin;
    bool Lone = false;
};

bool IsFile(const std::string& name) {
    return platform::PathKind(name) == platform::TPathKind::File;
}

// Whether Player names a model file on its own: a model name other than a body's (tris.md2),
// which is not a folder. Such a file is drawn alone, whether or not it is there (a missing one
// fails with the model loader's "Unable to open").
bool IsLoneModel(const std::string& player) {
    return IsModelName(player) && !IsBodyModelFile(player) &&
           platform::PathKind(player) != platform::TPathKind::Folder;
}

// The first skin that Body's header names (its last path component, in any letter case) that
// is a file of Folder; empty when none is. Needs the caches.
std::string SkinNamedByModel(const std::string& body, const std::string& folder) {
    TCacheRef<TModelInstance> model;
    model.Reset(ModelManager->GetModel(body));
    return NamedSkinFile(folder, model->SkinNames);
}

// What the demo's command line makes of Player (RosterEntryForPlayer), Skin (when not empty)
// in place of its skin, and two leniencies of a thumbnailer: a folder without weapon.md2 or
// weapon.pcx gives a player without a weapon, and a folder without body skins (no Skin asked
// for) one with the skin its model's header names, or none. A model file on its own
// (IsLoneModel) is that model, without a weapon, with Skin of its folder when given, else the
// skin ModelSkinFile gives it (none: drawn untextured). Raises what RosterEntryForPlayer and
// the model cache raise. Needs the caches.
TPlayerFiles PlayerFiles(const std::string& player, const std::string& skin,
                         const std::string& weapon) {
    if (IsLoneModel(player)) {
        TPlayerFiles files;
        files.Body = player;
        files.Lone = true;
        if (!skin.empty()) {
            files.BodySkin = FolderOfFile(player) + SkinFileName(skin);
        } else {
            TCacheRef<TModelInstance> model;
            model.Reset(ModelManager->GetModel(player));
            files.BodySkin = ModelSkinFile(player, model->SkinNames);
        }
        return files;
    }
    TRosterEntry entry = RosterEntryForPlayer(player, true);
    if (!skin.empty()) entry.Skin = SkinName(skin);
    if (!entry.Skin.empty())
        if (const std::string note = BodySkinNote(entry); !note.empty())
            platform::PrintMessage(note);
    TPlayerFiles files;
    files.Body = entry.BodyModel();
    files.BodySkin =
        entry.Skin.empty() ? SkinNamedByModel(files.Body, entry.Folder) : entry.BodySkin();
    if (weapon == "none") return files;
    if (!weapon.empty()) {
        // The weapon model named, in any letter case, in the skin its header names or else
        // the folder's weapon skin (HeaderSkinFile).
        const std::vector<std::string> models = WeaponModelFiles(entry.Folder);
        const auto named = std::find_if(models.begin(), models.end(), [&](const std::string& m) {
            return platform::AsciiLower(m) == platform::AsciiLower(weapon + ".md2");
        });
        if (named == models.end())
            throw platform::Exception("--weapon " + weapon + ": no " +
                                      JoinFileName(entry.Folder, weapon + ".md2"));
        files.Weapon = JoinFileName(entry.Folder, *named);
        TCacheRef<TModelInstance> model;
        model.Reset(ModelManager->GetModel(files.Weapon));
        files.WeaponSkin = HeaderSkinFile(entry.Folder, model->SkinNames);
        return files;
    }
    if (IsFile(entry.WeaponModel()) && IsFile(entry.WeaponSkin())) {
        files.Weapon = entry.WeaponModel();
        files.WeaponSkin = entry.WeaponSkin();
    }
    return files;
}

// Loads the camera of View (TRenderOptions::View) onto the model-view matrix, for the slot's
// player: the demo's camera behind it, or the same camera (its distance, height and tilt) turned
// round the player to View degrees from its front.
void LookAtPlayer(const TPlayerSlot& slot, std::optional<int> view) {
    // The demo's camera is at 180 degrees from the player's front; its yaw turns the world
    // under it the other way.
    LookFromBehind(slot, view ? static_cast<float>(180 - *view) : 0.0f, 0);
}

// The drawing options of a picture from View: the shadow unless Transparent, and, for a player
// with nothing textured, the light of an untextured model (UntexturedLight, from behind the
// demo's camera) turned round with the camera, so that its form shows the same from every side.
TDrawOptions PictureDrawOptions(const TPlayerFiles& files, std::optional<int> view,
                                bool transparent) {
    TDrawOptions options;
    options.Shadow = !transparent;
    const bool textured =
        !files.BodySkin.empty() || (!files.Weapon.empty() && !files.WeaponSkin.empty());
    if (view && *view != 180 && !textured) {
        const double a = (*view - 180) * std::numbers::pi / 180;
        const double c = std::cos(a), s = std::sin(a);
        TModelLight light = UntexturedLight;
        const TVector3 d = light.Direction;
        light.Direction = {static_cast<float>(d.x * c - d.y * s),
                           static_cast<float>(d.x * s + d.y * c), d.z};
        options.Light = light;
    }
    return options;
}

// Scales and shifts the projection so that the slot's posed player and, with Shadow, its shadow
// (its vertices flattened onto z = -24 of model space) fill the picture, 5% free on each side,
// keeping the picture's proportions.
void FitProjection(const TPlayerSlot& slot, bool shadow) {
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
            for (const double z : {static_cast<double>(v.z), shadow ? -24.0 : double{v.z}}) {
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

// One offscreen context of the picture's size with the caches and the demo's state, for any
// number of players: each Render draws its player from a cleared picture and the same state, so
// a player's picture is the same whatever was drawn before it.
class TThumbnailer {
public:
    explicit TThumbnailer(const TRenderOptions& options)
        : O(options), Context(options.Width, options.Height) {
        // The demo's state: FormCreate's clear colour, far plane and fixed state.
        ClearColor[2] = 0.5f;
        ZFar = 500.0;
        glClearColor(ClearColor[0], ClearColor[1], ClearColor[2], ClearColor[3]);
        glClearDepth(static_cast<double>(ClearDepth));
        ResizeViewport(O.Width, O.Height);
        SetFixedGLState();
        if (O.Transparent) {
            // Nothing behind the model: alpha 0 around it, and no fog, whose colour is the
            // floor's; the model is drawn opaque in its own colours.
            glClearColor(0, 0, 0, 0);
            glDisable(GL_FOG);
        }
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        Pixels.resize(Stride() * static_cast<std::size_t>(O.Height));
    }

    // Draws Player and writes its picture to Out (replaced whole, see SavePNG; with InPlace
    // written into the file Out is, see WriteFileInPlace). Raises the loaders' and the writer's
    // exceptions; nothing is drawn when a file fails to load.
    void Render(const std::string& player, const std::string& out) {
        const TPlayerFiles files = PlayerFiles(player, O.Skin, O.Weapon);
        // The first place of the demo's ring, seen as the selected player (LookAtPlayer). Freed,
        // its references given back, before the next player.
        const TPlayerSlot slot{std::make_unique<TQ2Player>(), 100, 0, 180, 4};
        TQ2Player& q2 = *slot.Player;
        q2.Body.SetModel(files.Body);
        q2.Body.SetSkin(files.BodySkin);
        q2.Body.Load();
        if (!files.Weapon.empty()) {
            q2.Weapon.SetModel(files.Weapon);
            q2.Weapon.SetSkin(files.WeaponSkin);
            q2.Weapon.Load();
        }
        int frame = O.Frame.value_or(0);
        if (!O.Anim.empty())
            frame = Animations[static_cast<std::size_t>(AnimationNamed(O.Anim))].FirstFrame;
        if (frame >= q2.Body.FrameCount())
            throw platform::Exception("Frame " + std::to_string(frame) + " is past the last of " +
                                      files.Body + " (" + std::to_string(q2.Body.FrameCount() - 1) +
                                      ")");
        q2.HoldFrame(frame);

        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetPerspective();
        LookAtPlayer(slot, O.View);
        // A model on its own fills the picture by itself: a weapon is held high above the
        // ground its shadow falls on, and would be a speck beside it.
        if (O.Fit) FitProjection(slot, !files.Lone && !O.Transparent);
        // The shadow takes the tint of the texture bound before it. In the demo that is a name
        // tag, white where the shadow samples it; no texture gives the same untinted shadow.
        TShadowTint untinted;
        DrawPlayerAt(slot, untinted, PictureDrawOptions(files, O.View, O.Transparent));
        glFinish();

        glReadPixels(0, 0, O.Width, O.Height, O.Transparent ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                     Pixels.data());
        // Bottom row first in memory: the top row is the last one.
        const std::uint8_t* top = Pixels.data() + Stride() * static_cast<std::size_t>(O.Height - 1);
        const auto stride = -static_cast<std::ptrdiff_t>(Stride());
        if (O.InPlace) {
            const std::vector<std::uint8_t> png =
                platform::EncodePNG(out, O.Width, O.Height, top, stride, Channels());
            platform::WriteFileInPlace(out, png.data(), png.size());
        } else {
            // Written whole beside Out, then renamed over it (see SavePNG).
            platform::SavePNG(out, O.Width, O.Height, top, stride, Channels(), true);
        }
    }

private:
    int Channels() const { return O.Transparent ? 4 : 3; }
    std::size_t Stride() const {
        return static_cast<std::size_t>(O.Width) * static_cast<std::size_t>(Channels());
    }

    const TRenderOptions& O;
    const platform::TOffscreenGL Context;
    // The caches, as the demo starts them; freed before the context goes.
    const TSharedCaches Caches;
    std::vector<std::uint8_t> Pixels; // the picture read back, bottom row first
};

// The names of the pictures of one run into a folder, each new one distinct from those before
// in any letter case: PictureName's, then with "-2", "-3", ... before ".png" when taken.
class TPictureNames {
public:
    std::string Next(const std::string& player) {
        const std::string base = PictureName(player);
        std::string name = base;
        for (int n = 2; !Taken.insert(platform::AsciiLower(name)).second; ++n)
            name = base + "-" + std::to_string(n);
        return name + ".png";
    }

private:
    std::set<std::string> Taken; // in lower case, without ".png"
};

// Renders each player of o.Players (the lines of stdin for "-") into the folder o.Out (made
// when missing), in order; a player that fails is reported on stderr and the rest go on.
int RenderIntoFolder(const TRenderOptions& o) {
    std::error_code made, ec;
    fs::create_directories(o.Out, made);
    if (!fs::is_directory(o.Out, ec))
        throw platform::Exception("Unable to write " + o.Out + ": " +
                                  (made ? made.message() : "not a folder"));
    TThumbnailer thumbnailer(o);
    TPictureNames names;
    const bool listed = std::find(o.Players.begin(), o.Players.end(), "-") == o.Players.end();
    // A count of the players drawn on a terminal; only when they are known in advance (a list
    // read from stdin has no total).
    std::optional<TProgress> progress;
    if (listed) progress.emplace("render", "players", o.Players.size());
    std::size_t done = 0; // players drawn or failed so far
    int failed = 0;
    const auto render = [&](const std::string& player) {
        if (progress) progress->Show(done);
        try {
            const std::string out = JoinFileName(o.Out, names.Next(player));
            thumbnailer.Render(player, out);
            if (progress) progress->Hide();
            std::cout << out << "\n";
        } catch (const std::exception& e) {
            ++failed;
            if (progress) progress->Hide();
            std::cout.flush();
            platform::PrintMessage("FAIL " + player + ": " + e.what());
        }
        ++done;
    };
    for (const std::string& player : o.Players) {
        if (player != "-") {
            render(player);
            continue;
        }
        for (std::string line; std::getline(std::cin, line);) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) render(line);
        }
    }
    return failed ? 1 : 0;
}

} // namespace

std::string PictureName(const std::string& Player) {
    const bool lone = IsLoneModel(Player);
    const std::string path = lone ? Player : PlayerPath(Player);
    fs::path whole = fs::absolute(path).lexically_normal();
    if (!whole.has_filename()) whole = whole.parent_path();
    std::string name = whole.filename().string();
    if (lone)
        name = whole.parent_path().filename().string() + "-" + whole.stem().string();
    else if (platform::PathKind(path) != platform::TPathKind::Folder)
        name = whole.parent_path().filename().string() + "-" + SkinName(name);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/') c = '_';
    if (name.size() > MostPictureNameBytes) {
        std::size_t cut = MostPictureNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        name.resize(cut);
    }
    if (name.empty()) return "player";
    if (name[0] == '.') name[0] = '_';
    return name;
}

int ThumbnailCommand(const std::vector<std::string>& Args) {
    TRenderOptions o;
    o.Fit = o.InPlace = true;
    const auto bad = [](const std::string& why) {
        platform::PrintMessage("thumbnail: " + why);
        std::cerr << ThumbnailUsage;
        return 2;
    };
    std::vector<std::string> operands;
    for (std::size_t i = 0; i < Args.size(); ++i) {
        std::string why;
        if (const int took = ParseViewOption(Args, i, o, why); took != 0) {
            if (took < 0) return bad(why);
            i += static_cast<std::size_t>(took - 1);
        } else if (Args[i] == "--size") {
            if (i + 1 == Args.size() || !ParseInt(Args[i + 1], o.Width, 1, MaxSide))
                return bad("--size takes a side of 1 to 4096 pixels");
            o.Height = o.Width;
            ++i;
        } else if (Args[i].size() > 1 && Args[i][0] == '-') {
            return bad("unknown option " + Args[i]);
        } else {
            operands.push_back(Args[i]);
        }
    }
    if (operands.size() != 2) return bad("thumbnail takes MODEL and OUT.png");
    TThumbnailer thumbnailer(o);
    thumbnailer.Render(operands[0], operands[1]);
    return 0;
}

int RenderCommand(const std::vector<std::string>& Args) {
    const std::optional<TRenderOptions> o = Parse(Args);
    if (!o) return 2;
    if (o->IntoFolder) return RenderIntoFolder(*o);
    TThumbnailer thumbnailer(*o);
    thumbnailer.Render(o->Players[0], o->Out);
    std::cout << o->Out << "\n";
    return 0;
}
