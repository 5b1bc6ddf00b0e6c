// What a Quake II player folder holds, by name: the body tris.md2, the weapon weapon.md2 and its
// skin weapon.pcx, and any number of body skins NAME.pcx, each with its 32 x 32 icon NAME_i.pcx.
// The visible weapons the game shows with a player are weapon.md2 and any w_NAME.md2, each
// with the skin its header names.
// Folders may be loose or inside an archive (see platform/files.h); names match in any case.
#pragma once

#include <string>
#include <vector>

// The fixed file names of a player folder, spelled here alone.
inline constexpr char BodyModelFile[] = "tris.md2";
inline constexpr char WeaponModelFile[] = "weapon.md2";
inline constexpr char WeaponSkinFile[] = "weapon.pcx";

// Folder and Leaf joined with one '/' (none added when Folder is empty or ends in '/').
std::string JoinFileName(const std::string& Folder, const std::string& Leaf);

// Raises platform::Exception "No player folder " + Folder (without a final '/') when Folder is
// no folder, loose or inside an archive, so that a player whose folder is not there says so
// rather than that its first file is missing. A damaged archive raises its own message.
void RequirePlayerFolder(const std::string& Folder);

// The body skins of Folder: every .pcx file but WeaponSkinFile and the *_i.pcx icons, names as
// stored (with their extension), sorted without regard to letter case (then byte order).
// Raises platform::Exception "Unable to open " + Folder when it is no folder.
std::vector<std::string> SkinFiles(const std::string& Folder);

// A skin file's name without its ".pcx": the skin name a roster entry gives. Another picture
// extension stays, so that SkinFileName gives the same file back.
std::string SkinName(const std::string& SkinFile);

// Whether Folder holds a body model (BodyModelFile, in any letter case).
bool IsModelFolder(const std::string& Folder);

// The model folders that Target (a folder, an archive or a folder inside one) stands for, the
// ones `velkor-tool check` takes: Target itself when it holds a tris.md2, else each of its
// subfolders that holds one, and each such subfolder of its players/ folder, in name order.
// Raises platform::Exception "Unable to open " + Target/tris.md2 when there is none, and
// "Unable to open " + Target when it is no folder.
std::vector<std::string> ModelFolders(const std::string& Target);

// The weapon models of Folder: WeaponModelFile first when it is there, then every w_*.md2
// file, names as stored, sorted as SkinFiles sorts (names match in any letter case). Raises
// platform::Exception "Unable to open " + Folder when it is no folder.
std::vector<std::string> WeaponModelFiles(const std::string& Folder);

// The first skin file of Folder that a model's header names (SkinNames of models/md2.h): the
// last component of a name (after its last '/' or backslash) joined to Folder, when Folder holds
// such a file in any letter case; empty when none of the names is there.
std::string NamedSkinFile(const std::string& Folder, const std::vector<std::string>& SkinNames);

// NamedSkinFile, else Folder's WeaponSkinFile: the skin a weapon model is drawn with.
std::string HeaderSkinFile(const std::string& Folder, const std::vector<std::string>& SkinNames);

// Whether the last component of ModelFile is BodyModelFile (in any letter case): a player's body,
// which keeps its player behaviour (its folder's skins, its weapon). Any other .md2 named on its
// own is that model alone (ModelSkinFile).
bool IsBodyModelFile(const std::string& ModelFile);

// Whether Name stands for a model file on its own: a model's name (a registered model extension,
// models/file_formats.h) other than a body's, that is not a folder. Such a file is that model
// alone, whether or not it is there (a missing one fails with the model loader's message).
bool IsLoneModelFile(const std::string& Name);

// Whether the last component of ModelFile is a weapon's: WeaponModelFile or w_*.md2, any case.
bool IsWeaponModelFile(const std::string& ModelFile);

// The skin a model file named on its own is drawn with: the first skin its header names that its
// folder holds (NamedSkinFile), else the folder's body skin of the model's base name (alien.md2:
// alien.pcx, any letter case), else for a weapon (IsWeaponModelFile) the folder's WeaponSkinFile
// and for any other model the folder's first body skin (SkinFiles); empty when the folder holds
// none of these (the model is then drawn untextured, in a neutral colour). Raises what
// platform::ListFolder raises for a folder that cannot be listed.
std::string ModelSkinFile(const std::string& ModelFile, const std::vector<std::string>& SkinNames);

// The folder part of a file name: everything up to and including its last '/'; empty when it
// has none.
std::string FolderOfFile(const std::string& FileName);

// The file a skin name (of a roster entry, the command line or velkor-tool) stands for: the name
// itself when it ends in the extension of a registered picture format (platform/picture.h's
// registry: ".pcx", ".png", ".tga", ".bmp", ".jpg", in any letter case), else the name with
// ".pcx", the game's own skin format. So "blue" and "blue.pcx" are blue.pcx, "blue.tga" is
// blue.tga and "v1.2" is v1.2.pcx.
std::string SkinFileName(const std::string& Skin);

// SkinFile without the registered picture extension it ends in; unchanged without one.
std::string SkinStem(const std::string& SkinFile);

// What the last component of SkinFile is for by its name alone: the weapon's skin ("weapon",
// with a picture extension or none), a skin's menu icon ("NAME_i", likewise) or a body skin.
enum class TSkinRole { Body, Weapon, Icon };
TSkinRole SkinRoleByName(const std::string& SkinFile);
