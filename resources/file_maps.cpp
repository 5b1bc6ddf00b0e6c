/*
 * Gives callers one view of a file's bytes from two sources: an archive entry read into Entry, or
 * a loose file mapped through File. The constructor tries the archive first and points Memory and
 * Size at whichever source answered, so GetPointer need not know which it was.
 */
#include "resources/file_maps.h"

#include "platform/exceptions.h"

#include <string>

TFileMapping::TFileMapping(const std::string& FileName) : Name(FileName) {
    if (platform::ReadArchivedFile(FileName, Entry)) {
        // Memory points into Entry's own buffer, so Entry must not be resized or reassigned while
        // the object lives.
        Memory = Entry.data();
        Size = static_cast<std::uint32_t>(Entry.size()); // ReadArchivedFile refused 4 GiB
        return;
    }
    platform::TMappedFile::TError error;
    File = platform::TMappedFile::Open(FileName, error);
    switch (error) {
    case platform::TMappedFile::TError::None:
        break;
    case platform::TMappedFile::TError::Open:
        throw platform::Exception("Unable to open " + FileName);
    case platform::TMappedFile::TError::Empty:
        throw platform::Exception("Empty file " + FileName);
    case platform::TMappedFile::TError::TooLarge:
        throw platform::Exception("File too large " + FileName);
    case platform::TMappedFile::TError::Map:
        throw platform::Exception("Can't map file " + FileName);
    case platform::TMappedFile::TError::View:
        throw platform::Exception("Can't view file " + FileName);
    }
    Memory = File.Data();
    Size = File.Size();
}

TFileMapping::~TFileMapping() = default;

const std::uint8_t* TFileMapping::GetPointer(std::uint32_t Offset) const {
    // In a 10-byte file offset 10 passes and 11 raises.
    if (Offset > Size)
        throw platform::Exception("Out of bounds pointer ! " + Name + ": offset " +
                                  std::to_string(Offset) + ", past the end of the " +
                                  std::to_string(Size) + "-byte file");
    return Memory + Offset;
}
