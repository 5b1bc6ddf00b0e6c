/*
 * Registers and removes the PCX picture format, and finds a model's decoder by the ending of its
 * file name.
 */
#include "models/file_formats.h"

#include "platform/ascii.h"
#include "resources/pcx.h"

void RegisterFileFormats() {
    RegisterPCX();
}

void UnregisterFileFormats() {
    UnregisterPCX();
}

const TModelFormat* ModelFormatOf(std::string_view Name) {
    for (const TModelFormat& format : ModelFormats)
        if (platform::EndsWithAsciiText(Name, format.Extension)) return &format;
    return nullptr;
}
