// Turns the generated figures and skins into the files of a player folder: MD2 models with
// per-frame packed vertices (each with the format's normal nearest to its outward normal, the
// sum of its triangles' normals weighted by their areas), frame names and the skin names in their
// headers, and PCX skins; and writes the roster that names the players.
//
// Each frame is packed into 0..255 per axis over its own bounding box (scale = extent / 255,
// translate = the box's minimum), so the packing error is at most half a step of that frame.
// Raises platform::Exception naming the file when one cannot be written.
#pragma once

#include "figure.h"

#include "models/md2_writer.h"
#include "platform/bitmap.h"

#include <string>
#include <vector>

namespace samples {

// An MD2 description of Mesh; SkinNames go into the header (e.g. "players/ranger/ranger.pcx").
TMD2Description DescribeMD2(const TAnimatedMesh& Mesh, const std::vector<std::string>& SkinNames);

// Writes an 8-bit palettised picture as a PCX file.
void SavePCX(const platform::TBitmap& Picture, const std::string& FileName);

struct TRosterEntry {
    std::string Key, Folder, Skin; // written as Key=Folder/Skin
};

// The roster INI: [Options] Path=ModelPath, then [Velkor] with one line per entry.
void SaveRoster(const std::string& FileName, const std::string& ModelPath,
                const std::vector<TRosterEntry>& Entries);

} // namespace samples
