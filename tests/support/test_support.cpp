/*
 * Locates the test data and sets up what a test borrows: scratch folders, environment variables,
 * the current folder, a GL context, a FIFO. The guard objects make their change in the constructor
 * and undo it in the destructor, so nested ones unwind in reverse order. Environment and current
 * folder belong to the whole process, so other threads see those changes too.
 */
#include "test_support.h"

#include "gl/gl_binding.h"
#include "platform/bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <future>
#include <random>
#include <sstream>

namespace testing_support {

bool SharedDataHidden() {
    const char* v = std::getenv("VELKOR_NO_SHARED_DATA");
    return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
}

std::filesystem::path SharedDataDir() {
    if (SharedDataHidden()) return {};
    const std::filesystem::path dir =
        std::filesystem::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data";
    // With an error code, a folder that cannot be examined counts as absent instead of throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::filesystem::weakly_canonical(dir, ec);
    return {};
}

std::filesystem::path SamplePlayersDir() {
    const std::filesystem::path dir = std::filesystem::path(VELKOR_BINARY_DIR) / "players";
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::filesystem::weakly_canonical(dir, ec);
    return {};
}

std::string TPlayersToDraw::Entry(std::size_t I) const {
    // With the five sample players, I = 7 picks index 2, "nomad/nomad".
    const PlayerEntry& p = begin()[I % size()];
    return std::string(p.Folder) + "/" + p.Skin;
}

TPlayersToDraw PlayersToDraw() {
    TPlayersToDraw players;
    std::error_code ec;
    // A shared data folder without a players folder in it also falls back to the samples.
    if (const std::filesystem::path shared = SharedDataDir();
        !shared.empty() && std::filesystem::is_directory(shared / "players", ec)) {
        players.Dir = shared / "players";
        players.Real = true;
    } else {
        players.Dir = SamplePlayersDir();
    }
    return players;
}

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        Dir = std::filesystem::temp_directory_path() / ("velkor-test-" + std::to_string(rd()));
        // False means the name is already taken, so another number is drawn; other errors throw
        // and end the loop.
        if (std::filesystem::create_directory(Dir)) break;
    }
}

TempDir::~TempDir() {
    // The error code keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = Dir / name;
    // The name may contain subfolders, which are made here.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Lines(const std::string& Text) {
    std::vector<std::string> lines;
    std::istringstream in(Text);
    // A final '\n' adds no empty line, but empty lines between others are kept: "a\n\nb\n" gives
    // "a", "", "b".
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

void GLTest::SetUp() {
    Context = std::make_unique<platform::TOffscreenGL>(W, H);
}
void GLTest::TearDown() {
    // Whatever holds GL objects must be released before this, while the context still exists.
    Context.reset();
}

std::uint32_t GLTest::ReadPixel(int x, int y) const {
    std::uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    // Bytes 10 20 30 FF become 0x102030FF.
    return platform::LoadBE32(p); // 0xRRGGBBAA
}

std::vector<std::uint8_t> GLTest::ReadPixels() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(W) * H * 4);
    // Leaves no padding between rows, so the buffer of W x H x 4 bytes fits exactly.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

void MakeFifo(const std::filesystem::path& Path) {
    // ASSERT_EQ returns from this function only; the calling test goes on after a failure.
    ASSERT_EQ(::mkfifo(Path.c_str(), 0600), 0) << Path << ": " << std::strerror(errno);
}

bool ReturnsWithoutAWriter(const std::filesystem::path& Fifo, const std::function<void()>& Call,
                           std::chrono::milliseconds Limit) {
    // Runs on its own thread, whose future would block on destruction, so the call must be brought
    // to an end before returning.
    std::future<void> done = std::async(std::launch::async, Call);
    if (done.wait_for(Limit) == std::future_status::ready) {
        // Rethrows in the test whatever Call threw.
        done.get();
        return true;
    }
    // A reader waiting in open() lets a non-blocking writer in; closing it gives the reader EOF.
    // Tried again until the call is back, in case it had not reached its open() yet.
    do {
        // Without a reader the non-blocking open fails at once instead of hanging, and the loop
        // tries again after 100 ms. Call must return once it meets the end of the file, or this
        // loop does not end.
        const int writer = ::open(Fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (writer >= 0) ::close(writer);
    } while (done.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
    done.get();
    return false;
}

THome::THome(const std::string& Home) {
    // Copied into strings first, since setenv and unsetenv may invalidate the pointers getenv
    // gave.
    if (const char* h = std::getenv("HOME")) Old = h;
    if (const char* c = std::getenv("XDG_CONFIG_HOME")) OldConfig = c;
    ::setenv("HOME", Home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
}

THome::~THome() {
    ::setenv("HOME", Old.c_str(), 1);
    // Empty when the variable was not set, and then it stays unset.
    if (!OldConfig.empty()) ::setenv("XDG_CONFIG_HOME", OldConfig.c_str(), 1);
}

TCurrentFolder::TCurrentFolder(const std::filesystem::path& Folder)
    : Previous(std::filesystem::current_path()) {
    std::filesystem::create_directories(Folder);
    // Previous was recorded in the initialiser, before this change. A relative Folder is resolved
    // against the old current folder.
    std::filesystem::current_path(Folder);
}

TCurrentFolder::~TCurrentFolder() {
    std::filesystem::current_path(Previous);
}

} // namespace testing_support
