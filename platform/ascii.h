// ASCII letter case, the one case folding of the program: file names (loose and in archives),
// INI section and key names, picture extensions and the caches' names all match with it.
//
// Only the letters A to Z and a to z change; every other byte, those of UTF-8 sequences
// included, stays itself, so names in other scripts match only as spelled. Nothing here depends
// on the C library's locale. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace platform {

constexpr char AsciiLower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char AsciiUpper(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// S with every ASCII letter in lower (upper) case.
std::string AsciiLower(std::string S);
std::string AsciiUpper(std::string S);

// Whether A and B are the same text when ASCII letter case is ignored.
bool SameAsciiText(std::string_view A, std::string_view B);
// Whether S ends with Tail when ASCII letter case is ignored.
bool EndsWithAsciiText(std::string_view S, std::string_view Tail);

} // namespace platform
