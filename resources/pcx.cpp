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
constexpr std::uint8_t PaletteMarker = 12;
const std::string BadImage = "Image PCX incorrecte";

// "Image PCX incorrecte NAME: why", or without a name (an image inside a stream) "Image PCX
// incorrecte: why".
[[noreturn]] void Refuse(const std::string& fileName, const std::string& why) {
    throw platform::EInvalidGraphic(BadImage + (fileName.empty() ? "" : " " + fileName) + ": " +
                                    why);
}

// ---- Run-length data ------------------------------------------------------------------------
//
// The data is a sequence of codes. A byte below 192 is one pixel of that value. A count byte
// 192 + N (N from 0 to 63) and the value byte after it are N pixels of that value; 192 is a run
// of no pixels, and a value byte may itself be 192 or more. The codes fill rows of RowBytes
// pixels one after the other, and a run may go on into the next row.
//
// A row is decoded in two stages, and the second alone would give the same pixels:
// - DecodeRowAhead, the fast path, takes rows whose file rows are exactly Width long and that
//   no run enters from the row before. It runs while the row has at least 64 pixels and the
//   data at least 8 (or 2) bytes to go, and stores pixels without a test per byte, writing
//   ahead of them: see there why that is exact.
// - DecodeRowCodeByCode, the reference, one code at a time with every end checked, finishes
//   the row from where the fast path stopped (the whole row for padded rows and for rows a run
//   enters): runs into the next row, padding bytes, and data that ends early.

// Where the decoding stands in the data, from one row to the next.
struct TRunState {
    const std::uint8_t* P;   // the next byte to read
    const std::uint8_t* End; // the end of the data
    std::size_t Pending = 0; // pixels of the current run still to store, in the rows to come
    std::uint8_t Value = 0;  // their value
};

// Row from X on, one code at a time: stores the pixels of file row positions X to RowBytes - 1
// that are below Width (Padded: RowBytes exceeds Width, so every position is checked; else
// they are the same and none is). A run longer than the rest of the row stays in State for the
// next row. False when the data ran out in this row: the pixels it did not reach are then 0
// (the caller's zero fill, and the up to 64 the fast path wrote ahead of them cleared again).
// Always inlined, as it was when the paletted decoder was its only caller: called for every
// row, it then keeps the decoding state in that caller's registers.
template <bool Padded>
[[gnu::always_inline]] inline bool DecodeRowCodeByCode(TRunState& State, std::uint8_t* Row,
                                                       std::size_t X, std::size_t Width,
                                                       std::size_t RowBytes) {
    // Kept in locals, which the stores to the row cannot alias.
    const std::uint8_t* p = State.P;
    const std::uint8_t* const end = State.End;
    std::size_t pending = State.Pending;
    std::uint8_t value = State.Value;
    const auto ranOut = [&] {
        if (X < Width) std::memset(Row + X, 0, std::min<std::size_t>(64, Width - X));
        return false;
    };
    while (X < RowBytes) {
        if (pending == 0) {
            if (p == end) return ranOut();
            const std::uint8_t b = *p++;
            if (b < 192) {
                if (!Padded || X < Width) Row[X] = b;
                ++X;
                continue;
            }
            if (p == end) return ranOut(); // a count byte with no value byte
            pending = b & 63u;
            value = *p++;
            if (pending == 0) continue;
        }
        const std::size_t take = std::min(pending, RowBytes - X);
        if (!Padded)
            std::memset(Row + X, value, take);
        else if (X < Width)
            std::memset(Row + X, value, std::min(take, Width - X));
        X += take;
        pending -= take;
    }
    State = {p, end, pending, value};
    return true;
}

// The fast path's eight-byte step looks at eight code bytes at once. Which of them are count
// bytes depends on the codes before: reading from the left, a byte of 192 or more (count-shaped)
// is a count byte unless it is the value byte of the count byte just before it. WindowTable
// holds that reading for every pattern of count-shaped bytes (bit i for byte i) and both starts:
// Carried 1 when the first byte is the value byte of a count byte read before the eight.
struct TWindowCodes {
    std::uint8_t Counts = 0; // bit i: byte i is a count byte
    bool Carries = false;    // the eighth byte is a count byte, its value byte past the eight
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

constexpr std::uint64_t Top = 0x8080808080808080ull;
constexpr std::uint64_t Low7 = 0x7F7F7F7F7F7F7F7Full;

// Bit 7 set in the bytes of Eight that are count-shaped (both top bits set), no other bit.
inline std::uint64_t CountShapedBytes(std::uint64_t eight) {
    return eight & (eight << 1) & Top;
}

// Bit i set where byte i of Eight is 193, the count byte of a run of one pixel. (A byte of
// Eight ^ 0xC1... is 0 exactly there; adding 0x7F to its low seven bits sets its bit 7 unless
// they are all 0, and never carries into the next byte.)
inline unsigned RunsOfOne(std::uint64_t eight) {
    const std::uint64_t diff = eight ^ 0xC1C1C1C1C1C1C1C1ull;
    return TopBits(~(((diff & Low7) + Low7) | diff) & Top);
}

// One code far from the row's end (64 pixels to go at least) and the data's end (2 bytes to
// go at least): 64 bytes of its value stored, since no run is longer than 63, and moved on by
// its pixels; the bytes past them are written ahead.
inline void OneCodeAhead(const std::uint8_t*& p, std::uint8_t* row, std::size_t& x) {
    const std::uint8_t b = p[0];
    const bool run = b >= 192;
    std::memset(row + x, run ? p[1] : b, 64);
    x += run ? (b & 63u) : 1u;
    p += run ? 2 : 1;
}

// The fast path of a row of exactly RowBytes pixels that no run enters, from its first pixel:
// decodes while 64 pixels of the row and 8 (then 2) bytes of data are left, and returns the
// first pixel not decoded; State.P is then at the first code not decoded.
//
// Why it is exact:
// - Every store lies inside the row: each starts at the next pixel, at least 64 before the end,
//   and writes at most 64 bytes (a run is at most 63 pixels; an eight-byte step writes eight).
// - Bytes written ahead of the decoded pixels are overwritten by the pixels that follow, since
//   every pixel of the row is stored in order, or, when the data ends first, cleared by
//   DecodeRowCodeByCode: they lie within 64 bytes of the last pixel stored here, so within 64
//   of the first pixel the data does not reach.
// - The eight-byte step is taken only when every code in the eight bytes is one pixel: a byte
//   below 192, or a count byte of 193 (WindowTable says which bytes are count bytes). Each code
//   is then one pixel, its last byte, so the pixels are the eight bytes with the count bytes
//   left out, in order; they are copied with no branch (each byte stored, the output moved on
//   only past the kept ones). With no count-shaped byte at all they are the eight bytes.
// - An eighth byte that is a count byte leaves its value byte, the pixel, to the next step,
//   which starts on it with Carried set (WindowTable then never calls it a count byte). So the
//   steps stay eight bytes apart and each load waits on nothing decoded before. When the eight
//   hold a longer or an empty run, the codes are decoded one at a time for a while (checking
//   after each code would cost more than it finds), from the carried value's count byte.
inline std::size_t DecodeRowAhead(TRunState& State, std::uint8_t* row, std::size_t rowBytes) {
    const std::uint8_t* p = State.P;
    const std::uint8_t* const end = State.End;
    std::size_t x = 0;
    bool carried = false; // p[0] is the value byte of a run of one whose count byte was read
    // Bytes decoded code by code after eight that hold a longer run.
    constexpr std::ptrdiff_t CodeByCodeBytes = 32;
    while (x + 64 <= rowBytes && end - p >= 8) {
        const std::uint64_t eight = platform::LoadLE64(p);
        const std::uint64_t high = CountShapedBytes(eight);
        if (high == 0) { // eight pixels, the first one perhaps a carried value byte
            std::memcpy(row + x, p, 8);
            x += 8;
            p += 8;
            carried = false;
            continue;
        }
        const TWindowCodes codes = WindowTable[carried][TopBits(high)];
        if ((codes.Counts & ~RunsOfOne(eight)) == 0) {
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
        if (carried) --p;
        carried = false;
        const std::uint8_t* const checked = p + CodeByCodeBytes;
        do
            OneCodeAhead(p, row, x);
        while (p < checked && x + 64 <= rowBytes && end - p >= 2);
    }
    if (carried) --p; // its run of one is decoded again, from the count byte
    while (x + 64 <= rowBytes && end - p >= 2)
        OneCodeAhead(p, row, x);
    State.P = p;
    return x;
}

// Decodes Height rows of the run-length data from where State stands into Buffer (bottom-up
// rows of Stride bytes, zero-filled by the caller). File rows are RowBytes long; only their
// first Width bytes are stored. Padded: whether RowBytes exceeds Width (the common case, rows of
// exactly Width bytes, needs no test per pixel). Returns the row (from the top) in which the data
// ran out, or Height when every row was decoded.
template <bool Padded>
int DecodeRuns(TRunState& state, int width, int height, std::size_t rowBytes, std::size_t stride,
               std::uint8_t* buffer) {
    const std::size_t w = static_cast<std::size_t>(width);
    for (int k = 0; k < height; ++k) {
        std::uint8_t* row = buffer + static_cast<std::size_t>(height - 1 - k) * stride;
        std::size_t x = 0;
        if (!Padded && state.Pending == 0) x = DecodeRowAhead(state, row, rowBytes);
        if (!DecodeRowCodeByCode<Padded>(state, row, x, w, rowBytes)) return k;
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
    int Planes = 1;             // 1: palette indices; 3: red, green and blue planes
    std::size_t RowBytes = 0;   // bytes of one plane of one row in the run-length data
    std::size_t StoredRuns = 0; // bytes between the header and the palette block (or the end)
    std::size_t RunsToRead = 0; // of those, the ones a decoder can reach
};

constexpr auto ShortFile = " bytes, shorter than the 128-byte header and the 769-byte palette";

// Checks a PCX image of Size bytes whose 128-byte header is at Header (null when Size is below
// the header); raises "Image PCX incorrecte" naming the file.
TPCXLayout CheckHeader(const std::string& name, const std::uint8_t* header, std::uint64_t size) {
    if (size < HeaderSize) Refuse(name, std::to_string(size) + ShortFile);
    if (header[0] != 10) Refuse(name, "not a PCX file");
    if (header[1] != 5)
        Refuse(name, "version " + std::to_string(header[1]) + ", not 5 (256 colours)");
    if (header[2] != 1) Refuse(name, "encoding " + std::to_string(header[2]) + ", not 1");
    if (header[3] != 8)
        Refuse(name, std::to_string(header[3]) + " bits per pixel, not 8 (256 colours)");
    if (header[65] != 3 && header[65] > 1)
        Refuse(name, std::to_string(header[65]) + " colour planes, not 1 or 3");
    TPCXLayout l;
    l.Planes = header[65] == 3 ? 3 : 1;
    // Only a paletted picture has the palette block; a 24-bit one's data runs to the end.
    const std::uint64_t trailer = l.Planes == 1 ? PaletteBlockSize : 0;
    if (size < HeaderSize + trailer) Refuse(name, std::to_string(size) + ShortFile);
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
    l.StoredRuns =
        static_cast<std::size_t>(std::min<std::uint64_t>(size - HeaderSize - trailer, SIZE_MAX));
    // Two data bytes encode at most 63 pixels. A large picture that its data cannot come near
    // covering is a damaged file, refused before a tiny file can make us allocate a huge bitmap:
    // what a file may ask for stays proportional to its size (small pictures are always read).
    // At most 3 x (2 x 4096 + 64) x 4096 bytes: no product here comes near 2^64.
    const std::uint64_t slots = std::uint64_t{l.RowBytes} * static_cast<std::uint64_t>(l.Planes) *
                                static_cast<std::uint64_t>(l.Height);
    if (slots > (std::uint64_t{1} << 20) && slots / 32 > std::uint64_t{l.StoredRuns} + 2)
        Refuse(name, std::to_string(l.Width) + " x " + std::to_string(l.Height) + " pixels from " +
                         std::to_string(l.StoredRuns) + " bytes of data");
    // Every code but the empty run (192) takes at most two bytes for at least one pixel: data
    // past two bytes a pixel is never reached by a sound file, and is not read.
    l.RunsToRead = static_cast<std::size_t>(std::min<std::uint64_t>(l.StoredRuns, 2 * slots));
    return l;
}

// Decodes the run-length data of a 24-bit picture into Out, a 24-bit bitmap of Width x Height
// whose pixels are 0. Each file row is three planes of PlaneBytes bytes, red, green and blue, of
// which the first Width bytes are pixels; the codes run on across planes and rows as they do
// across the rows of a paletted picture. Returns the file row (from the top) in which the data
// ran out, or Height when every row was decoded.
int DecodeTrueColourRuns(const std::uint8_t* data, std::size_t length, std::size_t planeBytes,
                         platform::TBitmap& out) {
    TRunState state{data, data + length};
    const std::size_t rowBytes = 3 * planeBytes; // at most 3 x (2 x 4096 + 64)
    const std::size_t width = static_cast<std::size_t>(out.Width());
    std::vector<std::uint8_t> line(rowBytes);
    for (int k = 0; k < out.Height(); ++k) {
        // Zeroed, so that what the data does not reach is 0. One file row at a time, as one row
        // of a paletted picture (the same decoder, so the paletted path's code is unchanged).
        std::fill(line.begin(), line.end(), std::uint8_t{0});
        const bool whole = DecodeRuns<false>(state, static_cast<int>(rowBytes), 1, rowBytes,
                                             rowBytes, line.data()) == 1;
        const std::uint8_t* red = line.data();
        const std::uint8_t* green = red + planeBytes;
        const std::uint8_t* blue = green + planeBytes;
        std::uint8_t* pixel = out.ScanLine(k);
        for (std::size_t i = 0; i < width; ++i, pixel += 3) {
            pixel[0] = blue[i];
            pixel[1] = green[i];
            pixel[2] = red[i];
        }
        if (!whole) return k;
    }
    return out.Height();
}

// Fills Out from the checked layout, RunsToRead bytes of run-length data at Runs and, for a
// paletted picture, the 769-byte palette block at Block (null for a 24-bit one); notes a
// missing palette marker and data that ends early.
void DecodeImage(const TPCXLayout& l, const std::uint8_t* runs, const std::uint8_t* block,
                 platform::TBitmap& out, platform::TPictureWarnings* warnings) {
    // Every check is made and every byte is in hand: only now is the bitmap changed (emptying
    // it first spares the conversion of its old picture).
    if (l.Planes == 3) {
        out.SetSize(0, 0);
        out.SetPixelFormat(platform::TPixelFormat::pf24bit);
        out.Palette() = {};
        out.SetPaletteSize(0);
        out.SetSize(l.Width, l.Height); // at most MaxPictureSide x MaxPictureSide x 3 bytes
        std::fill_n(out.Bits(), out.Stride() * static_cast<std::size_t>(l.Height), std::uint8_t{0});
        const int reached = DecodeTrueColourRuns(runs, l.RunsToRead, l.RowBytes, out);
        if (warnings && reached < l.Height)
            warnings->push_back("the pixel data ends early, in row " + std::to_string(reached + 1) +
                                " of " + std::to_string(l.Height) +
                                "; the pixels after it are left black (a cut file?)");
        return;
    }
    out.SetSize(0, 0); // its new pixels start at 0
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
    TRunState state{runs, runs + l.RunsToRead};
    const int reached =
        l.RowBytes > static_cast<std::size_t>(l.Width)
            ? DecodeRuns<true>(state, l.Width, l.Height, l.RowBytes, out.Stride(), out.Bits())
            : DecodeRuns<false>(state, l.Width, l.Height, l.RowBytes, out.Stride(), out.Bits());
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
    if (size >= HeaderSize && size > stream.Remaining())
        throw platform::Exception("Stream read error");
    const std::uint8_t* header = size >= HeaderSize ? stream.Take(HeaderSize) : nullptr;
    const TPCXLayout layout = CheckHeader(fileName, header, size);
    const std::uint8_t* runs = stream.Take(layout.StoredRuns);
    const std::uint8_t* block = layout.Planes == 1 ? stream.Take(PaletteBlockSize) : nullptr;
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
        // A file of at least 128 bytes gave all 128 header bytes.
        const TPCXLayout l = CheckHeader(name, size >= HeaderSize ? head : nullptr, size);
        return platform::TPictureSize{l.Width, l.Height};
    };
    // Only the header, the run-length data a decoder can reach and (one plane) the palette
    // block at the end are read: a file padded far beyond its picture costs nothing more.
    format.Decode = [](platform::TPictureFile& file, platform::TPictureSize, platform::TBitmap& out,
                       platform::TPictureWarnings& warnings) {
        const std::vector<std::uint8_t> header = file.Read(0, HeaderSize);
        const TPCXLayout l = CheckHeader(file.Name(), header.data(), file.Size());
        const std::vector<std::uint8_t> runs = file.Read(HeaderSize, l.RunsToRead);
        const std::vector<std::uint8_t> block =
            l.Planes == 1 ? file.Read(file.Size() - PaletteBlockSize, PaletteBlockSize)
                          : std::vector<std::uint8_t>{};
        DecodeImage(l, runs.data(), l.Planes == 1 ? block.data() : nullptr, out, &warnings);
    };
    platform::RegisterFileFormat("pcx", std::move(format));
}

void UnregisterPCX() {
    platform::UnregisterFileFormat("pcx");
}
