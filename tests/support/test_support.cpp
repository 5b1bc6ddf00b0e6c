#include "test_support.h"

#include "gl/gl_binding.h"

#include <fstream>
#include <random>

namespace testing_support {

std::filesystem::path SharedDataDir() {
    const std::filesystem::path dir = std::filesystem::path(VELKOR_SOURCE_DIR) / ".." / "shared" / "data";
    std::error_code ec;
    if (std::filesystem::is_directory(dir, ec)) return std::filesystem::weakly_canonical(dir, ec);
    return {};
}

TempDir::TempDir() {
    std::random_device rd;
    for (;;) {
        Dir = std::filesystem::temp_directory_path() / ("velkor-test-" + std::to_string(rd()));
        if (std::filesystem::create_directory(Dir)) break;
    }
}

TempDir::~TempDir() {
    std::error_code ec;
    std::filesystem::remove_all(Dir, ec);
}

std::string TempDir::Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
    const std::filesystem::path path = Dir / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

std::string TempDir::Write(const std::string& name, const std::string& text) const {
    return Write(name, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void GLTest::SetUp() { Context = std::make_unique<platform::TOffscreenGL>(W, H); }
void GLTest::TearDown() { Context.reset(); }

std::uint32_t GLTest::ReadPixel(int x, int y) const {
    std::uint8_t p[4] = {};
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

std::vector<std::uint8_t> GLTest::ReadPixels() const {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(W) * H * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, W, H, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

} // namespace testing_support
