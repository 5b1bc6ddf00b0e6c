/*
 * Turns what the window shows, or a finished recording, into the next numbered file of a folder. A
 * request only raises a flag; SaveRequestedScreenshot, called once the frame is drawn, takes the
 * flag down, reads the pixels and passes them through SaveScreenshot to SaveNumberedFile, where
 * PNG and WebP files alike get their names. SaveRecording uses neither the flag nor OpenGL, so it
 * does not depend on the thread that draws.
 */
#include "app/screenshot.h"

#include "gl/gl_binding.h"
#include "platform/exceptions.h"
#include "platform/messages.h"
#include "platform/png_writer.h"
#include "platform/staged_file.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <vector>

namespace {
// Not synchronised, so request and save belong on one thread. Several requests before a frame give
// one picture.
bool Pending = false;
} // namespace

void RequestScreenshot() {
    Pending = true;
}
bool ScreenshotRequested() {
    return Pending;
}

// The bytes are written once, and only the name is retried. Counting starts at 1 on each call, so
// gaps are filled: with 0001 and 0003 taken, the file becomes 0002.
std::string SaveNumberedFile(const std::string& Directory, const std::string& What,
                             const std::string& Extension, const std::vector<std::uint8_t>& Bytes) {
    platform::TStagedFile file(Directory, What, platform::TDurability::Durable);
    file.Write(Bytes.data(), Bytes.size());
    for (int n = 1; n <= 9999; ++n) {
        char name[32];
        // The name ends in its dot because Extension comes without one: 7 and "png" give
        // velkor-0007.png.
        std::snprintf(name, sizeof name, "velkor-%04d.", n);
        const std::string path = (std::filesystem::path(Directory) / (name + Extension)).string();
        if (file.Link(path)) return path; // else taken: two savers never share a name
    }
    throw platform::Exception("Can't create " + What + ": every name up to velkor-9999." +
                              Extension + " is taken");
}

std::string SaveScreenshot(const std::string& Directory, int Width, int Height,
                           const std::uint8_t* Rows, std::ptrdiff_t Stride) {
    const std::string what = "a screenshot in " + Directory; // names it in messages
    const std::vector<std::uint8_t> png = platform::EncodePNG(what, Width, Height, Rows, Stride);
    return SaveNumberedFile(Directory, what, "png", png);
}

std::string SaveRecording(const std::string& Directory, const std::string& Fallback,
                          const std::vector<std::uint8_t>& WebP) {
    try {
        return SaveNumberedFile(Directory, "a recording in " + Directory, "webp", WebP);
    } catch (const platform::Exception&) {
        if (Fallback.empty()) throw;
        // The error is dropped on purpose: a folder that could not be made shows up as the failure
        // of the save below.
        std::error_code ec;
        std::filesystem::create_directories(Fallback, ec);
        return SaveNumberedFile(Fallback, "a recording in " + Fallback, "webp", WebP);
    }
}

std::string SaveRequestedScreenshot(int Width, int Height, const std::string& Directory,
                                    const std::string& Fallback) {
    if (!Pending) return {};
    // Lowered before anything can fail, so that a failing save is not tried again on each later
    // frame.
    Pending = false;
    if (Width <= 0 || Height <= 0) return {};

    const std::size_t stride = static_cast<std::size_t>(Width) * 3;
    std::vector<std::uint8_t> pixels(stride * static_cast<std::size_t>(Height));
    GLint packAlignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &packAlignment);
    // The buffer holds rows without padding. At an alignment of 4, a window 641 pixels wide would
    // get rows of 1924 bytes instead of 1923, and the read would run past the end.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, Width, Height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, packAlignment);
    // The rows came back bottom row first: the top row is the last one in memory.
    const std::uint8_t* top = pixels.data() + stride * static_cast<std::size_t>(Height - 1);
    try {
        // A negative stride walks from the top row back through memory, which turns the picture
        // upright without copying it.
        const std::ptrdiff_t up = -static_cast<std::ptrdiff_t>(stride);
        std::string path;
        try {
            path = SaveScreenshot(Directory, Width, Height, top, up);
        } catch (const platform::Exception&) {
            if (Fallback.empty()) throw;
            std::error_code ec;
            std::filesystem::create_directories(Fallback, ec);
            path = SaveScreenshot(Fallback, Width, Height, top, up);
        }
        std::cout << path << std::endl;
        return path;
    } catch (const std::exception& e) {
        platform::PrintMessage(e.what());
        return {};
    }
}
