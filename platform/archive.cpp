#include "platform/archive.h"

#include "platform/ascii.h"

#include <physfs.h>

#include <algorithm>
#include <sys/stat.h>

namespace platform {

namespace {

// PhysFS's one search path is held by one TArchive at a time.
std::mutex& SearchPathMutex() {
    static std::mutex m;
    return m;
}

std::string LastPhysfsError() {
    const char* text = PHYSFS_getErrorByCode(PHYSFS_getLastErrorCode());
    return text ? text : "unknown error";
}

std::string Join(const std::string& folder, const std::string& name) {
    return folder.empty() ? name : folder + "/" + name;
}

// The names in the stored folder Folder, unsorted. Raises EArchive when the archive cannot
// list them (a damaged entry).
std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    char** list = PHYSFS_enumerateFiles(folder.empty() ? "/" : folder.c_str());
    if (!list) throw EArchive(LastPhysfsError());
    for (char** p = list; *p; ++p)
        names.emplace_back(*p);
    PHYSFS_freeList(list);
    return names;
}

// Whether the stored name exists, with its figures in St. Raises EArchive when the archive
// cannot tell (a damaged entry); a name that is just not there is false.
bool StoredExists(const std::string& stored, PHYSFS_Stat& st) {
    if (PHYSFS_stat(stored.c_str(), &st) != 0) return true;
    const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    if (code == PHYSFS_ERR_NOT_FOUND || code == PHYSFS_ERR_BAD_FILENAME) return false;
    const char* text = PHYSFS_getErrorByCode(code);
    throw EArchive(text ? text : "unknown error");
}

} // namespace

bool IsArchiveName(const std::string& Name) {
    const std::size_t slash = Name.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? Name : Name.substr(slash + 1);
    if (leaf.size() < 5) return false;
    return EndsWithAsciiText(leaf, ".pak") || EndsWithAsciiText(leaf, ".pk3") ||
           EndsWithAsciiText(leaf, ".zip");
}

TArchive::TArchive(const std::string& Path) : Lock(SearchPathMutex()) {
    struct stat st;
    if (::stat(Path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EArchive("not a readable file");
    if (!PHYSFS_init(nullptr)) throw EArchive(LastPhysfsError());
    if (!PHYSFS_mount(Path.c_str(), nullptr, 1)) {
        const std::string why = LastPhysfsError();
        PHYSFS_deinit();
        throw EArchive(why);
    }
    Mounted = Path;
}

TArchive::~TArchive() {
    PHYSFS_unmount(Mounted.c_str());
    PHYSFS_deinit();
}

std::optional<std::string> TArchive::Find(const std::string& Name) const {
    std::string stored;
    std::size_t pos = 0;
    while (pos <= Name.size()) {
        std::size_t slash = Name.find('/', pos);
        if (slash == std::string::npos) slash = Name.size();
        const std::string component = Name.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == "..") return std::nullopt;
        PHYSFS_Stat st;
        if (!stored.empty() && !IsFolder(stored)) return std::nullopt;
        if (StoredExists(Join(stored, component), st)) {
            stored = Join(stored, component);
            continue;
        }
        std::vector<std::string> matches;
        for (const std::string& name : Names(stored))
            if (SameAsciiText(name, component)) matches.push_back(name);
        if (matches.empty()) return std::nullopt;
        stored = Join(stored, *std::min_element(matches.begin(), matches.end()));
    }
    return stored;
}

bool TArchive::IsFolder(const std::string& Stored) const {
    if (Stored.empty()) return true;
    PHYSFS_Stat st;
    return StoredExists(Stored, st) && st.filetype == PHYSFS_FILETYPE_DIRECTORY;
}

std::vector<TFolderEntry> TArchive::List(const std::string& Stored) const {
    std::vector<TFolderEntry> entries;
    for (std::string& name : Names(Stored)) {
        const bool folder = IsFolder(Join(Stored, name));
        entries.push_back({std::move(name), folder});
    }
    std::sort(entries.begin(), entries.end(),
              [](const TFolderEntry& a, const TFolderEntry& b) { return a.Name < b.Name; });
    return entries;
}

namespace {
struct TOpenEntry {
    explicit TOpenEntry(const std::string& stored) : File(PHYSFS_openRead(stored.c_str())) {
        if (!File) throw EArchive(LastPhysfsError());
    }
    ~TOpenEntry() { PHYSFS_close(File); }
    TOpenEntry(const TOpenEntry&) = delete;
    TOpenEntry& operator=(const TOpenEntry&) = delete;
    std::uint64_t Length() const {
        const PHYSFS_sint64 length = PHYSFS_fileLength(File);
        if (length < 0) throw EArchive(LastPhysfsError());
        return static_cast<std::uint64_t>(length);
    }
    PHYSFS_File* File;
};
} // namespace

std::uint64_t TArchive::FileSize(const std::string& Stored) const {
    return TOpenEntry(Stored).Length();
}

std::vector<std::uint8_t> TArchive::Read(const std::string& Stored) const {
    const TOpenEntry entry(Stored);
    const std::uint64_t length = entry.Length();
    constexpr std::uint64_t Chunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < length) {
        const std::size_t done = bytes.size();
        bytes.resize(done + static_cast<std::size_t>(std::min(Chunk, length - done)));
        const PHYSFS_sint64 got =
            PHYSFS_readBytes(entry.File, bytes.data() + done, bytes.size() - done);
        if (got < 0) throw EArchive(LastPhysfsError());
        if (static_cast<std::uint64_t>(got) < bytes.size() - done)
            throw EArchive("entry cut short after " + std::to_string(done + got) + " of " +
                           std::to_string(length) + " bytes");
    }
    return bytes;
}

} // namespace platform
