#include "app/screenshot.h"

#include "gl/gl_binding.h"
#include "platform/exceptions.h"
#include "platform/png_writer.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

namespace {
bool Pending = false;
} // namespace

void RequestScreenshot() {
    Pending = true;
}
bool ScreenshotRequested() {
    return Pending;
}

std::string ReserveScreenshotName(const std::string& Directory) {
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "velkor-%04d.png", n);
        const std::string path = (std::filesystem::path(Directory) / name).string();
        // "x": fails when the file exists, so two savers never share a name.
        if (std::FILE* f = std::fopen(path.c_str(), "wbx")) {
            std::fclose(f);
            return path;
        }
        if (errno != EEXIST)
            throw platform::Exception("Can't create a screenshot in " + Directory + ": " +
                                      std::strerror(errno));
    }
    throw platform::Exception("Can't create a screenshot in " + Directory +
                              ": every name up to velkor-9999.png is taken");
}

std::string SaveRequestedScreenshot(int Width, int Height, const std::string& Directory,
                                    const std::string& Fallback) {
    if (!Pending) return {};
    Pending = false;
    if (Width <= 0 || Height <= 0) return {};

    const std::size_t stride = static_cast<std::size_t>(Width) * 3;
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(Height));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // The rows came back bottom row first: the top row is the last one in memory.
    const std::uint8_t* top = pixels.data() + stride * static_cast<std::size_t>(Height - 1);

    std::string path;
    try {
        try {
            path = ReserveScreenshotName(Directory);
        } catch (const platform::Exception&) {
            if (Fallback.empty()) throw;
            std::error_code ec;
            std::filesystem::create_directories(Fallback, ec);
            path = ReserveScreenshotName(Fallback);
        }
        // Overwrite: the file is the empty one reserved just now.
        platform::SavePNG(path, Width, Height, top, -static_cast<std::ptrdiff_t>(stride), 3, true);
        std::cout << path << std::endl;
        return path;
    } catch (const std::exception& e) {
        std::cerr << e.what() << '\n';
        if (!path.empty()) {
            std::error_code ec;
            std::filesystem::remove(path, ec); // the empty name we reserved
        }
        return {};
    }
}
