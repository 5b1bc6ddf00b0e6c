// The picture loader: reads a picture file of any registered format into a TBitmap.
//
// The decoder is chosen by the file's extension, compared in lower case. Formats register a
// decoder under an extension at start-up and unregister it at the end (PCX does this from its
// own unit); PNG, TGA, BMP and JPEG are built in and decode to 24-bit bitmaps, a picture with
// an alpha channel being composited on white (transparent parts show white, as empty bitmap
// space does). File names are resolved without regard to letter case when they do not exist as
// spelled, and may lead into an archive (see files.h).
//
// Contract: LoadPicture either fills Out completely or raises and leaves Out unchanged.
// - a file that cannot be read: platform::Exception "Unable to open " + name;
// - an unknown extension: platform::Exception naming the file and the extension;
// - data the decoder rejects: the decoder's exception (EInvalidGraphic for bad images).
#pragma once

#include "platform/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// Decodes Size bytes at Data (the whole file) into Out. FileName is for messages only.
using TPictureDecoder = std::function<void(const std::string& FileName, const std::uint8_t* Data,
                                           std::size_t Size, TBitmap& Out)>;

void RegisterFileFormat(const std::string& Extension, const std::string& Description,
                        TPictureDecoder Decoder);
void UnregisterFileFormat(const std::string& Extension);
bool IsFileFormatRegistered(const std::string& Extension);

void LoadPicture(const std::string& FileName, TBitmap& Out);

} // namespace platform
