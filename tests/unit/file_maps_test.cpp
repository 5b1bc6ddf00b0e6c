// Files read whole: the load-failure messages, the size limit, a file cut short under its
// reader, the bounds rule, the lock held while the bytes are held, and names resolved without
// regard to letter case.
#include "resources/file_maps.h"

#include "platform/exceptions.h"
#include "platform/files.h"
#include "tests/support/test_support.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {

using testing_support::TempDir;

// Real files in temporary folders are mapped through TFileMapping, and the tests check bounds,
// error texts, locks and name look-up. MessageOf turns a failed mapping into its message, or into
// a fixed text if none is raised, so that failures compare as plain strings. WriterCanLock and
// OpenDescriptorCount look from outside at what a mapping holds or leaves behind. The two death
// tests use child processes, since one lowers a process-wide limit and the other is meant to
// crash. The ResolveFileName tests cover the look-up by itself, and the last test covers it
// through a mapping.
std::string MessageOf(const std::string& name) {
    try {
        TFileMapping mapping(name);
    } catch (const platform::Exception& e) {
        return e.what();
    }
    return "(no exception)";
}

// Listing the folder holds a descriptor of its own, which is counted too. That adds the same
// amount to each call, so only the difference between two calls has a meaning.
int OpenDescriptorCount() {
    int n = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

// Tries to take an exclusive lock the way a cooperating writer would.
bool WriterCanLock(const std::string& path) {
    // flock locks belong to an open file and not to the process, so this separate open conflicts
    // with a mapping held by the same test process.
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    // LOCK_NB makes a conflict return at once instead of waiting. A lock that was obtained is
    // dropped again when the descriptor is closed.
    const bool ok = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    ::close(fd);
    return ok;
}

TEST(FileMapping, GetPointerAcceptsOffsetsUpToAndIncludingSize) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(100);
    // The cast keeps the low byte: index 99 gives 693, which is stored as 181. Neighbouring bytes
    // differ, so a shifted view would show.
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 7);
    const std::string name = dir.Write("hundred.bin", bytes);
    TFileMapping m(name);
    ASSERT_EQ(m.Size, 100u);
    EXPECT_EQ(std::memcmp(m.Memory, bytes.data(), 100), 0);

    struct Case {
        std::uint32_t offset;
        bool accepted;
    };
    // Offset 100 is one past the last byte and is accepted as an end pointer; 101 is the first
    // refused. The two large values would pass a check that took offsets as signed numbers, where
    // they are negative.
    for (const Case& c : {Case{0, true}, Case{99, true}, Case{100, true}, Case{101, false},
                          Case{0x80000000u, false}, Case{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(c.offset);
        if (c.accepted) {
            EXPECT_EQ(m.GetPointer(c.offset), m.Memory + c.offset);
        } else {
            try {
                m.GetPointer(c.offset);
                ADD_FAILURE() << "accepted";
            } catch (const platform::Exception& e) {
                // Only the start of the message is compared, so text may follow the file name.
                EXPECT_EQ(std::string(e.what()).rfind("Out of bounds pointer ! " + name, 0), 0u)
                    << e.what();
            }
        }
    }
    EXPECT_EQ(m.GetPointer(99)[0], bytes[99]); // a failed call left the mapping usable
}

TEST(FileMapping, FailuresNameTheFileAsPassedAndLeaveNothingOpen) {
    TempDir dir;
    const std::string empty = dir.Write("empty.md2", std::vector<std::uint8_t>{});
    const std::string missing = (dir.Path() / "no such.md2").string();
    const std::string folder = (dir.Path() / "folder").string();
    std::filesystem::create_directory(folder);
    const std::string fifo = (dir.Path() / "pipe.md2").string();
    // Opening a FIFO for reading normally waits until a writer appears, so a mapping that did so
    // would hang this test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    // Counted after the files are made and before the first failure, so a descriptor left open by
    // one of the four attempts would show in the second count.
    const int before = OpenDescriptorCount();
    EXPECT_EQ(MessageOf(missing), "Unable to open " + missing);
    EXPECT_EQ(MessageOf(empty), "Empty file " + empty);
    EXPECT_EQ(MessageOf(folder), "Unable to open " + folder);
    EXPECT_EQ(MessageOf(fifo), "Unable to open " + fifo) << "a FIFO is refused, not waited on";
    EXPECT_EQ(OpenDescriptorCount(), before);
    EXPECT_TRUE(WriterCanLock(empty)); // no lock left behind either
}

// A file is read whole, so its size is the most memory it may cost: a sparse file (no disk
// space, holes read as zeros) larger than any model or picture is refused before it is read.
TEST(FileMapping, FilesOfMoreThan256MiBAreRefusedUnread) {
    TempDir dir;
    for (const long long size : {(256LL << 20) + 1, 0x100000000LL}) {
        SCOPED_TRACE(size);
        const std::string big = dir.Write("big.md2", std::vector<std::uint8_t>{1});
        ASSERT_EQ(::truncate(big.c_str(), size), 0);
        EXPECT_EQ(MessageOf(big), "File too large " + big + ": " + std::to_string(size) +
                                      " bytes, more than the 268435456 a file read into memory "
                                      "may have");
    }
}

// The bytes are the file's as read: a file cut short later changes nothing of them (a mapping
// of the file would fault there), and one cut short between taking its size and reading it is
// refused with a message.
TEST(FileMapping, AFileCutShortUnderItsReaderGivesAMessageNeverAFault) {
    TempDir dir;
    std::vector<std::uint8_t> bytes(1 << 20);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t>(i * 13 + 1);
    const std::string path = dir.Write("tris.md2", bytes);
    {
        const TFileMapping m(path);
        ASSERT_EQ(::truncate(path.c_str(), 100), 0);
        EXPECT_EQ(std::memcmp(m.Memory, bytes.data(), bytes.size()), 0);
    }
    dir.Write("tris.md2", bytes);
    platform::TMappedFile file = platform::TMappedFile::Open(path);
    ASSERT_EQ(file.Size(), bytes.size());
    ASSERT_EQ(::truncate(path.c_str(), 100), 0);
    try {
        file.Load();
        ADD_FAILURE() << "read";
    } catch (const platform::Exception& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Unable to read " + path + ": the file is shorter than it was");
    }
    EXPECT_EQ(file.Data(), nullptr);
}

TEST(FileMapping, ReadersShareTheFileWritersAreLockedOutUntilDestruction) {
    TempDir dir;
    const std::string path = dir.Write("model.md2", std::string("abc"));
    {
        TFileMapping m(path);
        // Two mappings of one file at the same time must both succeed, so the lock a reader takes
        // is a shared one. Both end with the block, and only then can the writer lock.
        TFileMapping second(path); // another reader
        EXPECT_EQ(second.Memory[2], 'c');
        EXPECT_FALSE(WriterCanLock(path));
    }
    EXPECT_TRUE(WriterCanLock(path));

    // A writer that holds the file exclusively keeps it from being opened.
    const int fd = ::open(path.c_str(), O_RDWR);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    EXPECT_EQ(MessageOf(path), "Unable to open " + path);
    ::close(fd);
}

// AddressSanitizer reserves terabytes of address space, so a limit on it cannot be tested; its
// runtime may be linked in without this file being instrumented, hence the look-up.
bool AddressSanitizerLinked() {
    // Looks through the symbols loaded in the running process, and a null result means the runtime
    // is not there.
    return ::dlsym(RTLD_DEFAULT, "__asan_init") != nullptr;
}

TEST(FileMappingDeathTest, AMappingTheSystemRefusesRaisesCantView) {
    if (AddressSanitizerLinked())
        GTEST_SKIP() << "address-space limits cannot be set under AddressSanitizer";
    TempDir dir;
    const std::string big = dir.Write("big.bin", std::vector<std::uint8_t>{1});
    ASSERT_EQ(::truncate(big.c_str(), 200LL << 20), 0); // 200 MiB, sparse
    // In a child process: with the address space capped at 64 MiB more than it uses, the memory
    // for the file's bytes cannot be had.
    const auto mapUnderLimit = [&big] {
        unsigned long pages = 0;
        std::FILE* statm = std::fopen("/proc/self/statm", "r");
        if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(2);
        std::fclose(statm);
        rlimit limit{};
        limit.rlim_cur = limit.rlim_max =
            pages * static_cast<unsigned long>(::sysconf(_SC_PAGESIZE)) + (64ul << 20);
        ::setrlimit(RLIMIT_AS, &limit);
        std::_Exit(MessageOf(big) == "Can't view file " + big ? 0 : 1);
    };
    EXPECT_EXIT(mapUnderLimit(), ::testing::ExitedWithCode(0), "");
}

TEST(FileMappingDeathTest, TheViewIsReadOnly) {
    TempDir dir;
    TFileMapping m(dir.Write("ro.bin", std::string("xyz")));
    // The cast only gets the write past the compiler; the memory page itself refuses it and the
    // process is killed.
    EXPECT_DEATH(const_cast<std::uint8_t*>(m.Memory)[0] = 'q', "");
}

TEST(ResolveFileName, MatchesEachComponentWithoutRegardToCaseExactFirst) {
    TempDir dir;
    const std::string root = dir.Path().string() + "/";
    dir.Write("Fulimo/tris.MD2", std::string("body"));
    dir.Write("Fulimo/weapon.PCX", std::string("skin"));
    dir.Write("both/a.txt", std::string("lower"));
    dir.Write("both/A.txt", std::string("upper"));

    struct Case {
        std::string asked, expected;
    };
    // A name that cannot be matched to the end comes back wholly as asked: fulimo/missing.md2
    // keeps its small f although the folder Fulimo exists. The folder both holds two spellings of
    // one name, which shows that the exact one is preferred.
    const Case cases[] = {
        {"Fulimo/tris.MD2", "Fulimo/tris.MD2"}, // exists as spelled
        {"fulimo/tris.md2", "Fulimo/tris.MD2"}, // every component folded
        {"FULIMO/WEAPON.pcx", "Fulimo/weapon.PCX"},
        {"both/a.txt", "both/a.txt"}, // exact match wins over other spellings
        {"both/A.txt", "both/A.txt"},
        {"fulimo//tris.md2", "Fulimo//tris.MD2"},     // doubled slash kept
        {"fulimo/missing.md2", "fulimo/missing.md2"}, // nothing matches: unchanged
        {"nowhere/tris.md2", "nowhere/tris.md2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.asked);
        EXPECT_EQ(platform::ResolveFileName(root + c.asked), root + c.expected);
    }
    EXPECT_EQ(platform::ResolveFileName(""), "");
}

TEST(ResolveFileName, RelativeNamesResolveAgainstTheCurrentDirectory) {
    TempDir dir;
    dir.Write("Zarlag/WEAPON.PCX", std::string("w"));
    // The current directory belongs to the whole process. It is put back before the check, and so
    // before the temporary folder is removed.
    const auto saved = std::filesystem::current_path();
    std::filesystem::current_path(dir.Path());
    const std::string resolved = platform::ResolveFileName("zarlag/weapon.pcx");
    std::filesystem::current_path(saved);
    EXPECT_EQ(resolved, "Zarlag/WEAPON.PCX");
}

TEST(FileMapping, MapsAFileAskedForInOtherCaseAndKeepsTheNameInMessages) {
    TempDir dir;
    dir.Write("Model/TRIS.MD2", std::string("12345"));
    TFileMapping m((dir.Path() / "model/tris.md2").string());
    EXPECT_EQ(m.Size, 5u);
    // The folder exists as Model, but the message must repeat the spelling that was asked for.
    const std::string asked = (dir.Path() / "model/skin.pcx").string();
    EXPECT_EQ(MessageOf(asked), "Unable to open " + asked);
}

} // namespace
