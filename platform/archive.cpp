#include "platform/archive.h"

#include "platform/ascii.h"
#include "platform/bytes.h"

#include <physfs.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The reason PhysFS gives for its last failure on this thread, in words a person can act on.
// Codes that say nothing of the archive (none at all, "other") read as a damaged directory.
std::string LastPhysfsReason(const char* Otherwise = "damaged directory") {
    struct TReason {
        PHYSFS_ErrorCode Code;
        const char* Words;
    };
    static constexpr TReason Reasons[] = {
        {PHYSFS_ERR_OK, nullptr},
        {PHYSFS_ERR_OTHER_ERROR, nullptr},
        {PHYSFS_ERR_CORRUPT, "damaged data"},
        {PHYSFS_ERR_PAST_EOF, "cut short"},
        {PHYSFS_ERR_UNSUPPORTED, "stored in a way this program cannot read"},
        {PHYSFS_ERR_BAD_PASSWORD, "encrypted"},
        {PHYSFS_ERR_OUT_OF_MEMORY, "out of memory"},
        {PHYSFS_ERR_IO, "read error"},
        {PHYSFS_ERR_NOT_FOUND, "an entry of its directory is missing"},
    };
    const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
    for (const TReason& r : Reasons)
        if (r.Code == code) return r.Words ? r.Words : Otherwise;
    const char* text = PHYSFS_getErrorByCode(code);
    return text ? text : Otherwise;
}

// PhysFS, started once for the process with only its PAK and ZIP archivers. Never stopped:
// archives of several threads and sessions stay mounted side by side at mount points of their
// own.
void StartPhysfs() {
    static std::once_flag started;
    std::call_once(started, [] {
        if (!PHYSFS_isInit() && !PHYSFS_init(nullptr)) throw EArchive(LastPhysfsReason());
        std::vector<std::string> others;
        for (const PHYSFS_ArchiveInfo** i = PHYSFS_supportedArchiveTypes(); i && *i; ++i)
            if (!SameAsciiText((*i)->extension, "PAK") && !SameAsciiText((*i)->extension, "ZIP"))
                others.emplace_back((*i)->extension);
        for (const std::string& ext : others)
            if (!PHYSFS_deregisterArchiver(ext.c_str())) throw EArchive(LastPhysfsReason());
    });
}

// A PhysFS stream over an open descriptor, read with pread at a position of its own; each
// duplicate has its own descriptor (dup) and position. The size is the one the file had when
// it was opened: a file cut short since then reads short, which the archivers report.
struct TDescriptorStream {
    int Descriptor;
    PHYSFS_uint64 Size;
    PHYSFS_uint64 Position = 0;

    static TDescriptorStream& Of(PHYSFS_Io* io) { return *static_cast<TDescriptorStream*>(io->opaque); }

    static PHYSFS_sint64 Read(PHYSFS_Io* io, void* buffer, PHYSFS_uint64 length) {
        TDescriptorStream& s = Of(io);
        PHYSFS_uint64 done = 0;
        while (done < length) {
            const ssize_t got = ::pread(s.Descriptor, static_cast<char*>(buffer) + done,
                                        static_cast<std::size_t>(std::min<PHYSFS_uint64>(length - done, 1u << 30)),
                                        static_cast<off_t>(s.Position + done));
            if (got == 0) break;
            if (got < 0) {
                if (errno == EINTR) continue;
                PHYSFS_setErrorCode(PHYSFS_ERR_IO);
                return -1;
            }
            done += static_cast<PHYSFS_uint64>(got);
        }
        s.Position += done;
        return static_cast<PHYSFS_sint64>(done);
    }
    static PHYSFS_sint64 Write(PHYSFS_Io*, const void*, PHYSFS_uint64) {
        PHYSFS_setErrorCode(PHYSFS_ERR_READ_ONLY);
        return -1;
    }
    static int Seek(PHYSFS_Io* io, PHYSFS_uint64 offset) {
        TDescriptorStream& s = Of(io);
        if (offset > s.Size) {
            PHYSFS_setErrorCode(PHYSFS_ERR_PAST_EOF);
            return 0;
        }
        s.Position = offset;
        return 1;
    }
    static PHYSFS_sint64 Tell(PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(Of(io).Position); }
    static PHYSFS_sint64 Length(PHYSFS_Io* io) { return static_cast<PHYSFS_sint64>(Of(io).Size); }
    static PHYSFS_Io* Duplicate(PHYSFS_Io* io) {
        const int copy = ::fcntl(Of(io).Descriptor, F_DUPFD_CLOEXEC, 0);
        if (copy < 0) {
            PHYSFS_setErrorCode(PHYSFS_ERR_OS_ERROR);
            return nullptr;
        }
        return Make(copy, Of(io).Size);
    }
    static int Flush(PHYSFS_Io*) { return 1; }
    static void Destroy(PHYSFS_Io* io) {
        ::close(Of(io).Descriptor);
        delete &Of(io);
        delete io;
    }

    // A stream that owns Descriptor (closed by Destroy).
    static PHYSFS_Io* Make(int descriptor, PHYSFS_uint64 size) {
        auto* io = new PHYSFS_Io{};
        io->version = 0;
        io->opaque = new TDescriptorStream{descriptor, size};
        io->read = Read;
        io->write = Write;
        io->seek = Seek;
        io->tell = Tell;
        io->length = Length;
        io->duplicate = Duplicate;
        io->flush = Flush;
        io->destroy = Destroy;
        return io;
    }
};

// Why a file that PhysFS would not mount is no archive of ours, from its own bytes: its kind by
// its signature, then whether its directory lies within the file.
std::string DiagnoseUnmountable(int descriptor, std::uint64_t size) {
    const auto readAt = [descriptor](std::uint64_t offset, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        const ssize_t got = ::pread(descriptor, bytes.data(), count, static_cast<off_t>(offset));
        bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        return bytes;
    };
    const std::vector<std::uint8_t> head = readAt(0, 12);
    const auto startsWith = [&](const char* magic) {
        return head.size() >= 4 && std::equal(magic, magic + 4, head.begin());
    };
    if (startsWith("PACK")) {
        if (head.size() < 12) return "cut short";
        const std::uint64_t offset = LoadLE32(head.data() + 4), length = LoadLE32(head.data() + 8);
        if (offset > 0x7FFFFFFF || length > 0x7FFFFFFF || offset + length > size)
            return "directory past the end of the file";
        return "damaged directory";
    }
    // A ZIP archive ends with its end-of-directory record (22 bytes, then a comment of at most
    // 65535 bytes).
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    const std::vector<std::uint8_t> end = readAt(size - tail, static_cast<std::size_t>(tail));
    for (std::size_t i = end.size() >= 22 ? end.size() - 22 + 1 : 0; i-- > 0;) {
        if (end[i] != 'P' || end[i + 1] != 'K' || end[i + 2] != 5 || end[i + 3] != 6) continue;
        const std::uint64_t record = size - tail + i;
        const std::uint64_t length = LoadLE32(&end[i + 12]), offset = LoadLE32(&end[i + 16]);
        if (length != 0xFFFFFFFF && offset != 0xFFFFFFFF && offset + length > record)
            return "directory past the end of the file";
        return "damaged directory";
    }
    if (startsWith("PK\x03\x04")) return "cut short";
    return "not a PAK or ZIP archive";
}

std::atomic<unsigned> MountsMade{0};

// What tells one file from another at a path: a file replaced, rewritten or touched differs.
std::array<std::uint64_t, 5> IdentityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

} // namespace

bool IsArchiveName(const std::string& Name) {
    const std::size_t slash = Name.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? Name : Name.substr(slash + 1);
    if (leaf.size() < 5) return false;
    return EndsWithAsciiText(leaf, ".pak") || EndsWithAsciiText(leaf, ".pk3") ||
           EndsWithAsciiText(leaf, ".zip");
}

TArchive::TArchive(const std::string& Path) {
    StartPhysfs();
    // Non-blocking, so that a FIFO put at the path cannot stall the open; refused below.
    const int descriptor = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) throw EArchive("not a readable file");
    struct stat st;
    if (::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(descriptor);
        throw EArchive("not a regular file");
    }
    const auto size = static_cast<std::uint64_t>(st.st_size);
    Identity = IdentityOf(st);

    // A name and a mount point of this object's own, so that archives mounted side by side (the
    // same file twice included) never meet in PhysFS's search path.
    const unsigned n = ++MountsMade;
    MountPoint = "/archive" + std::to_string(n);
    MountName = MountPoint; // appended piece by piece: GCC 12 at -O3 warns on "#" + a + " " + b
    MountName += ' ';
    MountName += Path;
    PHYSFS_Io* io = TDescriptorStream::Make(descriptor, size);
    if (!PHYSFS_mountIo(io, MountName.c_str(), MountPoint.c_str(), 1)) {
        const std::string why = DiagnoseUnmountable(descriptor, size);
        io->destroy(io); // not taken over by a failed mount
        throw EArchive(why);
    }
    try {
        Index();
    } catch (...) {
        PHYSFS_unmount(MountName.c_str());
        throw;
    }
}

TArchive::~TArchive() {
    PHYSFS_unmount(MountName.c_str());
}

void TArchive::Index() {
    Nodes.push_back({"", true, 0, {}, {}});
    // Folders still to list, by node index (the vector grows, so never by reference).
    std::vector<std::uint32_t> pending = {0};
    std::vector<std::string> names;
    while (!pending.empty()) {
        const std::uint32_t folder = pending.back();
        pending.pop_back();
        const std::string prefix =
            Nodes[folder].Stored.empty() ? std::string() : Nodes[folder].Stored + "/";
        const std::string listed = MountPoint + "/" + Nodes[folder].Stored;
        names.clear();
        const auto collect = [](void* out, const char*, const char* name) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(name);
            return PHYSFS_ENUM_OK;
        };
        if (!PHYSFS_enumerate(listed.c_str(), collect, &names)) throw EArchive(LastPhysfsReason());
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            std::string stored = prefix + name;
            PHYSFS_Stat st;
            if (!PHYSFS_stat((MountPoint + "/" + stored).c_str(), &st)) {
                // A stored name PhysFS will not look up (a ".." component, say) is not there.
                const PHYSFS_ErrorCode code = PHYSFS_getLastErrorCode();
                if (code == PHYSFS_ERR_NOT_FOUND || code == PHYSFS_ERR_BAD_FILENAME) continue;
                throw EArchive(LastPhysfsReason());
            }
            const bool isFolder = st.filetype == PHYSFS_FILETYPE_DIRECTORY;
            if (!isFolder && st.filetype != PHYSFS_FILETYPE_REGULAR) continue;
            if (Nodes.size() >= 0xFFFFFFFFu) throw EArchive("too many entries");
            const auto index = static_cast<std::uint32_t>(Nodes.size());
            Nodes[folder].Children.Add(name, index);
            Nodes[folder].Sorted.push_back(index);
            ByStored.emplace(stored, index);
            Nodes.push_back({std::move(stored), isFolder,
                             st.filesize > 0 ? static_cast<std::uint64_t>(st.filesize) : 0,
                             {},
                             {}});
            if (isFolder) pending.push_back(index);
        }
    }
}

const TArchive::TNode* TArchive::Node(const std::string& Stored) const {
    if (Stored.empty()) return &Nodes[0];
    const auto it = ByStored.find(Stored);
    return it == ByStored.end() ? nullptr : &Nodes[it->second];
}

std::optional<std::string> TArchive::Find(const std::string& Name) const {
    const TNode* node = &Nodes[0];
    std::size_t pos = 0;
    while (pos <= Name.size()) {
        std::size_t slash = Name.find('/', pos);
        if (slash == std::string::npos) slash = Name.size();
        const std::string component = Name.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == ".." || !node->Folder) return std::nullopt;
        const TNameIndex::TMatch match = node->Children.Find(component);
        if (!match) return std::nullopt;
        node = &Nodes[match.Value];
    }
    return node->Stored;
}

bool TArchive::IsFolder(const std::string& Stored) const {
    const TNode* node = Node(Stored);
    return node && node->Folder;
}

std::vector<TFolderEntry> TArchive::List(const std::string& Stored) const {
    std::vector<TFolderEntry> entries;
    const TNode* folder = Node(Stored);
    if (!folder || !folder->Folder) throw EArchive("no folder " + Stored);
    for (const std::uint32_t i : folder->Sorted) {
        const std::string& stored = Nodes[i].Stored;
        entries.push_back({stored.substr(stored.find_last_of('/') + 1), Nodes[i].Folder});
    }
    return entries;
}

std::uint64_t TArchive::FileSize(const std::string& Stored) const {
    const TNode* node = Node(Stored);
    if (!node || node->Folder) throw EArchive("no file " + Stored);
    return node->Size;
}

namespace {
struct TOpenEntry {
    explicit TOpenEntry(const std::string& name) : File(PHYSFS_openRead(name.c_str())) {
        if (!File) throw EArchive(LastPhysfsReason("damaged entry"));
    }
    ~TOpenEntry() { PHYSFS_close(File); }
    TOpenEntry(const TOpenEntry&) = delete;
    TOpenEntry& operator=(const TOpenEntry&) = delete;
    PHYSFS_File* File;
};
} // namespace

std::vector<std::uint8_t> TArchive::Read(const std::string& Stored) const {
    const std::uint64_t length = FileSize(Stored);
    const TOpenEntry entry(MountPoint + "/" + Stored);
    constexpr std::uint64_t Chunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < length) {
        const std::size_t done = bytes.size();
        bytes.resize(done + static_cast<std::size_t>(std::min(Chunk, length - done)));
        const PHYSFS_sint64 got =
            PHYSFS_readBytes(entry.File, bytes.data() + done, bytes.size() - done);
        if (got < 0) throw EArchive(LastPhysfsReason("damaged entry"));
        if (static_cast<std::uint64_t>(got) < bytes.size() - done)
            throw EArchive("entry cut short after " + std::to_string(done + got) + " of " +
                           std::to_string(length) + " bytes");
    }
    return bytes;
}

namespace {

// The archives kept open while sessions live, by path.
struct TSessions {
    std::mutex Lock;
    int Count = 0;
    std::map<std::string, std::shared_ptr<const TArchive>> Open;
};
TSessions& Sessions() {
    static TSessions sessions;
    return sessions;
}

} // namespace

TArchiveSession::TArchiveSession() {
    const std::lock_guard<std::mutex> lock(Sessions().Lock);
    ++Sessions().Count;
}

TArchiveSession::~TArchiveSession() {
    std::map<std::string, std::shared_ptr<const TArchive>> closing; // closed outside the lock
    const std::lock_guard<std::mutex> lock(Sessions().Lock);
    if (--Sessions().Count == 0) closing.swap(Sessions().Open);
}

std::shared_ptr<const TArchive> OpenArchive(const std::string& Path) {
    TSessions& sessions = Sessions();
    {
        const std::lock_guard<std::mutex> lock(sessions.Lock);
        if (sessions.Count == 0) return std::make_shared<const TArchive>(Path);
        const auto it = sessions.Open.find(Path);
        struct stat st;
        if (it != sessions.Open.end() && ::stat(Path.c_str(), &st) == 0 &&
            it->second->Identity == IdentityOf(st))
            return it->second;
    }
    // Opened outside the lock: another thread's reads need not wait for this directory.
    auto archive = std::make_shared<const TArchive>(Path);
    const std::lock_guard<std::mutex> lock(sessions.Lock);
    if (sessions.Count > 0) sessions.Open[Path] = archive;
    return archive;
}

} // namespace platform
