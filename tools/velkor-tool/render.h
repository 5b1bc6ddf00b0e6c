// velkor-tool render PLAYER -o OUT.png [--size WxH] [--frame N | --anim NAME] [--skin SKIN] [--fit]
//                    [--view VIEW] [--weapon w_NAME|none] [--transparent]
// velkor-tool render PLAYER -o OUT.webp|OUT.gif [--anim NAME|all] [--turntable] [--fps N]
//                   [--quality Q] [the options above but --frame]
// velkor-tool render PLAYER... -o DIR/ [--format png|webp|gif] [the same options]
// velkor-tool render - -o DIR/ [the same options]
// velkor-tool thumbnail [--size N] [--view VIEW] [--weapon w_NAME|none] [--transparent]
//                       MODEL OUT.png
// velkor-tool diff A B [-o DIFF.png] [--size WxH] [--frame N | --anim NAME] [--skin SKIN] [--fit]
//                  [--view VIEW] [--weapon w_NAME|none] [--transparent]
//
// Draws one player (body, weapon and shadow) as the demo draws the selected player of its ring,
// into an offscreen GL context (EGL, no X server), and writes the picture as a PNG. The camera is
// the demo's (its distance, height and tilt) turned round the player: --view front, left, back,
// right or DEG (0 to 360: degrees from the player's front, counter-clockwise seen from above, 90
// at its left side); by default 330, a front three-quarter view from the player's right;
// --view demo is the demo's own camera behind it, the picture of the demo's frame (back, 180,
// draws the same). A model without a skin is lit from behind the camera wherever it stands.
// --weapon w_NAME draws the player with w_NAME.md2 of its folder (any letter case; in the
// skin its header names, else weapon.pcx), failing with "--weapon w_NAME: no FOLDER/w_NAME.md2"
// when the folder has none; --weapon none without a weapon; a model on its own never holds one.
// --transparent clears to alpha 0: an RGBA PNG, a WebP clip with alpha, a GIF clip with a
// transparent index where nothing is drawn; the model opaque in its own colours,
// without the fog (whose colour is the floor's) and without its shadow (nothing to fall on). PLAYER
// is what the demo's command line takes (DIR, DIR/SKIN, inside an archive too; DIR/tris.md2 stands
// for its folder). Any other model file (alien.md2, w_bfg.md2) is that model alone, with its shadow
// and without a weapon, in the skin ModelSkinFile (models/player_folder.h) gives it, --skin SKIN of
// its folder in its place, or untextured when it has none. --frame shows model frame N (default 0),
// --anim the first frame of an animation by name (stand, run, ..., death3);
// --skin picks another body skin; --size is the picture's size in pixels (default 256x256, at
// most 4096 on a side); --fit scales the view so that the player and its shadow fill the picture
// (for thumbnails; a model on its own fills it by itself, its shadow where it falls). Nothing of
// the demo's overlay (status line, radar, name tag) is drawn.
//
// Where the demo refuses a player, render still draws it: a folder without weapon.md2 or
// weapon.pcx gives the player without a weapon; a folder without body skins (and no --skin) gives
// the body with the first skin its MD2 header names that is a file of the folder (the name's last
// component, any letter case), or else untextured. An untextured model is drawn in a neutral
// grey lit from its normals (models/q2_model.h), so that its form shows.
//
// Into a folder: with OUT ending in '/', or with several players (or "-") and OUT an existing
// folder, every player gets its picture DIR/PictureName(PLAYER), in order, with one GL context
// for all; "-" stands for the players listed on stdin, one a line (empty lines skipped). A
// player that fails is reported as "FAIL PLAYER: message" on stderr and the others go on. Each
// path written is printed on stdout, one a line.
//
// Clips: OUT's extension (or, into a folder, --format; default png) picks the picture. A .webp
// or .gif is a clip of the player drawn as above: --anim NAME plays that animation once, as a
// loop (default stand), --anim all the twenty in turn, each from its first frame; --turntable
// turns the camera once round the player over the clip (without --anim, over two seconds of
// stand). Model frames play at ten a second, blended between as the demo blends them
// (TPlayerPose), sampled at --fps frames a second (1 to 50, default 20). Encoded by
// platform/animated_picture.h: WebP lossless unless --quality, GIF with one palette; both loop
// for ever. An animation past the model's frames fails (status 1); --anim all takes those the
// model has. A clip's frames are held until encoded: one of more than 1 GiB of pixels fails.
// Bad combinations (a clip option with .png, --frame or, for GIF, --quality with a clip) and -o
// into a folder that is not there are bad command lines.
//
// Deterministic: the same input gives the same bytes, alone or among others. Each picture is
// replaced atomically: written beside its name under a temporary name and renamed over it, so
// readers never see half a file. Exit status 0, 1 when a file fails to load or a picture cannot
// be written (into a folder: when any player failed), 2 for a bad command line.
//
// diff draws A and B (each what render takes) as render draws them with the same options,
// compares the pictures pixel by pixel (every channel, alpha too with --transparent), prints
// "N of TOTAL pixels differ" on stdout and, with -o DIFF.png, writes the picture of where they
// differ: each differing pixel in DiffMarkColour, the others a faded copy of A (a quarter of its
// colour over white). With --fit one view holds both. Exit status as cmp's: 0 when no pixel
// differs, 1 when some do, 2 on an error (a bad command line, a player or file that fails to
// load, a picture that cannot be written).
//
// thumbnail is the entry of the freedesktop thumbnailer (data/velkor.thumbnailer, which asks for
// --transparent): MODEL drawn as render MODEL --fit --size NxN and the view options draw it
// (default 256), written in place into OUT.png rather
// than replaced. A thumbnail service makes OUT itself (an empty temporary file) and may read it
// back through the descriptor it holds, which a file renamed over the name would never reach; so
// the bytes go into the file OUT is (made when missing; only a regular file, followed through
// links; see platform/in_place_file.h): cut to nothing, then written from its start. A failure
// leaves OUT empty or cut short, with exit status 1; the service judges by the status. Nothing
// is printed on stdout. Status 2 for a bad command line.
#pragma once

#include "bulk.h"

#include <cstdint>
#include <string>
#include <vector>

// Args: the words after "render". Usage errors print the usage and return 2; failures of the
// one-picture form raise the loader's or the writer's exception.
int RenderCommand(const std::vector<std::string>& Args);
// Args: the words after "thumbnail"; as RenderCommand.
int ThumbnailCommand(const std::vector<std::string>& Args);
// Args: the words after "diff". Returns 0 when A and B draw the same pixels, 1 when they do
// not, 2 for a bad command line; failures raise (the caller's status 2).
int DiffCommand(const std::vector<std::string>& Args);

// 0xRRGGBB of diff's marks on the pixels that differ.
inline constexpr std::uint32_t DiffMarkColour = 0xFF00FF; // magenta
