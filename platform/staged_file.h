// TStagedFile: a file written whole before it gets its name, so that no reader ever sees it
// half-written and a failed write destroys nothing.
//
// The bytes go to a temporary file in the destination's folder: an unnamed one (O_TMPFILE)
// where the file system has them, else a hidden, uniquely named one. Publishing first flushes
// the bytes to disk (fsync), then gives the file its name in one step: Link never replaces an
// existing file (it fails when the name is taken), Replace renames over whatever is there. So
// the destination is either as it was or the complete new file; a write that fails (a full
// disk, a file-size limit) leaves it untouched, and the temporary file is removed by the
// destructor. A process killed while writing leaves nothing behind with an unnamed temporary
// file (and at most the hidden named one without).
//
// Every failure raises platform::Exception "Unable to write NAME: reason", NAME being the name
// given to the constructor (for messages only). Once published, the object holds nothing more.
// Move-only; one thread at a time.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

class TStagedFile {
public:
    // Creates the temporary file in Directory (empty: the current folder).
    TStagedFile(const std::string& Directory, const std::string& Name);
    ~TStagedFile();
    TStagedFile(TStagedFile&& Other) noexcept;
    TStagedFile& operator=(TStagedFile&&) = delete;
    TStagedFile(const TStagedFile&) = delete;
    TStagedFile& operator=(const TStagedFile&) = delete;

    void Write(const void* Data, std::size_t Size);
    // Publishes the bytes as Path, a name in the same folder; false (and nothing changed, the
    // file still unpublished) when Path exists already.
    bool Link(const std::string& Path);
    // Publishes the bytes as Path, replacing any file of that name.
    void Replace(const std::string& Path);
    // Replace when Overwrite is set, else Link.
    bool Publish(const std::string& Path, bool Overwrite);

private:
    [[noreturn]] void Fail(const std::string& Why) const;
    void Sync();
    // A name for the written file in its folder; for an unnamed file, it is made here.
    std::string NameTemporary();
    void Discard() noexcept;

    std::string Directory, Name;
    int Descriptor = -1;
    std::string TemporaryPath; // the named temporary file; empty while the file is unnamed
};

// The folder part of Path ("" for a bare name), for the staged file's Directory.
std::string FolderOf(const std::string& Path);

} // namespace platform
