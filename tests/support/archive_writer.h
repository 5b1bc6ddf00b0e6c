// Archives written by the tests themselves: Quake's PAK and a ZIP whose entries are stored
// (not compressed), from a list of (stored name, bytes), and a ZIP whose entries libzip
// compresses; and the files of a real player folder renamed into mixed letter case, to put
// into them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using TArchiveFiles = std::vector<std::pair<std::string, std::vector<std::uint8_t>>>;

// "PACK", the directory's offset and length (little-endian int32), the files' bytes, then one
// 64-byte record per file: its name in 56 bytes (NUL-padded), its offset and its length.
std::vector<std::uint8_t> MakePak(const TArchiveFiles& Files);
// Local headers with the stored data, the central directory and its end record (no
// compression, CRC-32 filled in, no extra fields); from 65,535 entries on, with the Zip64 end
// record and locator that carry their count.
std::vector<std::uint8_t> MakeZip(const TArchiveFiles& Files);

// A ZIP archive written by libzip, each file compressed with its own method (a ZIP method
// number: 0 stored, 8 deflated, 12 bzip2, ...; libzip must be able to write it). Raises
// std::runtime_error when libzip fails.
using TCompressedFiles = std::vector<std::pair<std::uint16_t, TArchiveFiles::value_type>>;
std::vector<std::uint8_t> MakeZipCompressed(const TCompressedFiles& Files);

// Name with its letters in alternating case, starting in upper case: "players/barny" gives
// "PlAyErS/BaRnY".
std::string MixCase(const std::string& Name);

// Every file of the folder Folder (not recursing), stored as MixCase(Prefix + its own name).
TArchiveFiles FolderFiles(const std::filesystem::path& Folder, const std::string& Prefix);

} // namespace testing_support
