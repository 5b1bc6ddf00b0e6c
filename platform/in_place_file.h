// Writing a file in place: into the very file a name stands for, so that a reader who opened it
// before (a thumbnail service that made an empty temporary file, handed its name to a
// thumbnailer and reads the picture back through its own descriptor) sees the bytes written.
//
// WriteFileInPlace opens FileName for writing (making it, mode 0666 less the umask, when there
// is nothing of that name; a symbolic link is followed to its final target), then cuts it to
// zero bytes and writes Data from its start. Anything but a regular file is refused, looked at
// before it is opened, so that no device or FIFO is opened: "not a regular file", and a link
// to nothing "a dangling symbolic link". Unlike TStagedFile (staged_file.h), a failed or
// interrupted write leaves the file cut short: for a file whose reader judges it by the writer's
// exit status. Keep (staged_file.h) says whether the bytes are flushed to disk (fsync) before
// the file is closed: a thumbnail service's file is Cached, its reader reading it from the page
// cache. Every failure raises platform::Exception "Unable to write " + FileName + ": reason". Any
// thread.
#pragma once

#include "platform/staged_file.h"

#include <cstddef>
#include <string>

namespace platform {

void WriteFileInPlace(const std::string& FileName, const void* Data, std::size_t Size,
                      TDurability Keep);

} // namespace platform
