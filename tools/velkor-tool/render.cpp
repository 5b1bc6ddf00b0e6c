#include "render.h"
#include "player_files.h"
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
#include "platform/animated_picture.h"
#include "platform/ascii.h"
#include "platform/exceptions.h"
#include "platform/files.h"
#include "platform/in_place_file.h"
#include "platform/messages.h"
#include "platform/offscreen_gl.h"
#include "platform/png_writer.h"
#include "platform/staged_file.h"
#include "resources/gl_textures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <mutex>
#include <numbers>
#include <optional>
#include <set>
#include <thread>

namespace {

const char* const RenderUsage =
    "usage: velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | --anim NAME]\n"
    "                          [--skin SKIN] [--fit] [--view VIEW] [--weapon w_NAME|none]\n"
    "                          [--transparent]\n"
    "       velkor-tool render PLAYER -o OUT.webp|OUT.gif [--anim NAME|all] [--turntable]\n"
    "                          [--fps N] [--quality Q] [the options above but --frame]\n"
    "       velkor-tool render PLAYER... -o DIR/ [--format png|webp|gif] [the same options]\n"
    "       velkor-tool render - -o DIR/ [the same options]   (the players listed on stdin)\n"
    "       VIEW: front, back, left, right, DEG (0 to 360) or demo\n";

const char* const DiffUsage =
    "usage: velkor-tool diff A B [-o DIFF.png] [--size WxH] [--frame N | --anim NAME]\n"
    "                        [--skin SKIN] [--fit] [--view VIEW] [--weapon w_NAME|none]\n"
    "                        [--transparent]\n"
    "       VIEW: front, back, left, right, DEG (0 to 360) or demo\n";

const char* const ThumbnailUsage =
    "usage: velkor-tool thumbnail [--size N] [--view VIEW] [--weapon w_NAME|none] "
    "[--transparent] MODEL OUT.png\n"
    "       VIEW: front, back, left, right, DEG (0 to 360) or demo\n";

constexpr int MaxSide = 4096;

namespace fs = std::filesystem;

// The kinds of picture render writes: a still PNG, or a clip as animated WebP or GIF.
enum class TPictureKind { Png, WebP, Gif };

// The extension of the pictures of a kind, with its dot.
const char* PictureExtension(TPictureKind kind) {
    return kind == TPictureKind::WebP ? ".webp" : kind == TPictureKind::Gif ? ".gif" : ".png";
}

// The frames a second of a clip, and the most of them.
constexpr int DefaultFps = 20, MostFps = 50;
// A clip with no animation asked for (a turntable) shows this long of stand.
constexpr int TurntableMs = 2000;
// The most bytes a clip's frames may take, held until they are encoded.
constexpr std::size_t MostClipBytes = std::size_t{1} << 30;

struct TRenderOptions {
    std::vector<std::string> Players; // "-": the lines of stdin
    std::string Out, Skin, Anim;      // Anim: a name of the animation table, or "all"
    TPictureKind Kind = TPictureKind::Png;
    bool Turntable = false;             // the camera goes once round the player over the clip
    std::optional<int> Fps;             // clip frames a second (DefaultFps when not given)
    std::optional<int> Quality;         // lossy WebP at this quality; lossless without
    std::optional<TPictureKind> Format; // --format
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

// --- The options of clips -------------------------------------------------------------------

// The picture kind of a file name's extension (any letter case), or nullopt.
std::optional<TPictureKind> KindOfName(const std::string& name) {
    const std::string lower = platform::AsciiLower(fs::path(name).extension().string());
    if (lower == ".png") return TPictureKind::Png;
    if (lower == ".webp") return TPictureKind::WebP;
    if (lower == ".gif") return TPictureKind::Gif;
    return std::nullopt;
}

// Reads the clip option at args[i] into o (i then at its value): nullopt when args[i] is none
// of them, "" when it is read, else why it is refused.
std::optional<std::string> ParseClipOption(const std::vector<std::string>& args, std::size_t& i,
                                           TRenderOptions& o) {
    const std::string& a = args[i];
    if (a == "--turntable") {
        o.Turntable = true;
        return "";
    }
    if (a != "--fps" && a != "--quality" && a != "--format") return std::nullopt;
    if (i + 1 == args.size()) return a + " needs a value";
    const std::string& v = args[++i];
    int n = 0;
    if (a == "--fps") {
        if (!ParseInt(v, n, 1, MostFps)) return "--fps takes 1 to 50 frames a second, not " + v;
        o.Fps = n;
    } else if (a == "--quality") {
        if (!ParseInt(v, n, 0, 100)) return "--quality takes 0 to 100, not " + v;
        o.Quality = n;
    } else {
        const std::optional<TPictureKind> kind = KindOfName("x." + v);
        if (!kind) return "--format takes png, webp or gif, not " + v;
        o.Format = *kind;
    }
    return "";
}

// Why the options of a parsed command line do not go together, or "": the picture kind from
// OUT's extension (one picture) or --format (a folder), the clip options only for a clip, and
// OUT's folder there.
std::string CheckClipOptions(TRenderOptions& o) {
    if (!o.IntoFolder) {
        const std::optional<TPictureKind> kind = KindOfName(o.Out);
        if (!kind) return "-o " + o.Out + ": not .png, .webp or .gif";
        if (o.Format && *o.Format != *kind) return "--format does not match -o " + o.Out;
        o.Kind = *kind;
        const std::string folder = platform::FolderOf(o.Out);
        std::error_code ec;
        if (!folder.empty() && !fs::is_directory(folder, ec))
            return "-o " + o.Out + ": no folder " + folder;
    }
    if (o.IntoFolder) o.Kind = o.Format.value_or(TPictureKind::Png);
    if (o.Kind == TPictureKind::Png) {
        if (o.Anim == "all" || o.Turntable || o.Fps || o.Quality)
            return "--anim all, --turntable, --fps and --quality make a clip: -o OUT.webp or "
                   "OUT.gif";
        return "";
    }
    if (o.Frame) return "--frame makes a still picture: -o OUT.png";
    if (o.Quality && o.Kind != TPictureKind::WebP) return "--quality is for WebP";
    return "";
}

// Why Out, a still picture's -o, is refused, or "": not .png, or in a folder that is not there.
std::string CheckStillOut(const std::string& out) {
    if (KindOfName(out) != TPictureKind::Png) return "-o " + out + ": not .png";
    const std::string folder = platform::FolderOf(out);
    std::error_code ec;
    if (!folder.empty() && !fs::is_directory(folder, ec))
        return "-o " + out + ": no folder " + folder;
    return "";
}

// Nullopt (after the usage on stderr) for a bad command line: render's, or with Diff diff's
// (A and B, -o optional, a still picture's options only).
std::optional<TRenderOptions> Parse(const std::vector<std::string>& args, bool diff = false) {
    TRenderOptions o;
    const auto bad = [diff](const std::string& why) -> std::optional<TRenderOptions> {
        platform::PrintMessage((diff ? "diff: " : "render: ") + why);
        std::cerr << (diff ? DiffUsage : RenderUsage);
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
                if (v != "all" && AnimationNamed(v) < 0) return bad("no animation named " + v);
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
        } else if (const std::optional<std::string> clipWhy = ParseClipOption(args, i, o)) {
            if (!clipWhy->empty()) return bad(*clipWhy);
        } else if (a.size() > 1 && a[0] == '-') {
            return bad("unknown option " + a);
        } else {
            o.Players.push_back(a);
        }
    }
    if (o.Frame && !o.Anim.empty()) return bad("--frame and --anim exclude each other");
    if (diff) {
        if (o.Players.size() != 2) return bad("diff takes two players, A and B");
        if (o.Anim == "all" || o.Turntable || o.Fps || o.Quality || o.Format)
            return bad("diff compares still pictures: no --anim all, --turntable, --fps, "
                       "--quality or --format");
        if (!o.Out.empty())
            if (const std::string why = CheckStillOut(o.Out); !why.empty()) return bad(why);
        return o;
    }
    if (o.Players.empty()) return bad("no PLAYER");
    if (o.Out.empty()) return bad("no -o OUT.png");
    // One player keeps the one-picture form, where a folder OUT is refused as any other
    // non-file is; a final '/' asks for the folder form all the same.
    const bool several = o.Players.size() > 1 || o.Players[0] == "-";
    std::error_code ec;
    o.IntoFolder = o.Out.back() == '/' || (several && fs::is_directory(o.Out, ec));
    if (several && !o.IntoFolder) return bad("several players (or -) need -o DIR/, a folder");
    if (const std::string why = CheckClipOptions(o); !why.empty()) return bad(why);
    return o;
}

// The skin names of a model file's header, from the model cache. Needs the caches.
std::vector<std::string> CachedSkinNames(const std::string& model) {
    TCacheRef<TModelInstance> loaded;
    loaded.Reset(ModelManager->GetModel(model));
    return loaded->SkinNames;
}

// PlayerFiles (player_files.h) with the model cache.
TPlayerFiles PlayerFiles(const std::string& player, const std::string& skin,
                         const std::string& weapon) {
    return ::PlayerFiles(player, skin, weapon, CachedSkinNames);
}

// Loads the camera of View (TRenderOptions::View) onto the model-view matrix, for the slot's
// player: the demo's camera behind it, or the same camera (its distance, height and tilt) turned
// round the player to View degrees from its front; then Yaw degrees more (a turntable's turn).
void LookAtPlayer(const TPlayerSlot& slot, std::optional<int> view, float yaw = 0) {
    // The demo's camera is at 180 degrees from the player's front; its yaw turns the world
    // under it the other way.
    LookFromBehind(slot, (view ? static_cast<float>(180 - *view) : 0.0f) + yaw, 0);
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

// A rectangle of normalised device coordinates (X0 > X1: empty).
struct TBounds {
    double X0 = std::numeric_limits<double>::infinity(), Y0 = X0, X1 = -X0, Y1 = -X0;
};

// Grows Bounds to hold what the slot's posed player and, with Shadow, its shadow (its vertices
// flattened onto z = -24 of model space) cover under the current matrices.
void AddProjectedBounds(const TPlayerSlot& slot, bool shadow, TBounds& bounds) {
    double modelView[16], projection[16];
    glPushMatrix();
    glTranslatef(slot.X, slot.Y, 0);
    glRotatef(slot.Angle, 0, 0, 1);
    glGetDoublev(GL_MODELVIEW_MATRIX, modelView);
    glPopMatrix();
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
    double &x0 = bounds.X0, &y0 = bounds.Y0, &x1 = bounds.X1, &y1 = bounds.Y1;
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
}

// Scales and shifts the current projection so that Bounds (under it) fill the picture, 5% free
// on each side, keeping the picture's proportions.
void FitProjection(const TBounds& bounds) {
    const double x0 = bounds.X0, y0 = bounds.Y0, x1 = bounds.X1, y1 = bounds.Y1;
    double projection[16];
    glGetDoublev(GL_PROJECTION_MATRIX, projection);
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

    // A still picture as drawn: Width x Height pixels of Channels bytes, the bottom row first.
    struct TStill {
        std::vector<std::uint8_t> Pixels;
        int Width = 0, Height = 0, Channels = 3;
    };

    // Draws Player and writes its picture to Out (replaced whole, see SavePNG; with InPlace
    // written into the file Out is, see WriteFileInPlace). With Batch, one of many files into a
    // folder: the folder's entry is left to Batch.Sync (see TFolderSync). Raises the loaders'
    // and the writer's exceptions; nothing is drawn when a file fails to load.
    void Render(const std::string& player, const std::string& out,
                platform::TFolderSync* batch = nullptr) {
        if (O.Kind != TPictureKind::Png) return RenderClip(player, out, batch);
        const TStill still = DrawStill(player);
        if (O.InPlace) {
            // A thumbnail service's file: a cache, remade when lost.
            const std::vector<std::uint8_t> png = EncodeStill(out, still);
            platform::WriteFileInPlace(out, png.data(), png.size(), platform::TDurability::Cached);
        } else {
            WriteStill(still, out, batch);
        }
    }

    // Writes a still picture to Out as render -o writes it: encoded, then written whole beside
    // Out and renamed over it (see SavePNG), durably; with Batch the folder's entry is left to
    // it. Any thread; raises the writer's exceptions.
    static void WriteStill(const TStill& still, const std::string& out,
                           platform::TFolderSync* batch) {
        const std::vector<std::uint8_t> png = EncodeStill(out, still);
        Publish(out, png, batch);
    }

    // Draws Player's still picture (the frame --frame or --anim asks for). Raises the loaders'
    // exceptions; nothing is drawn when a file fails to load.
    TStill DrawStill(const std::string& player) {
        const TPlayerFiles files = PlayerFiles(player, O.Skin, O.Weapon);
        const TPlayerSlot slot = Load(files);
        HoldStillFrame(slot, files);
        Draw(slot, files, 0);
        TStill still{std::move(Pixels), O.Width, O.Height, Channels()};
        Pixels.resize(Stride() * static_cast<std::size_t>(O.Height));
        return still;
    }

    static std::vector<std::uint8_t> EncodeStill(const std::string& name, const TStill& still) {
        // Bottom row first in memory: the top row is the last one.
        const auto stride = static_cast<std::ptrdiff_t>(still.Width) * still.Channels;
        const std::uint8_t* top = still.Pixels.data() + stride * (still.Height - 1);
        return platform::EncodePNG(name, still.Width, still.Height, top, -stride, still.Channels,
                                   kCompression);
    }

    // Draws A and B as Render draws each, in the same frame and view (with --fit one view
    // holding both), and returns their pictures, bottom row first, Width x Height x 3 bytes
    // each (4 with --transparent). Raises the loaders' exceptions.
    std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> DrawPair(const std::string& a,
                                                                             const std::string& b) {
        const TPlayerFiles filesA = PlayerFiles(a, O.Skin, O.Weapon);
        const TPlayerFiles filesB = PlayerFiles(b, O.Skin, O.Weapon);
        const TPlayerSlot slotA = Load(filesA), slotB = Load(filesB);
        HoldStillFrame(slotA, filesA);
        HoldStillFrame(slotB, filesB);
        std::optional<TBounds> fit;
        if (O.Fit) {
            fit.emplace();
            for (const auto& [slot, files] : {std::pair{&slotA, &filesA}, {&slotB, &filesB}}) {
                SetPerspective();
                LookAtPlayer(*slot, O.View);
                AddProjectedBounds(*slot, FitsShadow(*files), *fit);
            }
        }
        Draw(slotA, filesA, 0, fit);
        std::vector<std::uint8_t> pictureA = Pixels;
        Draw(slotB, filesB, 0, fit);
        return {std::move(pictureA), Pixels};
    }

    int Channels() const { return O.Transparent ? 4 : 3; }

private:
    // A rendered picture is remade from its model at will: written fast, a tenth larger.
    static constexpr platform::TPngCompression kCompression = platform::TPngCompression::Fast;
    // What render -o writes, one picture or a folder of them, is what a person asked for: on
    // disk when the command returns. Only thumbnail's file (InPlace) is a cache.
    static constexpr platform::TDurability kDurability = platform::TDurability::Durable;

    std::size_t Stride() const {
        return static_cast<std::size_t>(O.Width) * static_cast<std::size_t>(Channels());
    }

    // The player of Files, loaded, in the first place of the demo's ring, seen from behind as
    // the selected player. Freed, its references given back, before the next player.
    static TPlayerSlot Load(const TPlayerFiles& files) {
        TPlayerSlot slot{std::make_unique<TQ2Player>(), 100, 0, 180, 4};
        TQ2Player& q2 = *slot.Player;
        q2.Body.SetModel(files.Body);
        q2.Body.SetSkin(files.BodySkin);
        q2.Body.Load();
        if (!files.Weapon.empty()) {
            q2.Weapon.SetModel(files.Weapon);
            q2.Weapon.SetSkin(files.WeaponSkin);
            q2.Weapon.Load();
        }
        return slot;
    }

    // Holds the slot's player on the frame of a still picture: --frame N, the first of --anim
    // NAME, or 0; raises when the body has no such frame.
    void HoldStillFrame(const TPlayerSlot& slot, const TPlayerFiles& files) const {
        TQ2Player& q2 = *slot.Player;
        int frame = O.Frame.value_or(0);
        if (!O.Anim.empty())
            frame = Animations[static_cast<std::size_t>(AnimationNamed(O.Anim))].FirstFrame;
        if (frame >= q2.Body.FrameCount())
            throw platform::Exception("Frame " + std::to_string(frame) + " is past the last of " +
                                      files.Body + " (" + std::to_string(q2.Body.FrameCount() - 1) +
                                      ")");
        q2.HoldFrame(frame);
    }

    // Draws the slot's player as posed, from a cleared picture, the camera of the view turned Yaw
    // degrees more round it (LookAtPlayer), and reads the picture back into Pixels. With --fit the
    // view fills the picture with Fit (a whole clip's bounds; none: the pose's own). Whether --fit
    // frames the shadow too: not for a model on its own, nor where none is drawn.
    bool FitsShadow(const TPlayerFiles& files) const { return !files.Lone && !O.Transparent; }

    void Draw(const TPlayerSlot& slot, const TPlayerFiles& files, float yaw,
              const std::optional<TBounds>& fit = std::nullopt) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        SetPerspective();
        LookAtPlayer(slot, O.View, yaw);
        // A model on its own fills the picture by itself: a weapon is held high above the
        // ground its shadow falls on, and would be a speck beside it.
        if (O.Fit) {
            TBounds own;
            AddProjectedBounds(slot, FitsShadow(files), own);
            FitProjection(fit ? *fit : own);
        }
        // The shadow takes the tint of the texture bound before it. In the demo that is a name
        // tag, white where the shadow samples it; no texture gives the same untinted shadow.
        TShadowTint untinted;
        DrawPlayerAt(slot, untinted, PictureDrawOptions(files, O.View, O.Transparent));
        glFinish();

        glReadPixels(0, 0, O.Width, O.Height, O.Transparent ? GL_RGBA : GL_RGB, GL_UNSIGNED_BYTE,
                     Pixels.data());
    }

    // Writes Bytes whole beside Out and renames them over it, durably (with Batch: the folder's
    // entry left to it).
    static void Publish(const std::string& out, const std::vector<std::uint8_t>& bytes,
                        platform::TFolderSync* batch) {
        platform::TStagedFile file(platform::FolderOf(out), out, kDurability);
        file.Write(bytes.data(), bytes.size());
        if (batch)
            file.Replace(out, *batch);
        else
            file.Replace(out);
    }

    // Draws the clip of Player that the options ask for and writes it to Out as an animated
    // WebP or GIF (replaced whole, as SavePNG replaces; Batch as for Render). Defined below,
    // with the clip's timing.
    void RenderClip(const std::string& player, const std::string& out,
                    platform::TFolderSync* batch);

    const TRenderOptions& O;
    const platform::TOffscreenGL Context;
    // The caches, as the demo starts them; freed before the context goes.
    const TSharedCaches Caches;
    std::vector<std::uint8_t> Pixels; // the picture read back, bottom row first
};

// --- Clips -----------------------------------------------------------------------------------

// A clip plays model frames at the game's rate, ten a second, blended as the demo blends its
// own slower ones (FrameMilliseconds a frame): so a clip millisecond is FrameMilliseconds / 100
// of the pose's. Each animation of the clip starts at its first frame exactly and plays once,
// blending from its last frame back to its first (a death holds its last frame instead, as it
// halts), so that the clip loops.
constexpr int ClipFrameMs = 100;

// The clip time, in milliseconds, at which clip frame Index starts at Fps frames a second.
long ClipMs(long index, int fps) {
    return (index * 1000 + fps / 2) / fps;
}

void TThumbnailer::RenderClip(const std::string& player, const std::string& out,
                              platform::TFolderSync* batch) {
    const TPlayerFiles files = PlayerFiles(player, O.Skin, O.Weapon);
    const TPlayerSlot slot = Load(files);
    TQ2Player& q2 = *slot.Player;
    const int fps = O.Fps.value_or(DefaultFps);
    const int frameCount = q2.Body.FrameCount();

    // The animations of the clip, in turn, and the clip frames of each.
    std::vector<std::pair<int, long>> parts;
    const auto add = [&](int a, long ms) { parts.emplace_back(a, std::max(1L, ms * fps / 1000)); };
    if (O.Anim == "all") {
        for (int a = 0; a < AnimHalted; ++a)
            if (Animations[static_cast<std::size_t>(a)].LastFrame < frameCount)
                add(a, long{Animations[static_cast<std::size_t>(a)].FrameCount()} * ClipFrameMs);
        if (parts.empty())
            throw platform::Exception("No animation in " + files.Body + ", of " +
                                      std::to_string(frameCount) + " frames");
    } else if (!O.Anim.empty()) {
        const int a = AnimationNamed(O.Anim);
        const TAnimation& named = Animations[static_cast<std::size_t>(a)];
        if (named.LastFrame >= frameCount)
            throw platform::Exception("No animation " + O.Anim + " in " + files.Body + ": its " +
                                      std::to_string(frameCount) + " frames end before frame " +
                                      std::to_string(named.LastFrame));
        add(a, long{named.FrameCount()} * ClipFrameMs);
    } else {
        const long ms =
            O.Turntable ? TurntableMs : long{Animations[AnimStand].FrameCount()} * ClipFrameMs;
        add(AnimStand, ms);
    }
    long total = 0;
    for (const auto& part : parts)
        total += part.second;
    if (static_cast<std::size_t>(total) * Stride() * static_cast<std::size_t>(O.Height) >
        MostClipBytes)
        throw platform::Exception("Unable to write " + out + ": a clip of " +
                                  std::to_string(total) + " frames of " + std::to_string(O.Width) +
                                  "x" + std::to_string(O.Height) + " is too large");

    // Poses the player for each clip frame in turn and calls pose(at, yaw) for it.
    const auto eachFrame = [&](const auto& pose) {
        long at = 0; // the clip frame posed next
        for (const auto& [a, frames] : parts) {
            // The animation alone from its first frame, which the first step reaches exactly.
            const auto animation = static_cast<std::uint8_t>(a);
            q2.HoldFrame(Animations[animation].FirstFrame);
            q2.ChooseAnimation(animation);
            q2.Animate(FrameMilliseconds);
            long posedMs = 0; // pose time since the first frame
            for (long k = 0; k < frames; ++k, ++at) {
                const long wantMs = ClipMs(k, fps) * FrameMilliseconds / ClipFrameMs;
                q2.Animate(static_cast<int>(wantMs - posedMs));
                posedMs = wantMs;
                pose(at, O.Turntable ? static_cast<float>(360.0 * static_cast<double>(at) /
                                                          static_cast<double>(total))
                                     : 0.0f);
            }
        }
    };
    // With --fit one view for the whole clip, holding every frame, so that the player does not
    // grow and shrink as it moves and turns.
    std::optional<TBounds> fit;
    if (O.Fit) {
        fit.emplace();
        eachFrame([&](long, float yaw) {
            SetPerspective();
            LookAtPlayer(slot, O.View, yaw);
            AddProjectedBounds(slot, FitsShadow(files), *fit);
        });
    }
    platform::TClip clip;
    clip.Width = O.Width;
    clip.Height = O.Height;
    clip.Channels = Channels();
    eachFrame([&](long at, float yaw) {
        Draw(slot, files, yaw, fit);
        std::vector<std::uint8_t> rgb(Pixels.size());
        for (int y = 0; y < O.Height; ++y)
            std::copy_n(Pixels.data() + Stride() * static_cast<std::size_t>(O.Height - 1 - y),
                        Stride(), rgb.data() + Stride() * static_cast<std::size_t>(y));
        clip.Frames.push_back(std::move(rgb));
        clip.DurationsMs.push_back(static_cast<int>(ClipMs(at + 1, fps) - ClipMs(at, fps)));
    });
    const std::vector<std::uint8_t> bytes = O.Kind == TPictureKind::WebP
                                                ? platform::EncodeAnimatedWebP(out, clip, O.Quality)
                                                : platform::EncodeAnimatedGIF(out, clip);
    Publish(out, bytes, batch);
}

// One thread that runs the jobs handed to it one at a time, beside the thread that hands them
// over: one thread for a whole run rather than one a job (a thread's start and its stack's
// pages cost about as much as writing a small file). Start and Finish from one thread only.
class TBackgroundJob {
public:
    TBackgroundJob() : Worker([this] { Run(); }) {}
    ~TBackgroundJob() {
        {
            const std::lock_guard lock(Mutex);
            Stopping = true;
        }
        Changed.notify_all();
        Worker.join();
    }
    TBackgroundJob(const TBackgroundJob&) = delete;
    TBackgroundJob& operator=(const TBackgroundJob&) = delete;

    // Whether a job was started and not yet finished.
    bool Busy() const { return Started; }
    // Hands Job over to the thread; the job before it must have been finished.
    void Start(std::function<void()> job) {
        {
            const std::lock_guard lock(Mutex);
            Job = std::move(job);
        }
        Started = true;
        Changed.notify_all();
    }
    // Waits for the job started last to end and rethrows what it threw.
    void Finish() {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [this] { return !Job; });
        Started = false;
        if (Error) std::rethrow_exception(std::exchange(Error, nullptr));
    }

private:
    void Run() {
        std::unique_lock lock(Mutex);
        for (;;) {
            Changed.wait(lock, [this] { return Job || Stopping; });
            if (!Job) return;
            lock.unlock();
            std::exception_ptr error;
            try {
                Job();
            } catch (...) {
                error = std::current_exception();
            }
            lock.lock();
            Job = nullptr;
            Error = error;
            Changed.notify_all();
        }
    }

    std::mutex Mutex;
    std::condition_variable Changed;
    std::function<void()> Job; // the job in hand, empty once it has ended
    std::exception_ptr Error;  // what the job that ended last threw
    bool Stopping = false;
    bool Started = false; // Start called, Finish not yet: the handing thread's own
    std::thread Worker;   // last: started once the rest is made
};

// Renders each player of o.Players (the lines of stdin for "-") into the folder o.Out (made
// when missing), in order; a player that fails is reported on stderr and the rest go on.
int RenderIntoFolder(const TRenderOptions& o) {
    std::error_code made, ec;
    fs::create_directories(o.Out, made);
    if (!fs::is_directory(o.Out, ec))
        throw platform::Exception("Unable to write " + o.Out + ": " +
                                  (made ? made.message() : "not a folder"));
    // Every picture's bytes reach the disk before it takes its name; the folder's entries are
    // flushed once, after the last picture and before the exit status tells of success.
    platform::TFolderSync batch;
    TThumbnailer thumbnailer(o);
    TOutputNames names(PictureExtension(o.Kind));
    const bool listed = std::find(o.Players.begin(), o.Players.end(), "-") == o.Players.end();
    // A count of the players drawn on a terminal; only when they are known in advance (a list
    // read from stdin has no total).
    std::optional<TProgress> progress;
    if (listed) progress.emplace("render", "players", o.Players.size());
    std::size_t done = 0; // players drawn or failed so far
    int failed = 0;
    const auto report = [&](const std::string& player, const std::string& out,
                            const std::exception* e) {
        if (progress) progress->Hide();
        if (e) {
            ++failed;
            std::cout.flush();
            platform::PrintMessage("FAIL " + player + ": " + e->what());
        } else {
            std::cout << out << "\n";
        }
    };
    // A still picture is encoded and written by a writer thread while the next players are
    // drawn: each file's fsync waits on the disk, not on a core, and with two writers in turn
    // one waits while the other encodes (on two busy cores the drawing waited a tenth of the run
    // or more for a single writer, a thirtieth for two). The pictures are reported in the players' order: a
    // writer's picture before the next one it is given, and every picture in flight before the
    // next failure to draw.
    constexpr std::size_t kWriters = 2;
    std::array<TBackgroundJob, kWriters> writers;
    std::array<std::string, kWriters> writingPlayer, writingOut;
    std::size_t oldest = 0; // the writer given a picture longest ago, the next to be given one
    const auto finishWriter = [&](std::size_t i) {
        if (!writers[i].Busy()) return;
        try {
            writers[i].Finish();
            report(writingPlayer[i], writingOut[i], nullptr);
        } catch (const std::exception& e) {
            report(writingPlayer[i], writingOut[i], &e);
        }
    };
    const auto finishWriting = [&] {
        for (std::size_t k = 0; k < kWriters; ++k)
            finishWriter((oldest + k) % kWriters);
    };
    const auto render = [&](const std::string& player) {
        if (progress) progress->Show(done);
        try {
            const std::string out = JoinFileName(o.Out, names.Next(player));
            if (o.Kind == TPictureKind::Png) {
                auto still =
                    std::make_shared<const TThumbnailer::TStill>(thumbnailer.DrawStill(player));
                finishWriter(oldest);
                writingPlayer[oldest] = player;
                writingOut[oldest] = out;
                TBackgroundJob& writing = writers[oldest];
                oldest = (oldest + 1) % kWriters;
                writing.Start(
                    [still, out, &batch] { TThumbnailer::WriteStill(*still, out, &batch); });
            } else {
                thumbnailer.Render(player, out, &batch);
                report(player, out, nullptr);
            }
        } catch (const std::exception& e) {
            finishWriting();
            report(player, {}, &e);
        }
        ++done;
    };
    ForEachListedPlayer(o.Players, render);
    finishWriting();
    batch.Sync();
    return failed ? 1 : 0;
}

} // namespace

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

int DiffCommand(const std::vector<std::string>& Args) {
    const std::optional<TRenderOptions> o = Parse(Args, true);
    if (!o) return 2;
    TThumbnailer thumbnailer(*o);
    const auto [a, b] = thumbnailer.DrawPair(o->Players[0], o->Players[1]);
    const int channels = thumbnailer.Channels();
    const std::size_t count =
        static_cast<std::size_t>(o->Width) * static_cast<std::size_t>(o->Height);
    std::size_t differing = 0;
    std::vector<std::uint8_t> marked(count * 3);
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t* p = a.data() + i * static_cast<std::size_t>(channels);
        std::uint8_t* q = marked.data() + i * 3;
        if (!std::equal(p, p + channels, b.data() + i * static_cast<std::size_t>(channels))) {
            ++differing;
            q[0] = static_cast<std::uint8_t>(DiffMarkColour >> 16);
            q[1] = static_cast<std::uint8_t>(DiffMarkColour >> 8);
            q[2] = static_cast<std::uint8_t>(DiffMarkColour);
            continue;
        }
        // A's colour over white (by its alpha with --transparent), a quarter of it kept.
        const int alpha = channels == 4 ? p[3] : 255;
        for (int c = 0; c < 3; ++c) {
            const int over = (p[c] * alpha + 255 * (255 - alpha)) / 255;
            q[c] = static_cast<std::uint8_t>(255 - (255 - over) / 4);
        }
    }
    if (!o->Out.empty()) {
        // Bottom row first in memory, as read back: the top row is the last one.
        const std::uint8_t* top =
            marked.data() + count * 3 - static_cast<std::size_t>(o->Width) * 3;
        platform::SavePNG(o->Out, o->Width, o->Height, top,
                          -static_cast<std::ptrdiff_t>(o->Width) * 3, 3, true,
                          platform::TPngCompression::Fast);
    }
    std::cout << differing << " of " << count << " pixels differ\n";
    return differing ? 1 : 0;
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
