// Screenshots on demand: the key handler asks for one (RequestScreenshot), and the renderer, once
// the frame is drawn and before the buffers are swapped, saves the colour buffer
// (SaveRequestedScreenshot) as the next free velkor-0001.png, velkor-0002.png, ... of a folder.
// An existing file is never overwritten: a name is taken by creating the file exclusively.
//
// A failed save is reported as one line on stderr and the program runs on. The pending request
// is process-wide (one window per process). Main thread only; saving needs the current GL context.
#pragma once

#include <string>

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

// Creates the first of velkor-0001.png .. velkor-9999.png in Directory that does not exist yet,
// empty, and returns its path. Raises platform::Exception naming the folder when none can be made.
std::string ReserveScreenshotName(const std::string& Directory);
