#include "platform/archive.h"

#include "platform/ascii.h"
#include "platform/bytes.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>

namespace platform {

namespace {

// Count bytes at Offset of the open file, fewer where the file ends; raises EArchive on a read
// error.
std::vector<std::uint8_t> ReadAt(int descriptor, std::uint64_t offset, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(descriptor, bytes.data() + done, count - done,
                                    static_cast<off_t>(offset + done));
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            throw EArchive("read error");
        }
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

// Why a file that libzip would not open is no ZIP archive of ours, from its own bytes: its
// signature, then whether its directory lies within the file.
std::string DiagnoseUnmountable(int descriptor, std::uint64_t size) {
    const std::vector<std::uint8_t> head = ReadAt(descriptor, 0, 4);
    // A ZIP archive ends with its end-of-directory record (22 bytes, then a comment of at most
    // 65535 bytes).
    const std::uint64_t tail = std::min<std::uint64_t>(size, 22 + 65535);
    const std::vector<std::uint8_t> end =
        ReadAt(descriptor, size - tail, static_cast<std::size_t>(tail));
    for (std::size_t i = end.size() >= 22 ? end.size() - 22 + 1 : 0; i-- > 0;) {
        if (end[i] != 'P' || end[i + 1] != 'K' || end[i + 2] != 5 || end[i + 3] != 6) continue;
        const std::uint64_t record = size - tail + i;
        const std::uint64_t length = LoadLE32(&end[i + 12]), offset = LoadLE32(&end[i + 16]);
        if (length != 0xFFFFFFFF && offset != 0xFFFFFFFF && offset + length > record)
            return "directory past the end of the file";
        return "damaged directory";
    }
    if (head.size() == 4 && std::equal(head.begin(), head.end(), "PK\x03\x04")) return "cut short";
    return "not a PAK or ZIP archive";
}

// libzip's reason for a failure, in words a person can act on.
std::string ZipReason(int code) {
    struct TReason {
        int Code;
        const char* Words;
    };
    static constexpr TReason Reasons[] = {
        {ZIP_ER_CRC, "damaged data"},
        {ZIP_ER_ZLIB, "damaged data"},
        {ZIP_ER_INCONS, "damaged directory"},
        {ZIP_ER_EOF, "cut short"},
        {ZIP_ER_READ, "read error"},
        {ZIP_ER_SEEK, "cut short"},
        {ZIP_ER_MEMORY, "out of memory"},
        {ZIP_ER_COMPNOTSUPP, "stored in a way this program cannot read"},
        {ZIP_ER_ENCRNOTSUPP, "encrypted"},
        {ZIP_ER_NOPASSWD, "encrypted"},
        {ZIP_ER_WRONGPASSWD, "encrypted"},
    };
    for (const TReason& r : Reasons)
        if (r.Code == code) return r.Words;
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return text;
}

// What tells one file from another at a path: a file replaced, rewritten or touched differs.
std::array<std::uint64_t, 5> IdentityOf(const struct stat& st) {
    return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
            static_cast<std::uint64_t>(st.st_size), static_cast<std::uint64_t>(st.st_mtim.tv_sec),
            static_cast<std::uint64_t>(st.st_mtim.tv_nsec)};
}

} // namespace

std::string CompressionMethodName(std::uint16_t Method) {
    struct TName {
        std::uint16_t Method;
        const char* Name;
    };
    static constexpr TName Names[] = {
        {CompressionStored, "stored"},
        {CompressionDeflated, "deflated"},
        {9, "deflate64"},
        {12, "bzip2"},
        {14, "LZMA"},
        {93, "Zstandard"},
        {95, "xz"},
        {98, "PPMd"},
    };
    for (const TName& n : Names)
        if (n.Method == Method) return n.Name;
    return "method " + std::to_string(Method);
}

bool IsArchiveName(const std::string& Name) {
    const std::size_t slash = Name.find_last_of('/');
    const std::string leaf = slash == std::string::npos ? Name : Name.substr(slash + 1);
    if (leaf.size() < 5) return false;
    return EndsWithAsciiText(leaf, ".pak") || EndsWithAsciiText(leaf, ".pk3") ||
           EndsWithAsciiText(leaf, ".zip");
}

// Builds an archive's index from its stored names, in any order: the folders they imply are
// made on the way (a map of the folders' full names, needed only while building), a name stored
// twice keeps its first entry, and each folder's index is sealed at the end.
struct TArchiveIndexer {
    TArchive& A;
    std::unordered_map<std::string, std::uint32_t> FolderNodes{{"", 0}};

    void Add(const std::string& name, bool folder, std::uint64_t size, std::uint64_t where) {
        std::uint32_t parent = 0;
        std::string stored;
        std::size_t pos = 0;
        while (pos < name.size()) {
            std::size_t slash = name.find('/', pos);
            if (slash == std::string::npos) slash = name.size();
            const std::string component = name.substr(pos, slash - pos);
            pos = slash + 1;
            if (component.empty() || component == ".") continue;
            if (component == "..") return; // no name can reach it
            if (!stored.empty()) stored += '/';
            stored += component;
            const bool last = name.find_first_not_of("/", pos) == std::string::npos;
            if (last && !folder) {
                A.Folders[A.Nodes[parent].Folder].Add(component, NewNode(size, where));
                return;
            }
            const auto [it, made] = FolderNodes.emplace(stored, 0);
            if (made) {
                it->second = NewNode(0, 0);
                A.Nodes[it->second].Folder = static_cast<std::uint32_t>(A.Folders.size());
                A.Folders.emplace_back();
                A.Folders[A.Nodes[parent].Folder].Add(component, it->second);
            }
            parent = it->second;
        }
    }

    void Finish() {
        for (TNameIndex& folder : A.Folders)
            folder.Seal();
    }

private:
    std::uint32_t NewNode(std::uint64_t size, std::uint64_t where) {
        if (A.Nodes.size() >= 0xFFFFFFF0u) throw EArchive("too many entries");
        A.Nodes.push_back({size, where, TArchive::NoFolder});
        return static_cast<std::uint32_t>(A.Nodes.size() - 1);
    }
};

namespace {

// A PAK file: "PACK", the directory's offset and length (little-endian int32), and the
// directory: one 64-byte record per file, its name in 56 bytes (up to the first NUL), its
// offset and its length. Every record is checked to lie within the file before it is used.
void IndexPak(TArchiveIndexer& index, int descriptor, std::uint64_t size) {
    const std::vector<std::uint8_t> head = ReadAt(descriptor, 0, 12);
    if (head.size() < 12) throw EArchive("cut short");
    const std::uint64_t offset = LoadLE32(head.data() + 4), length = LoadLE32(head.data() + 8);
    if (offset > 0x7FFFFFFF || length > 0x7FFFFFFF || offset + length > size)
        throw EArchive("directory past the end of the file");
    if (length % 64 != 0) throw EArchive("damaged directory");
    const std::vector<std::uint8_t> directory =
        ReadAt(descriptor, offset, static_cast<std::size_t>(length));
    if (directory.size() < length) throw EArchive("cut short");
    TByteReader records(directory.data(), directory.size());
    while (records.Remaining() > 0) {
        const std::uint8_t* field = records.Take(56);
        const std::string name(reinterpret_cast<const char*>(field),
                               std::find(field, field + 56, 0) - field);
        const std::uint64_t at = records.ReadLE32(), bytes = records.ReadLE32();
        index.Add(name, false, bytes, at);
    }
}

void IndexZip(TArchiveIndexer& index, ::zip* archive) {
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name)
            continue;
        const std::string name = st.name;
        const bool folder = !name.empty() && name.back() == '/';
        index.Add(name, folder, (st.valid & ZIP_STAT_SIZE) ? st.size : 0,
                  static_cast<std::uint64_t>(i));
    }
}

} // namespace

TArchive::TArchive(const std::string& FilePath) : Path(FilePath) {
    // Non-blocking, so that a FIFO put at the path cannot stall the open; refused below.
    Descriptor = ::open(Path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (Descriptor < 0) throw EArchive("not a readable file");
    try {
        struct stat st;
        if (::fstat(Descriptor, &st) != 0 || !S_ISREG(st.st_mode))
            throw EArchive("not a regular file");
        FileBytes = static_cast<std::uint64_t>(st.st_size);
        Identity = IdentityOf(st);
        Nodes.push_back({0, 0, 0});
        Folders.emplace_back();
        TArchiveIndexer index{*this};
        const std::vector<std::uint8_t> magic = ReadAt(Descriptor, 0, 4);
        if (magic.size() == 4 && std::equal(magic.begin(), magic.end(), "PACK")) {
            IndexPak(index, Descriptor, FileBytes);
        } else {
            const int copy = ::fcntl(Descriptor, F_DUPFD_CLOEXEC, 0);
            if (copy < 0) throw EArchive("not a readable file");
            int error = 0;
            // Owns copy once it succeeds; a failing call leaves it to us (libzip works on a
            // duplicate of its own until the archive is open).
            Zip = zip_fdopen(copy, ZIP_RDONLY, &error);
            if (!Zip) {
                ::close(copy);
                throw EArchive(DiagnoseUnmountable(Descriptor, FileBytes));
            }
            IndexZip(index, Zip);
        }
        index.Finish();
    } catch (...) {
        if (Zip) zip_discard(Zip);
        ::close(Descriptor);
        throw;
    }
}

TArchive::~TArchive() {
    if (Zip) zip_discard(Zip);
    ::close(Descriptor);
}

template <class TMatcher>
const TArchive::TNode* TArchive::Walk(const std::string& name, TMatcher findIn,
                                      std::string* stored) const {
    const TNode* node = &Nodes[0];
    std::size_t pos = 0;
    while (pos <= name.size()) {
        std::size_t slash = name.find('/', pos);
        if (slash == std::string::npos) slash = name.size();
        const std::string component = name.substr(pos, slash - pos);
        pos = slash + 1;
        if (component.empty() || component == ".") continue;
        if (component == ".." || node->Folder == NoFolder) return nullptr;
        const TNameIndex::TMatch match = findIn(Folders[node->Folder], component);
        if (!match) return nullptr;
        if (stored) {
            if (!stored->empty()) *stored += '/';
            *stored += match.Entry->Name;
        }
        node = &Nodes[match.Entry->Value];
    }
    return node;
}

const TArchive::TNode* TArchive::Node(const std::string& Stored) const {
    return Walk(
        Stored, [](const TNameIndex& f, const std::string& c) { return f.FindExact(c); }, nullptr);
}

std::optional<std::string> TArchive::Find(const std::string& Name) const {
    std::string stored;
    if (!Walk(
            Name, [](const TNameIndex& f, const std::string& c) { return f.Find(c); }, &stored))
        return std::nullopt;
    return stored;
}

bool TArchive::IsFolder(const std::string& Stored) const {
    const TNode* node = Node(Stored);
    return node && node->Folder != NoFolder;
}

std::vector<TFolderEntry> TArchive::List(const std::string& Stored) const {
    const TNode* folder = Node(Stored);
    if (!folder || folder->Folder == NoFolder) throw EArchive("no folder " + Stored);
    std::vector<TFolderEntry> entries;
    for (const TNameIndex::TEntry& e : Folders[folder->Folder].Entries())
        entries.push_back({e.Name, Nodes[e.Value].Folder != NoFolder});
    return entries;
}

std::uint64_t TArchive::FileSize(const std::string& Stored) const {
    const TNode* node = Node(Stored);
    if (!node || node->Folder != NoFolder) throw EArchive("no file " + Stored);
    return node->Size;
}

std::uint16_t TArchive::CompressionMethod(const std::string& Stored) const {
    const TNode* node = Node(Stored);
    if (!node || node->Folder != NoFolder) throw EArchive("no file " + Stored);
    if (!Zip) return CompressionStored;
    const std::lock_guard<std::mutex> turn(ZipTurn);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(Zip, node->Where, 0, &st) != 0 || !(st.valid & ZIP_STAT_COMP_METHOD))
        throw EArchive(ZipReason(zip_error_code_zip(zip_get_error(Zip))));
    return st.comp_method;
}

std::vector<std::uint8_t> TArchive::Read(const std::string& Stored) const {
    const std::uint64_t length = FileSize(Stored); // raises for a name that is no stored file
    const TNode& node = *Node(Stored);
    const auto cutShort = [length](std::uint64_t done) {
        return EArchive("entry cut short after " + std::to_string(done) + " of " +
                        std::to_string(length) + " bytes");
    };
    if (!Zip) {
        if (node.Where > FileBytes || length > FileBytes - node.Where)
            throw EArchive("entry past the end of the file");
        std::vector<std::uint8_t> bytes =
            ReadAt(Descriptor, node.Where, static_cast<std::size_t>(length));
        if (bytes.size() < length) throw cutShort(bytes.size());
        return bytes;
    }
    const std::lock_guard<std::mutex> turn(ZipTurn);
    zip_file_t* file = zip_fopen_index(Zip, node.Where, 0);
    if (!file) throw EArchive(ZipReason(zip_error_code_zip(zip_get_error(Zip))));
    struct TClose {
        zip_file_t* File;
        ~TClose() { zip_fclose(File); }
    } closing{file};
    // Grown a chunk at a time, never past the declared size: a size field that lies costs only
    // what is really there.
    constexpr std::uint64_t Chunk = 1 << 20;
    std::vector<std::uint8_t> bytes;
    const auto fail = [file] {
        return EArchive(ZipReason(zip_error_code_zip(zip_file_get_error(file))));
    };
    while (bytes.size() < length) {
        const std::size_t done = bytes.size();
        bytes.resize(done + static_cast<std::size_t>(std::min(Chunk, length - done)));
        const zip_int64_t got = zip_fread(file, bytes.data() + done, bytes.size() - done);
        if (got < 0) throw fail();
        if (static_cast<std::uint64_t>(got) < bytes.size() - done) throw cutShort(done + got);
    }
    // One more read reaches the entry's end, where libzip checks its CRC.
    std::uint8_t extra;
    const zip_int64_t more = zip_fread(file, &extra, 1);
    if (more < 0) throw fail();
    if (more > 0) throw EArchive("damaged data");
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
