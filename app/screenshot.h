// Screenshots on demand: the key handler asks for one (RequestScreenshot), and the renderer, once
// the frame is drawn and before the buffers are swapped, saves the colour buffer
// (SaveRequestedScreenshot) as the next free velkor-0001.png, velkor-0002.png, ... of a folder.
// The picture is written whole into a temporary file of that folder, which then takes the first
// free name by a hard link: an existing file is never overwritten, and a name never shows a
// half-written picture (nor stays behind empty when the save fails). A name taken by a regular
// file or a link to one is passed over; one taken by anything else (a FIFO, a device, a folder, a
// dangling link) is left alone and fails the save in that folder (TStagedFile::Link).
//
// A failed save is reported as one line on stderr and the program runs on. The pending request
// is process-wide (one window per process). Main thread only; saving needs the current GL context.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

void RequestScreenshot();
bool ScreenshotRequested();

// If a screenshot is pending: reads the Width x Height colour buffer of the current context and
// saves it in Directory, or, when no file can be created there (a folder that is not writable,
// as the current folder of an installed program may be), in Fallback (created if need be; empty:
// none); clears the request whatever the outcome. The path written is printed on stdout as one
// line. Returns the file written, or empty when nothing was pending or the save failed
// (reported on stderr).
std::string SaveRequestedScreenshot(int Width, int Height, const std::string& Directory = ".",
                                    const std::string& Fallback = {});

// Saves Width x Height RGB pixels (Rows the top row, Stride as for platform::EncodePNG) as the
// first of velkor-0001.png .. velkor-9999.png in Directory that does not exist yet, and returns
// its path. Raises platform::Exception naming "a screenshot in DIRECTORY" when it cannot be
// written or every name is taken; nothing is left behind then.
std::string SaveScreenshot(const std::string& Directory, int Width, int Height,
                           const std::uint8_t* Rows, std::ptrdiff_t Stride);

// Publishes Bytes as the first of velkor-0001.EXT .. velkor-9999.EXT (Extension without its
// dot) in Directory that does not exist yet, by the rules above, and returns its path. Raises
// platform::Exception naming What ("a screenshot in DIRECTORY") when it cannot be written or
// every name is taken; nothing is left behind then. Any thread.
std::string SaveNumberedFile(const std::string& Directory, const std::string& What,
                             const std::string& Extension, const std::vector<std::uint8_t>& Bytes);

// A recording's file (recording.h): WebP saved as the next free velkor-NNNN.webp of Directory,
// or, when no file can be created there, of Fallback (created if need be; empty: none), the
// same folders as a screenshot's; WebP files are numbered apart from the PNG ones. Returns the
// path; raises what the last try raised ("a recording in DIRECTORY"). Any thread.
std::string SaveRecording(const std::string& Directory, const std::string& Fallback,
                          const std::vector<std::uint8_t>& WebP);
