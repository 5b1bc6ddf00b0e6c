#include "resources/pcx.h"

#include "platform/bytes.h"
#include "platform/exceptions.h"
#include "platform/picture.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <utility>

namespace {

constexpr std::size_t HeaderSize = 128;
constexpr std::size_t PaletteBlockSize = 769; // marker byte + 256 x RGB
constexpr std::size_t MinFileSize = HeaderSize + PaletteBlockSize;
constexpr std::uint8_t PaletteMarker = 12;
const std::string BadImage = "Image PCX incorrecte";

// "Image PCX incorrecte NAME: why", or without a name (an image inside a stream) "Image PCX
// incorrecte: why".
[[noreturn]] void Refuse(const std::string& fileName, const std::string& why) {
    throw platform::EInvalidGraphic(BadImage + (fileName.empty() ? "" : " " + fileName) + ": " +
                                    why);
}

// Eight bytes of run-length data, read as a whole: for each pattern of bytes with both top bits
// set (bit i for byte i), and whether the first byte is the value byte of a count byte just
// before the eight (Carried), which of them are count bytes (the others are the value bytes that
// follow a count byte) and whether the eighth is a count byte, its value byte past the eight.
struct TWindowCodes {
    std::uint8_t Counts = 0;
    bool Carries = false;
};

constexpr std::array<std::array<TWindowCodes, 256>, 2> WindowTable = [] {
    std::array<std::array<TWindowCodes, 256>, 2> table{};
    for (unsigned carried = 0; carried < 2; ++carried)
        for (unsigned high = 0; high < 256; ++high) {
            TWindowCodes& codes = table[carried][high];
            for (unsigned i = carried; i < 8; ++i)
                if (high >> i & 1u) {
                    codes.Counts = static_cast<std::uint8_t>(codes.Counts | 1u << i);
                    codes.Carries = i == 7;
                    ++i; // its value byte
                }
        }
    return table;
}();

// Bit 7 of each of the eight bytes of V (V read little-endian: byte i in bits 8i..8i+7)
// gathered into bit i of the result.
inline unsigned TopBits(std::uint64_t v) {
    return static_cast<unsigned>((((v >> 7) & 0x0101010101010101ull) * 0x0102040810204080ull) >>
                                 56);
}

// Decodes the run-length data into Buffer (bottom-up rows of Stride bytes, zero-filled by the
// caller). File rows are RowBytes long; only their first Width bytes are stored. Padded: whether
// RowBytes exceeds Width (the common case, rows of exactly Width bytes, needs no test per pixel).
// Returns the file row (from the top) in which the data ran out, or Height when every row was
// decoded.
template <bool Padded>
int DecodeRuns(const std::uint8_t* data, std::size_t length, int width, int height,
               std::size_t rowBytes, std::size_t stride, std::uint8_t* buffer) {
    const std::uint8_t* p = data;
    const std::uint8_t* const end = data + length;
    std::uint8_t value = 0;
    std::size_t pending = 0; // pixels of the current run still to store
    const std::size_t w = static_cast<std::size_t>(width);
    for (int k = 0; k < height; ++k) {
        std::uint8_t* row = buffer + static_cast<std::size_t>(height - 1 - k) * stride;
        std::size_t x = 0;
        if (!Padded && pending == 0) {
            // Fast path, far from the row's end and the data's end: every code (one pixel, or a
            // run of at most 63) fits, so each stores 64 bytes of its value without a test and
            // moves on by its count; the bytes past the count are overwritten by the codes that
            // follow, or cleared below if the data ends first. Eight bytes at a time when they
            // hold only one-pixel codes (literals, and runs of one, as pixels of the top 64
            // colours are stored): their pixels are the bytes but the count bytes, copied
            // without a test.
            constexpr std::uint64_t Top = 0x8080808080808080ull;
            constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;
            constexpr std::uint64_t RunOfOne = 0xC1C1C1C1C1C1C1C1ull;
            // Carried: p[0] is the value byte of a run of one whose count byte, p[-1], has
            // been read; the pixel is stored with the next eight bytes. The eight bytes are
            // loaded at fixed steps, so that reading them waits on nothing decoded before.
            bool carried = false;
            // One code, far from the ends: 64 bytes of its value stored, moved on by its count.
            const auto oneCode = [&] {
                const std::uint8_t b = p[0];
                const bool run = b >= 192;
                std::memset(row + x, run ? p[1] : b, 64);
                x += run ? (b & 63u) : 1u;
                p += run ? 2 : 1;
            };
            // Bytes decoded code by code after eight that hold a longer run, before the next
            // eight are looked at (checking after each code would cost more than it finds).
            constexpr std::ptrdiff_t CodeByCodeBytes = 32;
            while (x + 64 <= rowBytes && end - p >= 8) {
                const std::uint64_t eight = platform::LoadLE64(p);
                const std::uint64_t high = eight & (eight << 1) & Top;
                if (high == 0) { // eight pixels, the first one perhaps a carried value byte
                    std::memcpy(row + x, p, 8);
                    x += 8;
                    p += 8;
                    carried = false;
                    continue;
                }
                const TWindowCodes codes = WindowTable[carried][TopBits(high)];
                // Bit 7 set in the bytes equal to 192 + 1.
                const std::uint64_t diff = eight ^ RunOfOne;
                const unsigned ones = TopBits(~(((diff & Low7) + Low7) | diff) & Top);
                if ((codes.Counts & ~ones) == 0) {
                    const unsigned keep = ~codes.Counts & 0xFFu;
                    std::uint8_t* out = row + x;
                    std::size_t n = 0;
                    for (unsigned i = 0; i < 8; ++i) {
                        out[n] = p[i];
                        n += keep >> i & 1u;
                    }
                    x += n;
                    p += 8;
                    carried = codes.Carries;
                    continue;
                }
                // A longer run among them: code by code from the code they start with (a
                // carried value byte goes back to its count byte).
                if (carried) --p;
                carried = false;
                const std::uint8_t* const checked = p + CodeByCodeBytes;
                do
                    oneCode();
                while (p < checked && x + 64 <= rowBytes && end - p >= 2);
            }
            if (carried) --p; // its run of one is decoded below, from the count byte
            while (x + 64 <= rowBytes && end - p >= 2)
                oneCode();
        }
        // Pixels the data does not reach are 0, including any the fast path wrote ahead.
        const auto stop = [&] {
            if (x < w) std::memset(row + x, 0, std::min<std::size_t>(64, w - x));
        };
        while (x < rowBytes) {
            if (pending == 0) {
                if (p == end) {
                    stop();
                    return k;
                }
                const std::uint8_t b = *p++;
                if (b < 192) {
                    if (!Padded || x < w) row[x] = b;
                    ++x;
                    continue;
                }
                if (p == end) { // a count byte with no value byte
                    stop();
                    return k;
                }
                pending = b & 63u;
                value = *p++;
                if (pending == 0) continue;
            }
            const std::size_t take = std::min(pending, rowBytes - x);
            if (!Padded)
                std::memset(row + x, value, take);
            else if (x < w)
                std::memset(row + x, value, std::min(take, w - x));
            x += take;
            pending -= take;
        }
    }
    return height;
}

void EmitRun(std::vector<std::uint8_t>& out, std::uint8_t value, unsigned count) {
    if (count == 0) return;
    if (count == 1 && value < 192) {
        out.push_back(value);
        return;
    }
    out.push_back(static_cast<std::uint8_t>(192 + count));
    out.push_back(value);
}

} // namespace

namespace {

// What a PCX header declares, once every check has passed.
struct TPCXLayout {
    std::int32_t Width = 0, Height = 0;
    std::size_t RowBytes = 0;   // bytes of one row in the run-length data
    std::size_t StoredRuns = 0; // bytes between the header and the palette block
    std::size_t RunsToRead = 0; // of those, the ones a decoder can reach
};

// Checks a PCX image of Size bytes whose 128-byte header is at Header (null when Size is below
// the header and the palette block); raises "Image PCX incorrecte" naming the file.
TPCXLayout CheckHeader(const std::string& name, const std::uint8_t* header, std::uint64_t size) {
    if (size < MinFileSize)
        Refuse(name, std::to_string(size) +
                         " bytes, shorter than the 128-byte header and the 769-byte palette");
    if (header[0] != 10) Refuse(name, "not a PCX file");
    if (header[1] != 5)
        Refuse(name, "version " + std::to_string(header[1]) + ", not 5 (256 colours)");
    if (header[2] != 1) Refuse(name, "encoding " + std::to_string(header[2]) + ", not 1");
    if (header[3] != 8)
        Refuse(name, std::to_string(header[3]) + " bits per pixel, not 8 (256 colours)");
    if (header[65] > 1) Refuse(name, std::to_string(header[65]) + " colour planes, not 1");
    TPCXLayout l;
    l.Width = static_cast<std::int32_t>(platform::LoadLE16(header + 8)) -
              static_cast<std::int32_t>(platform::LoadLE16(header + 4)) + 1;
    l.Height = static_cast<std::int32_t>(platform::LoadLE16(header + 10)) -
               static_cast<std::int32_t>(platform::LoadLE16(header + 6)) + 1;
    if (l.Width <= 0 || l.Height <= 0 || l.Width > platform::MaxPictureSide ||
        l.Height > platform::MaxPictureSide)
        Refuse(name, std::to_string(l.Width) + " x " + std::to_string(l.Height) + " pixels; 1 to " +
                         std::to_string(platform::MaxPictureSide) + " on a side are read");
    const std::size_t width = static_cast<std::size_t>(l.Width);
    const std::size_t bytesPerLine = platform::LoadLE16(header + 66);
    // Rows are padded to an even or a 4-byte length in practice; rows far longer than their
    // pixels are a damaged header, and would make a narrow picture read a huge file.
    if (bytesPerLine > 2 * width + 64)
        Refuse(name, "bytes per line " + std::to_string(bytesPerLine) + " for rows of " +
                         std::to_string(width) + " pixels");
    l.RowBytes = std::max(bytesPerLine, width);
    // Past what size_t counts, a file is never read whole anyway.
    l.StoredRuns = static_cast<std::size_t>(std::min<std::uint64_t>(size - MinFileSize, SIZE_MAX));
    // Two data bytes encode at most 63 pixels. A large picture that its data cannot come near
    // covering is a damaged file, refused before a tiny file can make us allocate a huge bitmap:
    // what a file may ask for stays proportional to its size (small pictures are always read).
    const std::uint64_t slots = std::uint64_t{l.RowBytes} * static_cast<std::uint64_t>(l.Height);
    if (slots > (std::uint64_t{1} << 20) && slots / 32 > std::uint64_t{l.StoredRuns} + 2)
        Refuse(name, std::to_string(l.Width) + " x " + std::to_string(l.Height) + " pixels from " +
                         std::to_string(l.StoredRuns) + " bytes of data");
    // Every code but the empty run (192) takes at most two bytes for at least one pixel: data
    // past two bytes a pixel is never reached by a sound file, and is not read.
    l.RunsToRead = static_cast<std::size_t>(std::min<std::uint64_t>(l.StoredRuns, 2 * slots));
    return l;
}

// Fills Out from the checked layout, RunsToRead bytes of run-length data at Runs and the
// 769-byte palette block at Block; notes a missing palette marker and data that ends early.
void DecodeImage(const TPCXLayout& l, const std::uint8_t* runs, const std::uint8_t* block,
                 platform::TBitmap& out, platform::TPictureWarnings* warnings) {
    // Every check is made and every byte is in hand: only now is the bitmap changed (emptying
    // it first spares the conversion of its old picture). Its new pixels start at 0.
    out.SetSize(0, 0);
    out.SetPixelFormat(platform::TPixelFormat::pf8bit);
    const std::uint8_t* palette = block + 1;
    for (int i = 0; i < 256; ++i) {
        platform::TPaletteEntry& e = out.Palette()[static_cast<std::size_t>(i)];
        e.Red = palette[3 * i];
        e.Green = palette[3 * i + 1];
        e.Blue = palette[3 * i + 2];
        e.Flags = 0;
    }
    out.SetPaletteSize(256);
    out.SetSize(l.Width, l.Height); // at most MaxPictureSide x MaxPictureSide bytes
    const int reached = l.RowBytes > static_cast<std::size_t>(l.Width)
                            ? DecodeRuns<true>(runs, l.RunsToRead, l.Width, l.Height, l.RowBytes,
                                               out.Stride(), out.Bits())
                            : DecodeRuns<false>(runs, l.RunsToRead, l.Width, l.Height, l.RowBytes,
                                                out.Stride(), out.Bits());
    if (!warnings) return;
    if (block[0] != PaletteMarker)
        warnings->push_back("no palette marker: byte " + std::to_string(HeaderSize + l.StoredRuns) +
                            " is " + std::to_string(block[0]) +
                            ", not 12, so the palette may be garbage (a damaged or cut file?)");
    if (reached < l.Height)
        warnings->push_back("the pixel data ends early, in row " + std::to_string(reached + 1) +
                            " of " + std::to_string(l.Height) +
                            "; the pixels after it are left at colour 0 (a cut file?)");
}

} // namespace

void TPCXImage::Decode(platform::TByteReader& stream, std::size_t size, platform::TBitmap& out,
                       const std::string& fileName, platform::TPictureWarnings* warnings) {
    if (size >= MinFileSize && size > stream.Remaining())
        throw platform::Exception("Stream read error");
    const std::uint8_t* header = size >= MinFileSize ? stream.Take(HeaderSize) : nullptr;
    const TPCXLayout layout = CheckHeader(fileName, header, size);
    const std::uint8_t* runs = stream.Take(layout.StoredRuns);
    const std::uint8_t* block = stream.Take(PaletteBlockSize);
    DecodeImage(layout, runs, block, out, warnings);
}

void TPCXImage::Encode(const platform::TBitmap& picture, platform::TByteWriter& stream,
                       bool withLength) {
    const int width = picture.Width();
    const int height = picture.Height();
    if (width <= 0 || height <= 0)
        throw platform::Exception("An empty picture can't be saved as PCX");

    // The file always gets 8-bit indices into the picture's palette.
    platform::TBitmap mapped;
    const platform::TBitmap* source = &picture;
    if (picture.PixelFormat() != platform::TPixelFormat::pf8bit) {
        mapped = picture;
        mapped.SetPixelFormat(platform::TPixelFormat::pf8bit);
        source = &mapped;
    }

    std::array<std::uint8_t, HeaderSize> header{};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = 8;
    platform::StoreLE16(&header[8], static_cast<std::uint16_t>(width - 1));
    platform::StoreLE16(&header[10], static_cast<std::uint16_t>(height - 1));
    platform::StoreLE16(&header[12], static_cast<std::uint16_t>(width));
    platform::StoreLE16(&header[14], static_cast<std::uint16_t>(height));
    header[65] = 1;
    platform::StoreLE16(&header[66], static_cast<std::uint16_t>(width));
    platform::StoreLE16(&header[68], 1);

    std::vector<std::uint8_t> encoded;
    encoded.reserve(source->Stride() * static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = source->ScanLine(y);
        std::uint8_t value = 0;
        unsigned count = 0;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t p = row[x];
            if (count > 0 && p == value) {
                if (count == 63) {
                    EmitRun(encoded, value, count);
                    count = 1;
                } else {
                    ++count;
                }
            } else {
                EmitRun(encoded, value, count);
                value = p;
                count = 1;
            }
        }
        EmitRun(encoded, value, count);
    }

    std::array<std::uint8_t, PaletteBlockSize> palette{};
    palette[0] = PaletteMarker;
    for (int i = 0; i < 256 && i < picture.PaletteSize(); ++i) {
        const platform::TPaletteEntry& e = picture.Palette()[static_cast<std::size_t>(i)];
        palette[1 + 3 * i] = e.Red;
        palette[2 + 3 * i] = e.Green;
        palette[3 + 3 * i] = e.Blue;
    }

    const std::uint64_t total = HeaderSize + encoded.size() + PaletteBlockSize;
    if (withLength) {
        if (total > 0xFFFFFFFFu) throw platform::Exception("PCX image too large to store");
        stream.WriteLE32(static_cast<std::uint32_t>(total));
    }
    stream.WriteBuffer(header.data(), header.size());
    stream.WriteBuffer(encoded.data(), encoded.size());
    stream.WriteBuffer(palette.data(), palette.size());
}

void TPCXImage::LoadFromStream(platform::TByteReader& stream) {
    ReadPCX(stream, stream.Remaining());
}

void TPCXImage::SaveToStream(platform::TByteWriter& stream) const {
    WritePCX(stream, false);
}

void TPCXImage::ReadData(platform::TByteReader& stream) {
    const std::size_t size = stream.ReadLE32();
    ReadPCX(stream, size);
}

void TPCXImage::WriteData(platform::TByteWriter& stream) const {
    WritePCX(stream, true);
}

void RegisterPCX() {
    platform::TPictureFormat format;
    format.Description = "Zsoft paintbrush";
    format.HeadSize = HeaderSize;
    format.Check = [](const std::string& name, const std::uint8_t* head, std::size_t,
                      std::uint64_t size) {
        // A file of at least 897 bytes gave all 128 header bytes.
        const TPCXLayout l = CheckHeader(name, size >= MinFileSize ? head : nullptr, size);
        return platform::TPictureSize{l.Width, l.Height};
    };
    // Only the header, the run-length data a decoder can reach and the palette block at the
    // end are read: a file padded far beyond its picture costs nothing more.
    format.Decode = [](platform::TPictureFile& file, platform::TPictureSize, platform::TBitmap& out,
                       platform::TPictureWarnings& warnings) {
        const std::vector<std::uint8_t> header = file.Read(0, HeaderSize);
        const TPCXLayout l = CheckHeader(file.Name(), header.data(), file.Size());
        const std::vector<std::uint8_t> runs = file.Read(HeaderSize, l.RunsToRead);
        const std::vector<std::uint8_t> block =
            file.Read(file.Size() - PaletteBlockSize, PaletteBlockSize);
        DecodeImage(l, runs.data(), block.data(), out, &warnings);
    };
    platform::RegisterFileFormat("pcx", std::move(format));
}

void UnregisterPCX() {
    platform::UnregisterFileFormat("pcx");
}
