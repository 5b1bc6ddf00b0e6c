// Fuzz target for the PCX decoder: any bytes, raw or in the stored form, either decode or raise
// an error, never read outside the input, and whatever decodes survives a write and a second
// read unchanged.
#include "platform/exceptions.h"
#include "resources/pcx.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try { // the stored form: a 4-byte count, then the image
        TPCXImage stored;
        TByteReader reader(data, size);
        stored.ReadData(reader);
    } catch (const platform::Exception&) {
    }
    platform::TBitmap first;
    try {
        TByteReader reader(data, size);
        TPCXImage::Decode(reader, size, first);
    } catch (const platform::Exception&) {
        return 0;
    }
    // Keep the round trip for pictures of reasonable size, so that each input stays fast.
    if (static_cast<std::size_t>(first.Width()) * static_cast<std::size_t>(first.Height()) >
        (std::size_t{1} << 22))
        return 0;
    TByteWriter writer;
    TPCXImage::Encode(first, writer, true);
    TPCXImage second;
    TByteReader again(writer.Bytes().data(), writer.Bytes().size());
    second.ReadData(again);
    if (second.Width() != first.Width() || second.Height() != first.Height()) std::abort();
    for (int y = 0; y < first.Height(); ++y)
        if (std::memcmp(first.ScanLine(y), second.ScanLine(y),
                        static_cast<std::size_t>(first.Width())) != 0)
            std::abort();
    for (std::size_t i = 0; i < 256; ++i)
        if (first.Palette()[i].Red != second.Palette()[i].Red ||
            first.Palette()[i].Green != second.Palette()[i].Green ||
            first.Palette()[i].Blue != second.Palette()[i].Blue)
            std::abort();
    return 0;
}
