// PCX pictures, version 5, run-length encoded: 8 bits per pixel in one colour plane with a
// 256-colour palette block at the end of the file, or 24 bits per pixel in three colour planes
// (red, green, blue) with no palette.
//
// File layout (little-endian): a 128-byte header; the run-length data; for one plane, the
// palette marker byte (12 when written, not examined when read) and 768 bytes of palette,
// red-green-blue, entry 0 first. In the form stored inside a larger stream (ReadData/WriteData)
// the image is preceded by a 4-byte count of its bytes.
//
// Reading checks the header's manufacturer 10, version 5, encoding 1, 8 bits per pixel and
// one colour plane (0 counts as one) or three, sizes from 1 to platform::MaxPictureSide on each
// side, and a bytes-per-line of at most twice the width plus 64; anything else, and a buffer
// shorter than the header (and, for one plane, the palette block), raises
// platform::EInvalidGraphic("Image PCX incorrecte NAME: why") (without NAME when the image
// comes from a stream) before anything is allocated. The run-length data is decoded as rows of
// bytes-per-line bytes per plane (only the first Width of each are pixels) when the header's
// bytes-per-line is at least the width, otherwise as rows of Width bytes; a 24-bit row is its
// red, then its green, then its blue plane. A run may continue into the next plane or row. A
// count byte of 192 is a run of no pixels. Data past two bytes for each byte of those rows
// is never read (no code needs more). Data that ends before the last pixel is not an error: the
// pixels it does not reach are 0 (colour 0, or black). A failed read leaves the bitmap as it was.
//
// One plane gives an 8-bit bitmap with the file's 256-entry palette; three planes give a 24-bit
// bitmap without palette (PaletteSize 0), as the pictures the loader reads through libpng and
// stb do.
//
// Damage that real files carry and that still loads is reported, when warnings are asked for:
// a palette block whose marker byte is not 12 (the palette read may then be pixel data, as in a
// cut file), and pixel data that ends before the last pixel.
//
// From a file (the picture loader), only the header, the run-length data a decoder can reach
// and, for one plane, the palette block at the end of the file are read.
//
// Writing takes the bitmap's 8-bit pixels and palette (a 24-bit bitmap is first mapped to the
// nearest entries of its palette; palette entries at or past PaletteSize() are written black);
// runs never cross a row end and hold at most 63 pixels. Only 8-bit, one-plane files are written.
//
// RegisterPCX/UnregisterPCX add and remove the "pcx" format of the picture loader
// (RegisterFileFormats, models/file_formats.h, does it for the program). Main thread only.
#pragma once

#include "platform/bitmap.h"
#include "platform/bytes.h"
#include "platform/picture.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class TPCXImage : public platform::TBitmap {
public:
    // The image is the whole rest of the stream.
    void LoadFromStream(platform::TByteReader& stream);
    void SaveToStream(platform::TByteWriter& stream) const;
    // The stored form: a 4-byte count, then that many bytes of image.
    void ReadData(platform::TByteReader& stream);
    void WriteData(platform::TByteWriter& stream) const;

    // Decodes Size bytes of the reader's stream as one PCX image into Out (any bitmap).
    // FileName is for messages; Warnings, when given, receives what the image's damage is.
    static void Decode(platform::TByteReader& stream, std::size_t size, platform::TBitmap& out,
                       const std::string& fileName = {},
                       platform::TPictureWarnings* warnings = nullptr);
    // Encodes Picture as a PCX image, with the 4-byte count in front when WithLength is set.
    static void Encode(const platform::TBitmap& picture, platform::TByteWriter& stream,
                       bool withLength);

private:
    void ReadPCX(platform::TByteReader& stream, std::size_t size) { Decode(stream, size, *this); }
    void WritePCX(platform::TByteWriter& stream, bool withLength) const {
        Encode(*this, stream, withLength);
    }
};

void RegisterPCX();
void UnregisterPCX();
