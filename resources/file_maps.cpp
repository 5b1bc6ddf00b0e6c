/*
 * Sets Memory and Size from Entry for a name inside an archive, else from File, so one bounds test
 * in GetPointer serves both.
 */
#include "resources/file_maps.h"

#include "platform/exceptions.h"

#include <string>

TFileMapping::TFileMapping(const std::string& FileName) : Name(FileName) {
    if (platform::ReadArchivedFile(FileName, Entry)) {
        // Entry must not change size after this, or Memory could dangle.
        Memory = Entry.data();
        Size =
            static_cast<std::uint32_t>(Entry.size()); // ReadArchivedFile refused past MostFileBytes
        return;
    }
    File = platform::TMappedFile::Open(FileName);
    File.Load();
    Memory = File.Data();
    Size = File.Size();
}

TFileMapping::~TFileMapping() = default;

const std::uint8_t* TFileMapping::GetPointer(std::uint32_t Offset) const {
    // Offset is unsigned: a caller's -1 arrives as 4294967295, beyond any smaller Size.
    if (Offset > Size)
        throw platform::Exception("Out of bounds pointer ! " + Name + ": offset " +
                                  std::to_string(Offset) + ", past the end of the " +
                                  std::to_string(Size) + "-byte file");
    return Memory + Offset;
}
