// Writes that cannot destroy: `velkor-tool convert`, the PNG writer and F12 screenshots, each
// run in a child process under a file-size limit (RLIMIT_FSIZE) so that the write breaks off
// half-way, either failing (SIGXFSZ ignored: the write returns EFBIG, as on a full disk) or
// under SIGXFSZ's default action, which kills a process mid-write, but not velkor-tool: it
// ignores the signal itself, and fails with the message and status 1. Whatever happens, the
// destination folder holds exactly what it held before: an existing file unchanged, no new file,
// no partial or temporary file.
#include "app/screenshot.h"
#include "platform/png_writer.h"
#include "support/test_support.h"
#include "support/xvfb_harness.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kTool = VELKOR_BINARY_DIR "/velkor-tool";
constexpr int kSide = 64;
// Far below any of the files written here (a few kilobytes of noise each).
constexpr rlim_t kFileSizeLimit = 1024;

// How the child's write is cut short: not, with SIGXFSZ ignored, with SIGXFSZ's default action.
enum class TCut { None, WriteFails, SignalDefault };

// kSide x kSide RGB noise of at most 256 colours, so that it converts to PCX too.
Bytes Noise() {
    Bytes rgb;
    std::uint32_t seed = 12345;
    for (int i = 0; i < kSide * kSide; ++i) {
        seed = seed * 1103515245u + 12345u;
        const auto v = static_cast<std::uint8_t>(seed >> 24);
        rgb.insert(rgb.end(),
                   {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2)});
    }
    return rgb;
}

// Every file of Folder with its bytes.
std::map<std::string, Bytes> Contents(const fs::path& folder) {
    std::map<std::string, Bytes> files;
    for (const auto& e : fs::directory_iterator(folder))
        files[e.path().filename().string()] = testing_support::ReadFileBytes(e.path());
    return files;
}

// "name (N bytes), ...", for messages.
std::string Describe(const std::map<std::string, Bytes>& files) {
    std::string text;
    for (const auto& [name, bytes] : files)
        text += (text.empty() ? "" : ", ") + name + " (" + std::to_string(bytes.size()) + " bytes)";
    return text.empty() ? "nothing" : text;
}

struct TOutcome {
    bool Exited = false;
    int Status = -1, Signal = 0;
    std::string Err;
};

// Runs Body in a child process under the cut, its stderr kept in Log (its stdout dropped);
// Body's exceptions end the child with status 1.
TOutcome RunCut(TCut cut, const fs::path& log, const std::function<void()>& body) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int err = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (err >= 0) ::dup2(err, 2);
        const int quiet = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (quiet >= 0) ::dup2(quiet, 1);
        if (cut != TCut::None) {
            const rlimit limit{kFileSizeLimit, kFileSizeLimit};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        std::signal(SIGXFSZ, cut == TCut::WriteFails ? SIG_IGN : SIG_DFL);
        try {
            body();
        } catch (const std::exception& e) {
            ::dprintf(2, "%s\n", e.what());
            ::_exit(1);
        }
        ::_exit(0);
    }
    TOutcome out;
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return out;
    out.Exited = WIFEXITED(status);
    out.Status = out.Exited ? WEXITSTATUS(status) : -1;
    out.Signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    const Bytes err = testing_support::ReadFileBytes(log);
    out.Err.assign(err.begin(), err.end());
    return out;
}

// Runs velkor-tool with Args (the limit and the signal disposition pass through exec).
void ExecTool(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(kTool.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    ::execv(kTool.c_str(), argv.data());
    ::_exit(127);
}

TEST(InterruptedWrite, LeavesTheDestinationAsItWasAndNothingBehind) {
    ASSERT_TRUE(fs::exists(kTool)) << kTool << " is not built";
    testing_support::TempDir in, out, logs;
    const Bytes rgb = Noise();
    const std::string png = (in.Path() / "noise.png").string();
    platform::SavePNG(png, kSide, kSide, rgb.data(), kSide * 3);
    const std::string pcx = (in.Path() / "noise.pcx").string();
    ASSERT_EQ(testing_support::RunToEnd(kTool, {"convert", png, pcx}).Status, 0);
    const std::string old = "an older file that must survive";

    struct Case {
        const char* what;
        const char* existing; // a file of the destination folder before the write, or null
        const char* result;   // the file the write makes when it is not cut short
        bool tool;            // velkor-tool, which ignores SIGXFSZ whatever it inherits
        std::function<void(const fs::path& folder)> write;
    };
    const Case cases[] = {
        {"convert --force PCX to PNG over a file", "out.png", "out.png", true,
         [&](const fs::path& f) {
             ExecTool({"convert", "--force", pcx, (f / "out.png").string()});
         }},
        {"convert PNG to a new PCX", nullptr, "out.pcx", true,
         [&](const fs::path& f) {
             ExecTool({"convert", png, (f / "out.pcx").string()});
         }},
        {"convert --force PNG to PCX over a file", "out.pcx", "out.pcx", true,
         [&](const fs::path& f) {
             ExecTool({"convert", "--force", png, (f / "out.pcx").string()});
         }},
        {"SavePNG overwriting", "out.png", "out.png", false,
         [&](const fs::path& f) {
             platform::SavePNG((f / "out.png").string(), kSide, kSide, rgb.data(), kSide * 3, 3,
                               true);
         }},
        {"a screenshot beside an older one", "velkor-0001.png", "velkor-0002.png", false,
         [&](const fs::path& f) {
             SaveScreenshot(f.string(), kSide, kSide, rgb.data(), kSide * 3);
         }},
    };
    for (const Case& c : cases)
        for (const TCut cut : {TCut::WriteFails, TCut::SignalDefault, TCut::None}) {
            SCOPED_TRACE(std::string(c.what) + (cut == TCut::WriteFails ? ", the write fails"
                                                : cut == TCut::SignalDefault
                                                    ? ", SIGXFSZ at its default action"
                                                    : ", not cut short"));
            fs::remove_all(out.Path());
            fs::create_directory(out.Path());
            if (c.existing) out.Write(c.existing, old);
            const auto before = Contents(out.Path());

            const TOutcome r = RunCut(cut, logs.Path() / "stderr", [&] { c.write(out.Path()); });
            const auto after = Contents(out.Path());
            if (cut == TCut::None) {
                // The written file in place, nothing temporary beside it.
                EXPECT_TRUE(r.Exited && r.Status == 0) << r.Err;
                auto expected = before;
                expected[c.result] = after.count(c.result) ? after.at(c.result) : Bytes{};
                EXPECT_TRUE(after == expected) << Describe(after);
                EXPECT_GT(expected[c.result].size(), kFileSizeLimit);
                continue;
            }
            if (cut == TCut::WriteFails || c.tool) {
                EXPECT_TRUE(r.Exited && r.Status == 1) << "signal " << r.Signal << "; " << r.Err;
                EXPECT_NE(r.Err.find(out.Path().string()), std::string::npos)
                    << "the message names where it wrote: " << r.Err;
                if (c.tool) {
                    EXPECT_EQ(r.Err, "velkor-tool: Unable to write " +
                                         (out.Path() / c.result).string() + ": " +
                                         std::strerror(EFBIG) + "\n");
                }
            } else {
                EXPECT_EQ(r.Signal, SIGXFSZ) << r.Err;
            }
            EXPECT_TRUE(after == before)
                << "the folder held " << Describe(before) << ", now " << Describe(after);
        }
}

} // namespace
