// The picture loader: reads a picture file of any registered format into a TBitmap.
//
// The format is chosen by the file's extension, compared in lower case, and the file's content
// must then be of that format: each format first checks the file's first bytes (its signature
// and the header fields it relies on) and the picture size they declare, and only a file that
// passes is decoded, so no decoder ever sees data of another kind (a Radiance HDR, GIF, PSD,
// PPM or Softimage file named .png is refused, never guessed at). Formats register under an
// extension at start-up and unregister at the end (RegisterFileFormats, models/file_formats.h,
// does it for the program's own formats, PCX among them); PNG (by libpng), TGA, BMP and JPEG (by
// stb_image) are built in and decode to 24-bit bitmaps, a picture with an alpha channel being
// composited on white (transparent parts show white, as empty bitmap space does). File names are
// resolved without regard to letter case when they do not exist as spelled, and may lead into an
// archive, whose entry is then read whole (see files.h).
//
// Memory: a picture loaded from a file is at most MaxPictureSide pixels on each side, which is
// checked from the header before the rest of the file is read; a built-in format reads a file
// only up to 1 MiB + 9 bytes per declared pixel (more than any of them can need, refused
// otherwise), and PCX reads only the parts of the file its picture can use. So what a load
// holds stays within a small multiple of the texture the picture becomes.
//
// Contract: LoadPicture either fills Out completely or raises and leaves Out unchanged.
// - a file that cannot be read (missing, not a regular file, a folder): platform::Exception
//   "Unable to open " + name;
// - an unknown extension: platform::Exception naming the file and the extension;
// - content that is not the extension's format, a declared size out of range, data the decoder
//   rejects: EInvalidGraphic naming the file ("Invalid picture NAME: why" for the built-in
//   formats, "Image PCX incorrecte NAME: why" for PCX).
// Warnings, when asked for, receive what a decoder noticed in a picture it still accepted (one
// text each, without the file's name: "no palette marker ..."); a load never fails for them.
// Main thread only (the registry is not locked).
#pragma once

#include "platform/bitmap.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform {

// The largest side, in pixels, of a picture loaded from a file: a 4096 x 4096 picture makes a
// 48 MiB texture, far beyond any skin (real player skins are a few hundred pixels a side).
constexpr int MaxPictureSide = 4096;

using TPictureWarnings = std::vector<std::string>;

// The picture size a header declares.
struct TPictureSize {
    int Width = 0;
    int Height = 0;
};

// A picture file open for loading. Reads are bounded by the size the file had when it was
// opened; a file that has shrunk since raises "Unable to read " + name.
class TPictureFile {
public:
    // Opens Name (resolved without regard to letter case); raises "Unable to open " + Name.
    // An entry of an archive is read whole into memory here (see ReadArchivedFile, files.h).
    // A loose file is opened once, without waiting (a FIFO or a device put at its path is
    // refused, never waited for), checked on that descriptor and read from it with pread.
    explicit TPictureFile(const std::string& Name);
    // A picture held in memory (an image inside a model file), named Name for messages.
    TPictureFile(const std::string& Name, std::vector<std::uint8_t> Bytes);
    ~TPictureFile();
    TPictureFile(const TPictureFile&) = delete;
    TPictureFile& operator=(const TPictureFile&) = delete;
    const std::string& Name() const { return FileName; }
    std::uint64_t Size() const { return Length; }
    // The Count bytes at Offset (Offset + Count <= Size(), else it raises).
    std::vector<std::uint8_t> Read(std::uint64_t Offset, std::size_t Count);

private:
    std::string FileName;
    std::uint64_t Length = 0;
    int Descriptor = -1; // a loose file's; -1 for an archive entry
    bool InArchive = false;
    std::vector<std::uint8_t> Entry; // an archive entry's bytes
};

struct TPictureFormat {
    std::string Description;
    // How many of the file's first bytes Check is given (all of a shorter file).
    std::size_t HeadSize = 0;
    // Checks that the Head bytes of a file of FileSize bytes begin a picture of this format
    // and returns the size it declares; raises EInvalidGraphic naming the file otherwise.
    std::function<TPictureSize(const std::string& FileName, const std::uint8_t* Head,
                               std::size_t HeadBytes, std::uint64_t FileSize)>
        Check;
    // Decodes the file, whose head Check accepted with Size, into Out; may add warnings.
    std::function<void(TPictureFile& File, TPictureSize Size, TBitmap& Out,
                       TPictureWarnings& Warnings)>
        Decode;
};

// ---- What a format's Check and Decode build on --------------------------------------------
// A new format reads its numbers with platform/bytes.h (LoadLE16, LoadBE32, ...), checks every
// size it is given, and refuses with RefusePicture; these are the built-in formats' own helpers.

// Raises EInvalidGraphic("Invalid picture " + FileName + ": " + Why).
[[noreturn]] void RefusePicture(const std::string& FileName, const std::string& Why);
// A side read from a header, as an int; refused below 1 or past INT_MAX (the loader refuses sides
// past MaxPictureSide once Check has returned).
int DeclaredSide(const std::string& FileName, std::int64_t Side);
// The whole of a file whose header Check accepted with Size, for a decoder that needs it all at
// once; refused when the file is larger than any picture of that size can be (1 MiB + 9 bytes a
// pixel: no format stores a pixel in more than 8 bytes, as 16-bit RGBA PNG does, and row and
// chunk overheads and metadata fit in the megabyte).
std::vector<std::uint8_t> ReadWithinBudget(TPictureFile& File, TPictureSize Size);
// Width x Height pixels of 4 bytes (red, green, blue, alpha; rows top first) into Out as a 24-bit
// bitmap without palette, each composited on white (the colour of an empty bitmap), so
// transparent parts show white.
void FillFromRGBA(const std::uint8_t* Pixels, int Width, int Height, TBitmap& Out);

// ---- The registry ---------------------------------------------------------------------------
// Extensions are compared in lower case; registering one again replaces its format.
void RegisterFileFormat(const std::string& Extension, TPictureFormat Format);
void UnregisterFileFormat(const std::string& Extension);
bool IsFileFormatRegistered(const std::string& Extension);

void LoadPicture(const std::string& FileName, TBitmap& Out, TPictureWarnings* Warnings = nullptr);
// The same of a picture held in memory: Bytes, whose format FileName's extension names (FileName
// is for messages and the format only; nothing is read from the file system).
void LoadPictureBytes(const std::string& FileName, std::vector<std::uint8_t> Bytes, TBitmap& Out,
                      TPictureWarnings* Warnings = nullptr);

} // namespace platform
