// The file formats the program reads, in one place: the demo, velkor-tool, the benchmarks and the
// test fixtures all start with RegisterFileFormats, so that they read the same files.
//
// - Pictures: the picture loader (platform/picture.h) has PNG, TGA, BMP and JPEG built in;
//   RegisterFileFormats adds the formats of our own (PCX, resources/pcx.h) under their
//   extensions, UnregisterFileFormats removes them again. A new format of our own is one line in
//   each.
// - Models: ModelFormats lists each model extension with its decoder, which fills the in-memory
//   form of a model (TMD2Contents, models/md2.h); TModelInstance decodes a file by the row its
//   name ends with, and IsModelName tells the tool's commands and the command line which names
//   are models. A new model format is one row. The table is fixed: it needs no registration.
//
// Main thread only, like the picture loader's registry.
#pragma once

#include "models/md2.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

void RegisterFileFormats();
void UnregisterFileFormats();

struct TModelFormat {
    std::string_view Extension; // with its dot, in lower case; matched in any letter case
    // Checks and decodes the Size bytes at Data, the whole file named FileName (for messages);
    // raises platform::Exception naming the file on anything that does not fit the format.
    TMD2Contents (*Decode)(const std::string& FileName, const std::uint8_t* Data, std::size_t Size);
};

inline constexpr TModelFormat ModelFormats[] = {
    {".md2", DecodeMD2},
};

// The row whose extension Name ends with (letter case aside), or null.
const TModelFormat* ModelFormatOf(std::string_view Name);
inline bool IsModelName(std::string_view Name) {
    return ModelFormatOf(Name) != nullptr;
}
