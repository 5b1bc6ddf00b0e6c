// TFileMapping: read-only access to the bytes of a whole file, with bounds-tested offsets.
//
// Construction reads the whole file into memory of its own (name resolved without regard to
// letter case when it does not exist as spelled, see platform/files.h), or raises
// platform::Exception with one of "Unable to open ", "Empty file ", "Can't map file ", "Can't
// view file ", followed by the name exactly as passed, "File too large " + the name + ": N
// bytes, ..." (more than platform::MostFileBytes, judged by the file's size before anything is
// read), or "Unable to read " + the name + ": the file is shorter than it was" (cut short while
// it was read); nothing stays open after a failure. While the object lives, Memory addresses
// Size (>= 1) readable bytes, the file's contents as read, never written (read-only pages), and
// other readers may open the file; a cooperating writer's exclusive lock is refused. What
// happens to the file after construction changes nothing here: the bytes are a copy (see
// platform::TMappedFile for why the file is not mapped itself). Addresses from Memory and
// GetPointer stay valid until the object is destroyed. Not copyable.
//
// A name that leads into an archive (see platform/files.h) is read whole into memory once, at
// construction, and held until destruction, with the same contract for Memory, Size and
// GetPointer; its failures raise the messages of platform::ReadArchivedFile.
#pragma once

#include "platform/files.h"

#include <cstdint>
#include <string>
#include <vector>

class TFileMapping {
public:
    explicit TFileMapping(const std::string& FileName);
    virtual ~TFileMapping();
    TFileMapping(const TFileMapping&) = delete;
    TFileMapping& operator=(const TFileMapping&) = delete;

    // Memory + Offset for 0 <= Offset <= Size (Size itself gives the address just past the
    // end); any larger offset raises "Out of bounds pointer ! " followed by the file's name and
    // changes nothing. Only the offset is tested: the caller checks that what it reads there
    // ends within Size.
    const std::uint8_t* GetPointer(std::uint32_t Offset) const;

    const std::uint8_t* Memory = nullptr;
    std::uint32_t Size = 0;

private:
    std::string Name; // as passed, for messages
    platform::TMappedFile File;
    std::vector<std::uint8_t> Entry; // the bytes of an archive entry; empty for a loose file
};
