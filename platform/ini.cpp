#include "platform/ini.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b]))
        ++b;
    while (e > b && IsBlank(s[e - 1]))
        --e;
    return s.substr(b, e - b);
}

// The whole content of Name when it is a regular file; false for anything else. Opened without
// waiting, so that a FIFO (whose open waits for a writer) or a device cannot stall the caller.
bool ReadRegularFile(const std::string& name, std::string& content) {
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    char buffer[16384];
    while (ok) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0)
            content.append(buffer, static_cast<std::size_t>(n));
        else if (n == 0)
            break;
        else if (errno != EINTR)
            ok = false;
    }
    ::close(fd);
    if (!ok) content.clear();
    return ok;
}

} // namespace

TIniFile::TIniFile(const std::string& FileName) : Name(FileName) {
    std::string content;
    WasLoaded = ReadRegularFile(FileName, content);
    std::istringstream in(content);
    std::string line;
    TSection* current = nullptr; // null before the first section and in repeated sections
    bool first = true;
    while (std::getline(in, line)) {
        if (first && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        first = false;
        const std::string text = Trim(line);
        if (text.empty() || text[0] == ';') continue;
        if (text[0] == '[') {
            const std::size_t close = text.find(']');
            const std::string section =
                Trim(text.substr(1, close == std::string::npos ? std::string::npos : close - 1));
            if (Find(section)) {
                current = nullptr; // a repeated section: the first one counts
            } else {
                Sections.push_back({section, {}});
                current = &Sections.back();
            }
            continue;
        }
        const std::size_t eq = text.find('=');
        if (!current || eq == std::string::npos) continue;
        const std::string key = Trim(text.substr(0, eq));
        if (key.empty()) continue;
        std::string value = Trim(text.substr(eq + 1));
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front())
            value = value.substr(1, value.size() - 2);
        current->Entries.emplace_back(key, value);
    }
}

const TIniFile::TSection* TIniFile::Find(const std::string& Section) const {
    const std::string wanted = Trim(Section);
    for (const TSection& s : Sections)
        if (SameAsciiText(s.Name, wanted)) return &s;
    return nullptr;
}

std::string TIniFile::ReadString(const std::string& Section, const std::string& Key,
                                 const std::string& Default) const {
    if (const TSection* s = Find(Section)) {
        const std::string wanted = Trim(Key);
        for (const auto& [key, value] : s->Entries)
            if (SameAsciiText(key, wanted)) return value;
    }
    return Default;
}

namespace {
bool Listed(const std::vector<std::string>& keys, const std::string& key) {
    return std::any_of(keys.begin(), keys.end(),
                       [&](const auto& k) { return SameAsciiText(k, key); });
}
} // namespace

std::vector<std::string> TIniFile::ReadSection(const std::string& Section) const {
    std::vector<std::string> keys;
    if (const TSection* s = Find(Section))
        for (const auto& entry : s->Entries)
            if (!Listed(keys, entry.first)) keys.push_back(entry.first);
    return keys;
}

std::vector<std::pair<std::string, std::string>>
TIniFile::ReadSectionEntries(const std::string& Section) const {
    const TSection* s = Find(Section);
    return s ? s->Entries : std::vector<std::pair<std::string, std::string>>{};
}

std::vector<std::string> TIniFile::RepeatedKeys(const std::string& Section) const {
    std::vector<std::string> seen, repeated;
    if (const TSection* s = Find(Section))
        for (const auto& entry : s->Entries) {
            if (!Listed(seen, entry.first))
                seen.push_back(entry.first);
            else if (!Listed(repeated, entry.first))
                repeated.push_back(entry.first);
        }
    // In the order of the keys' first occurrences.
    std::vector<std::string> ordered;
    for (const std::string& key : seen)
        if (Listed(repeated, key)) ordered.push_back(key);
    return ordered;
}

bool TIniFile::SectionExists(const std::string& Section) const {
    return Find(Section) != nullptr;
}

} // namespace platform
