/*
 * Builds archives in memory as byte vectors. The PAK and the stored ZIP are laid out by hand:
 * little-endian helpers append to a growing vector while a second one collects the directory,
 * since a directory entry needs the offset at which its file landed. The compressed ZIP goes
 * through libzip instead, into a buffer that is read back once the archive is closed. The last two
 * functions turn a folder on disk into the list of names and bytes that the hand-written formats
 * take.
 */
#include "support/archive_writer.h"

#include "platform/ascii.h"
#include "support/test_support.h"

#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <stdexcept>

namespace testing_support {

namespace {

void Put16(std::vector<std::uint8_t>& out, std::uint32_t v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

// The low half goes first, so the four bytes are little-endian: 0x04034B50 is written as 50 4B 03
// 04.
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

// Overwrites four bytes that are already there, so at + 4 must not pass the end of out.
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

void PutText(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

// Offsets and lengths are written in 32 bits, so a larger size throws here instead of being cut
// off by the cast.
std::uint32_t Size32(std::size_t n) {
    if (n > 0xFFFFFFFFu) throw std::length_error("archive too large for a test");
    return static_cast<std::uint32_t>(n);
}

std::uint32_t Crc32(const std::vector<std::uint8_t>& bytes) {
    // Built once, on the first call: entry i is the byte i after eight shift-and-xor steps, which
    // lets the loop below take a whole byte per lookup.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // The register starts as all ones and is inverted at the end, so an empty file gives 0.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes)
        crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

} // namespace

std::vector<std::uint8_t> MakePak(const TArchiveFiles& Files) {
    std::vector<std::uint8_t> out;
    PutText(out, "PACK");
    Put32(out, 0); // directory offset and length, set below
    Put32(out, 0);
    std::vector<std::uint8_t> directory;
    for (const auto& [name, bytes] : Files) {
        // The limit leaves at least one NUL in the 56-byte field, so a reader finds the end of the
        // name.
        if (name.size() >= 56) throw std::length_error("PAK names have 55 characters at most");
        std::string field = name;
        field.resize(56, '\0');
        PutText(directory, field);
        // The offset must be taken before the file's bytes are appended.
        Put32(directory, Size32(out.size()));
        Put32(directory, Size32(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    // The header's two zeros can be filled in only now. With one file of 5 bytes, the data starts
    // at 12, the directory at 17, and its length is 64.
    Set32(out, 4, Size32(out.size()));
    Set32(out, 8, Size32(directory.size()));
    out.insert(out.end(), directory.begin(), directory.end());
    return out;
}

std::vector<std::uint8_t> MakeZip(const TArchiveFiles& Files) {
    std::vector<std::uint8_t> out, central;
    for (const auto& [name, bytes] : Files) {
        // The offset is where this entry's local header starts, not its data; the central record
        // repeats it. Stored data has the same size packed and unpacked, hence size twice in both
        // records.
        const std::uint32_t offset = Size32(out.size()), crc = Crc32(bytes),
                            size = Size32(bytes.size()), nameLength = Size32(name.size());
        // Version 1.0, no flags, method 0 (stored), time and date 0.
        Put32(out, 0x04034B50);
        for (std::uint32_t v : {10u, 0u, 0u, 0u, 0u})
            Put16(out, v);
        for (std::uint32_t v : {crc, size, size})
            Put32(out, v);
        Put16(out, nameLength);
        Put16(out, 0);
        PutText(out, name);
        out.insert(out.end(), bytes.begin(), bytes.end());

        Put32(central, 0x02014B50);
        for (std::uint32_t v : {10u, 10u, 0u, 0u, 0u, 0u})
            Put16(central, v);
        for (std::uint32_t v : {crc, size, size})
            Put32(central, v);
        for (std::uint32_t v : {nameLength, 0u, 0u, 0u, 0u})
            Put16(central, v);
        Put32(central, 0); // external attributes
        Put32(central, offset);
        PutText(central, name);
    }
    // One entry named "a" with 5 bytes takes 30 + 1 + 5 = 36 bytes, so the central directory
    // starts at 36 and is 46 + 1 = 47 bytes long.
    const std::uint32_t centralOffset = Size32(out.size());
    out.insert(out.end(), central.begin(), central.end());
    // More entries than the end record's 16-bit counts hold: the Zip64 end record and its
    // locator carry the count, and the end record says 0xFFFF.
    const bool zip64 = Files.size() > 0xFFFE;
    if (zip64) {
        const std::uint32_t record = Size32(out.size());
        Put32(out, 0x06064B50);
        // The 44 is the sum of two 16-bit versions (4), two 32-bit disk numbers (8) and four
        // 64-bit values (32).
        for (std::uint32_t v : {44u, 0u}) // the record's size after this field, 64-bit
            Put32(out, v);
        for (std::uint32_t v : {45u, 45u})
            Put16(out, v);
        for (std::uint32_t v : {0u, 0u}) // this disk, the directory's disk
            Put32(out, v);
        // These fields are 64 bits wide: the low half is the value, and the high half is 0 because
        // Size32 has already bounded it.
        for (std::uint32_t v :
             {Size32(Files.size()), Size32(Files.size()), Size32(central.size()), centralOffset}) {
            Put32(out, v);
            Put32(out, 0);
        }
        Put32(out, 0x07064B50);
        for (std::uint32_t v : {0u, record, 0u, 1u})
            Put32(out, v);
    }
    // 65,534 entries are still counted here; from 65,535 on the field holds the marker, and a
    // reader has to take the count from the Zip64 record.
    const std::uint32_t count = zip64 ? 0xFFFF : Size32(Files.size());
    Put32(out, 0x06054B50);
    for (std::uint32_t v : {0u, 0u, count, count})
        Put16(out, v);
    Put32(out, Size32(central.size()));
    Put32(out, centralOffset);
    Put16(out, 0);
    return out;
}

std::vector<std::uint8_t> MakeZipCompressed(const TCompressedFiles& Files) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!buffer) throw std::runtime_error("libzip: no buffer");
    zip_source_keep(buffer); // outlives the archive, which writes into it when closed
    // Gives back the reference taken by zip_source_keep on every way out below, exceptions
    // included.
    struct TFree {
        zip_source_t* Source;
        ~TFree() { zip_source_free(Source); }
    } freeing{buffer};
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    if (!archive) throw std::runtime_error("libzip: cannot open the buffer");
    for (const auto& [method, file] : Files) {
        const auto& [name, bytes] = file;
        // The archive copies nothing before it is closed: Files outlives it here.
        zip_source_t* data = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        // Once added, the source belongs to the archive. Until then it is ours, so the failure
        // branch frees it before discarding the archive.
        const zip_int64_t index = data ? zip_file_add(archive, name.c_str(), data, 0) : -1;
        if (index < 0) {
            if (data) zip_source_free(data);
            zip_discard(archive);
            throw std::runtime_error("libzip: cannot add " + name);
        }
        if (zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), method, 0) != 0) {
            zip_discard(archive);
            throw std::runtime_error("libzip: cannot compress " + name + " with method " +
                                     std::to_string(method));
        }
    }
    // Compression happens here, so a failure can stem from any entry. A failed close leaves the
    // archive open, and it still has to be discarded.
    if (zip_close(archive) != 0) {
        zip_discard(archive);
        throw std::runtime_error("libzip: cannot write the archive");
    }
    std::vector<std::uint8_t> out;
    if (zip_source_open(buffer) != 0) throw std::runtime_error("libzip: cannot reread");
    std::uint8_t chunk[4096];
    for (zip_int64_t got; (got = zip_source_read(buffer, chunk, sizeof chunk)) > 0;)
        out.insert(out.end(), chunk, chunk + got);
    zip_source_close(buffer);
    return out;
}

std::string MixCase(const std::string& Name) {
    std::string out = Name;
    bool upper = true;
    // The case flips only at letters, so digits and slashes do not disturb the alternation: "a1b"
    // becomes "A1b".
    for (char& c : out)
        if (std::isalpha(static_cast<unsigned char>(c))) {
            c = upper ? platform::AsciiUpper(c) : platform::AsciiLower(c);
            upper = !upper;
        }
    return out;
}

TArchiveFiles FolderFiles(const std::filesystem::path& Folder, const std::string& Prefix) {
    std::vector<std::filesystem::path> paths;
    for (const auto& e : std::filesystem::directory_iterator(Folder))
        if (e.is_regular_file()) paths.push_back(e.path());
    // Directory iteration has no set order; sorting gives the archive the same entry order on each
    // run.
    std::sort(paths.begin(), paths.end());
    TArchiveFiles files;
    // Prefix and file name are mixed as one string, so the alternation runs on across the slash:
    // "a/" and "bc" give "A/bC".
    for (const auto& p : paths)
        files.emplace_back(MixCase(Prefix + p.filename().string()), ReadFileBytes(p));
    return files;
}

} // namespace testing_support
