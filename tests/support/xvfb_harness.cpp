/*
 * Starts child processes with their output in files, runs a virtual X server for tests, and turns
 * its screen into RGB images. TXvfb launches the server as a TChildProcess, learns the display
 * number through a pipe, and from then on sends queries and input through Tool or Start, which set
 * DISPLAY. Wait, Running and the destructor all go through Reap, the one place that collects an
 * exit status. Screenshot passes the output of xwd to DecodeXwd, and the counting functions clip
 * their rectangle before they touch a pixel.
 */
#include "xvfb_harness.h"

#include "platform/bytes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace testing_support {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// A file that cannot be opened reads as an empty string, with no error raised.
std::string ReadWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A new empty file under the temporary folder; its path.
fs::path MakeTempFile(const char* stem) {
    // mkstemp overwrites the X's in place, so the template must be a writable buffer; afterwards
    // it holds the real path.
    std::string name = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    const int fd = mkstemp(name.data());
    if (fd < 0)
        throw std::runtime_error("cannot create a temporary file: " +
                                 std::string(std::strerror(errno)));
    // Only the name is needed here: the child opens the file again by its path, and Stdout() and
    // Stderr() read it the same way.
    close(fd);
    return name;
}

// "DISPLAY=:1" gives "DISPLAY"; an entry without '=' comes back whole, since find then returns
// npos.
std::string NameOf(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}

// RAII for the spawn attribute and file-action objects.
struct TSpawnSetup {
    posix_spawn_file_actions_t Actions;
    posix_spawnattr_t Attr;
    TSpawnSetup() {
        posix_spawn_file_actions_init(&Actions);
        posix_spawnattr_init(&Attr);
    }
    ~TSpawnSetup() {
        posix_spawnattr_destroy(&Attr);
        posix_spawn_file_actions_destroy(&Actions);
    }
    // A copy would make two destructors destroy the same spawn objects.
    TSpawnSetup(const TSpawnSetup&) = delete;
    TSpawnSetup& operator=(const TSpawnSetup&) = delete;
};

// Position of the lowest set bit: 0x00FF00 gives 8. A zero mask gives 0; without that test the
// loop would never end.
int ShiftOf(std::uint32_t mask) {
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// Intersects r with an image of the given size. In a 100 x 15 image {-5, 10, 20, 10} becomes {0,
// 10, 15, 5}. A rectangle wholly outside gets a width or height of 0, never a negative one, so the
// pixel loops simply do not run.
TRect Clip(TRect r, int width, int height) {
    const int x0 = std::max(r.X, 0), y0 = std::max(r.Y, 0);
    const int x1 = std::min(r.X + r.W, width), y1 = std::min(r.Y + r.H, height);
    return {x0, y0, std::max(x1 - x0, 0), std::max(y1 - y0, 0)};
}

} // namespace

bool HaveProgram(const std::string& name) {
    // A name with a slash is a path and is not searched for on PATH, which is also how
    // posix_spawnp treats it.
    if (name.find('/') != std::string::npos) return access(name.c_str(), X_OK) == 0;
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        // An empty PATH entry means the current folder.
        if (dir.empty()) dir = ".";
        if (access((fs::path(dir) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

// ---- TChildProcess ----

TChildProcess::TChildProcess(const std::string& Program, const std::vector<std::string>& Args,
                             const TProcessOptions& Options) {
    // The Own flags record who removes the file: only temporary files made here are deleted, never
    // a file the caller named.
    OwnOut = Options.StdoutFile.empty();
    OwnErr = Options.StderrFile.empty();
    // A caller's path is made absolute so that Stdout() still finds the file if this process
    // changes its folder later.
    OutPath = OwnOut ? MakeTempFile("velkor-out") : fs::absolute(Options.StdoutFile);
    ErrPath = OwnErr ? MakeTempFile("velkor-err") : fs::absolute(Options.StderrFile);

    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        const std::string name = NameOf(*e);
        // An inherited variable that Env sets again is dropped as well. Otherwise the child would
        // get two entries of that name, and a lookup usually finds the first, the old one. A name
        // in both Unset and Env ends up set, because Env is appended after this filter.
        const bool removed =
            std::find(Options.Unset.begin(), Options.Unset.end(), name) != Options.Unset.end() ||
            std::any_of(Options.Env.begin(), Options.Env.end(),
                        [&](const auto& kv) { return kv.first == name; });
        if (!removed) env.emplace_back(*e);
    }
    for (const auto& [name, value] : Options.Env)
        env.push_back(name + "=" + value);

    // argv[0] is the program as the caller wrote it. The pointers lead into Program and Args,
    // which outlive the spawn call.
    std::vector<char*> argv{const_cast<char*>(Program.c_str())};
    for (const auto& a : Args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    // Collected only once env is complete: a push_back that reallocates env would move its strings
    // and leave earlier pointers dangling.
    std::vector<char*> envp;
    for (auto& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    TSpawnSetup setup;
    // File actions run in the order they are added, and the folder change comes after the opens,
    // so a relative StdinFile is resolved against this process's folder and not against
    // WorkingDir.
    const std::string in = Options.StdinFile.empty() ? "/dev/null" : Options.StdinFile.string();
    posix_spawn_file_actions_addopen(&setup.Actions, 0, in.c_str(), O_RDONLY, 0);
    // O_TRUNC empties a file that already exists, so a file named by the caller holds the output
    // of this run alone.
    posix_spawn_file_actions_addopen(&setup.Actions, 1, OutPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&setup.Actions, 2, ErrPath.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!Options.WorkingDir.empty())
        posix_spawn_file_actions_addchdir_np(&setup.Actions, Options.WorkingDir.c_str());
    // Own process group, so that whatever the child starts is stopped with it; no blocked signals.
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&setup.Attr, &none);
    // Group 0 makes a new group whose id is the child's own pid; the destructor relies on this
    // when it signals -Child.
    posix_spawnattr_setpgroup(&setup.Attr, 0);
    // The mask and group set above take effect only with these flags.
    posix_spawnattr_setflags(&setup.Attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);

    // posix_spawnp returns the error number instead of setting errno, hence strerror(err) below.
    const int err = posix_spawnp(&Child, Program.c_str(), &setup.Actions, &setup.Attr, argv.data(),
                                 envp.data());
    if (err != 0) {
        Child = -1;
        // The destructor does not run for an object whose constructor throws, so the temporary
        // files must go here.
        if (OwnOut) fs::remove(OutPath);
        if (OwnErr) fs::remove(ErrPath);
        throw std::runtime_error("cannot start " + Program + ": " + std::strerror(err));
    }
}

// The source is left with no child and no owned files, so its destructor neither kills the process
// nor deletes the output that now belongs to the new object.
TChildProcess::TChildProcess(TChildProcess&& Other) noexcept
    : Child(Other.Child), Ended(Other.Ended), Code(Other.Code), KilledBy(Other.KilledBy),
      OutPath(std::move(Other.OutPath)), ErrPath(std::move(Other.ErrPath)), OwnOut(Other.OwnOut),
      OwnErr(Other.OwnErr) {
    Other.Child = -1;
    Other.OwnOut = Other.OwnErr = false;
}

TChildProcess::~TChildProcess() {
    // A child already reaped must not be signalled: the system may have given its pid to another
    // process.
    if (Child > 0 && !Ended) {
        // The negative pid addresses the whole group, so programs started by the child die too.
        // The second call still reaches the child if it has moved to another group.
        kill(-Child, SIGKILL);
        kill(Child, SIGKILL);
        // Blocking is acceptable here because SIGKILL cannot be caught or ignored; the wait keeps
        // the child from staying behind as a zombie.
        Reap(true);
    }
    // The error_code overloads keep a failed removal from throwing out of the destructor.
    std::error_code ec;
    if (OwnOut) fs::remove(OutPath, ec);
    if (OwnErr) fs::remove(ErrPath, ec);
}

// Collects the exit status if there is one to collect. Returns true when the child has ended or
// there is none, so a moved-from object counts as ended. waitpid hands over a status only once,
// which is why Ended is kept and tested first.
bool TChildProcess::Reap(bool Block) {
    if (Ended || Child <= 0) return true;
    int status = 0;
    pid_t r;
    do {
        r = waitpid(Child, &status, Block ? 0 : WNOHANG);
    } while (r < 0 && errno == EINTR);
    // With WNOHANG a result of 0 means the child still runs; an error is reported as not ended
    // too.
    if (r != Child) return false;
    Ended = true;
    // After a normal exit KilledBy stays 0; after a signal Code stays -1.
    if (WIFEXITED(status)) Code = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) KilledBy = WTERMSIG(status);
    return true;
}

TRunResult RunToEnd(const std::string& Program, const std::vector<std::string>& Args,
                    const std::filesystem::path& WorkingDir, std::chrono::milliseconds Timeout) {
    TProcessOptions options;
    options.WorkingDir = WorkingDir;
    TChildProcess child(Program, Args, options);
    TRunResult r;
    // On a timeout Status keeps its -1, the output written so far is still returned, and the child
    // is killed when it goes out of scope.
    if (child.Wait(Timeout)) r.Status = child.ExitCode();
    r.Out = child.Stdout();
    r.Err = child.Stderr();
    return r;
}

// Polls every 2 ms against a steady clock, which changes to the system time do not affect. Reap
// comes before the deadline test, so even a zero Timeout notices a child that has already ended.
bool TChildProcess::Wait(std::chrono::milliseconds Timeout) {
    const auto deadline = Clock::now() + Timeout;
    while (!Reap(false)) {
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(2ms);
    }
    return true;
}

// Also reaps a child that has just ended, so ExitCode() is valid once this returns false.
bool TChildProcess::Running() {
    return !Reap(false);
}

void TChildProcess::Signal(int Sig) {
    // Signals the child alone, not its group, and does nothing once it has been reaped.
    if (Child > 0 && !Ended) kill(Child, Sig);
}

std::string TChildProcess::Stdout() const {
    return ReadWholeFile(OutPath);
}
std::string TChildProcess::Stderr() const {
    return ReadWholeFile(ErrPath);
}

// ---- images ----

TImage DecodeXwd(const std::string& Bytes) {
    const auto fail = [](const std::string& why) -> std::runtime_error {
        return std::runtime_error("bad XWD dump: " + why);
    };
    constexpr std::size_t kHeaderWords = 25;
    if (Bytes.size() < kHeaderWords * 4) throw fail("shorter than its header");
    const auto word = [&](std::size_t i) {
        return platform::LoadBE32(reinterpret_cast<const std::uint8_t*>(Bytes.data()) + i * 4);
    };
    // Held in 64 bits so that headerSize + colours * 12 cannot wrap round and pass the size check
    // below.
    const std::uint64_t headerSize = word(0), version = word(1), format = word(2);
    const std::uint32_t width = word(4), height = word(5), byteOrder = word(7);
    const std::uint32_t bitsPerPixel = word(11), bytesPerLine = word(12), visualClass = word(13);
    const std::uint32_t masks[3] = {word(14), word(15), word(16)};
    const std::uint64_t colours = word(19);
    // This also rejects a header in the other byte order, where 7 would read as 0x07000000.
    if (version != 7) throw fail("version " + std::to_string(version));
    if (format != 2) throw fail("not a ZPixmap");
    if (visualClass != 4 && visualClass != 5) throw fail("not a TrueColor visual");
    if (bitsPerPixel != 24 && bitsPerPixel != 32) throw fail("unsupported pixel size");
    // The limit keeps the buffer size in bounds: 16384 * 16384 * 3 is 805306368 bytes.
    if (width == 0 || height == 0 || width > 16384 || height > 16384) throw fail("image size");
    // Compared in bits: 640 pixels of 32 bits are 20480 bits and need at least 2560 bytes per
    // line. This keeps each pixel read inside its own line.
    if (std::uint64_t{bytesPerLine} * 8 < std::uint64_t{width} * bitsPerPixel)
        throw fail("line shorter than the width");
    const std::uint64_t offset = headerSize + colours * 12;
    // The offset is tested before it is subtracted; with a larger offset the unsigned difference
    // would wrap to a huge number and let a short dump through.
    if (headerSize < kHeaderWords * 4 || offset > Bytes.size() ||
        std::uint64_t{bytesPerLine} * height > Bytes.size() - offset)
        throw fail("truncated");

    TImage image;
    image.Width = static_cast<int>(width);
    image.Height = static_cast<int>(height);
    image.Rgb.resize(std::size_t{width} * height * 3);
    const unsigned bytesPerPixel = bitsPerPixel / 8;
    const auto* data = reinterpret_cast<const unsigned char*>(Bytes.data()) + offset;
    for (std::uint32_t y = 0; y < height; ++y) {
        // Lines are bytesPerLine apart, which may be more than the pixels fill because of padding.
        const unsigned char* line = data + std::size_t{y} * bytesPerLine;
        for (std::uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = line + std::size_t{x} * bytesPerPixel;
            std::uint32_t pixel = 0;
            for (unsigned b = 0; b < bytesPerPixel; ++b) {
                // Builds the value from its most significant byte down. With byteOrder 0 the bytes
                // 11 22 33 00 are taken from the last to the first and give 0x00332211.
                const unsigned i = byteOrder == 0 ? bytesPerPixel - 1 - b : b; // 0: LSB first
                pixel = pixel << 8 | p[i];
            }
            std::uint8_t* out = image.Rgb.data() + (std::size_t{y} * width + x) * 3;
            for (int c = 0; c < 3; ++c) {
                const int shift = ShiftOf(masks[c]);
                // The largest value the channel can hold, used to scale it to 0..255. An 8-bit
                // channel has 255 and stays as it is; a 10-bit one has 1023, so 512 becomes 127.
                // An empty mask gives 0 instead of a division by zero.
                const std::uint32_t max = masks[c] >> shift;
                const std::uint32_t v = (pixel & masks[c]) >> shift;
                out[c] = static_cast<std::uint8_t>(max == 0 ? 0 : v * 255 / max);
            }
        }
    }
    return image;
}

// Compares only the area both images cover, so a difference in size alone adds nothing to the
// count.
long CountDifferentPixels(const TImage& A, const TImage& B, TRect R, int Tolerance) {
    const TRect r = Clip(R, std::min(A.Width, B.Width), std::min(A.Height, B.Height));
    long count = 0;
    for (int y = r.Y; y < r.Y + r.H; ++y)
        for (int x = r.X; x < r.X + r.W; ++x) {
            const std::uint8_t *a = A.At(x, y), *b = B.At(x, y);
            for (int c = 0; c < 3; ++c)
                if (std::abs(int{a[c]} - int{b[c]}) > Tolerance) {
                    // A pixel counts once however many of its channels differ, hence the break.
                    ++count;
                    break;
                }
        }
    return count;
}

TColour MeanColour(const TImage& Image, TRect R) {
    const TRect r = Clip(R, Image.Width, Image.Height);
    double sum[3] = {};
    for (int y = r.Y; y < r.Y + r.H; ++y)
        for (int x = r.X; x < r.X + r.W; ++x)
            for (int c = 0; c < 3; ++c)
                sum[c] += Image.At(x, y)[c];
    // Multiplied as doubles, so the product cannot overflow an int; an empty area returns zeros
    // before the division.
    const double n = double(r.W) * r.H;
    if (n == 0) return {};
    return {sum[0] / n, sum[1] / n, sum[2] / n};
}

long CountDarkPixels(const TImage& Image, TRect R, int Threshold) {
    const TRect r = Clip(R, Image.Width, Image.Height);
    long count = 0;
    for (int y = r.Y; y < r.Y + r.H; ++y)
        for (int x = r.X; x < r.X + r.W; ++x) {
            const std::uint8_t* p = Image.At(x, y);
            // The comparison includes Threshold itself, so 0 counts pure black pixels.
            if (p[0] <= Threshold && p[1] <= Threshold && p[2] <= Threshold) ++count;
        }
    return count;
}

long CountPixelsNear(const TImage& Image, TRect R, const std::array<std::uint8_t, 3>& Rgb,
                     int Tolerance) {
    const TRect r = Clip(R, Image.Width, Image.Height);
    long count = 0;
    for (int y = r.Y; y < r.Y + r.H; ++y)
        for (int x = r.X; x < r.X + r.W; ++x) {
            const std::uint8_t* p = Image.At(x, y);
            // The bytes are promoted to int before the subtraction, so 10 - 20 is -10 and its
            // distance 10, not a wrapped byte.
            if (std::abs(p[0] - Rgb[0]) <= Tolerance && std::abs(p[1] - Rgb[1]) <= Tolerance &&
                std::abs(p[2] - Rgb[2]) <= Tolerance)
                ++count;
        }
    return count;
}

// The PPM is written first in every case and serves as the fallback: "a.png" goes through "a.ppm".
// Any other extension is kept, with PPM data under that name.
std::filesystem::path SaveImage(const TImage& Image, const std::filesystem::path& Path) {
    const bool png = Path.extension() == ".png";
    fs::path ppm = Path;
    if (png) ppm.replace_extension(".ppm");
    if (!ppm.parent_path().empty()) fs::create_directories(ppm.parent_path());
    {
        // The inner block closes the stream, so the file is complete before convert reads it.
        std::ofstream out(ppm, std::ios::binary);
        out << "P6\n" << Image.Width << ' ' << Image.Height << "\n255\n";
        out.write(reinterpret_cast<const char*>(Image.Rgb.data()),
                  static_cast<std::streamsize>(Image.Rgb.size()));
        if (!out) throw std::runtime_error("cannot write " + ppm.string());
    }
    if (!png || !HaveProgram("convert")) return ppm;
    TChildProcess convert("convert", {ppm.string(), Path.string()});
    // A failed or slow conversion is no error: the caller gets the path of the PPM, which is
    // deleted only after a successful conversion.
    if (!convert.Wait(10s) || convert.ExitCode() != 0) return ppm;
    fs::remove(ppm);
    return Path;
}

std::filesystem::path SaveArtifact(const TImage& Image, const std::string& Name) {
    // The extension is appended, not replaced, so a dot in Name survives: "a.b" becomes "a.b.png".
    return SaveImage(Image, fs::path(VELKOR_BINARY_DIR) / "e2e-artifacts" / (Name + ".png"));
}

// ---- TXvfb ----

TXvfb::TXvfb(int Width, int Height, const std::vector<std::string>& ServerArgs) {
    int fds[2];
    // Both ends start close-on-exec; the flag is then cleared on the write end alone, so the
    // server does not inherit the read end.
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe: " + std::string(std::strerror(errno)));
    // The server writes its display number on the write end, which it alone must inherit.
    fcntl(fds[1], F_SETFD, 0);
    std::vector<std::string> args{"-displayfd",
                                  std::to_string(fds[1]),
                                  "-screen",
                                  "0",
                                  std::to_string(Width) + "x" + std::to_string(Height) + "x24",
                                  "-noreset",
                                  "-nolisten",
                                  "tcp"};
    // Added last, after the fixed options.
    args.insert(args.end(), ServerArgs.begin(), ServerArgs.end());
    try {
        Server.emplace("Xvfb", args);
    } catch (...) {
        // The descriptors are plain ints with no owner, so they must be closed by hand before the
        // exception leaves.
        close(fds[0]);
        close(fds[1]);
        throw;
    }
    // While this process held a write end too, read would never report the end of the pipe if the
    // server died.
    close(fds[1]);

    std::string number;
    const auto deadline = Clock::now() + 10s;
    bool done = false;
    while (!done && Clock::now() < deadline) {
        pollfd p{fds[0], POLLIN, 0};
        // Short waits of 50 ms let the loop test its deadline; a timeout or an interrupted call
        // just tries again.
        if (poll(&p, 1, 50) <= 0) continue;
        char buf[32];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break; // the server closed the pipe or died
        number.append(buf, static_cast<std::size_t>(n));
        // The number may arrive in pieces, such as "1" and then "02\n"; only the newline shows
        // that it is complete.
        done = number.find('\n') != std::string::npos;
    }
    close(fds[0]);
    number = number.substr(0, number.find('\n'));
    if (!done || number.empty() ||
        !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        // Read before the reset, which destroys the process object and removes its stderr file.
        const std::string log = Server->Stderr();
        Server.reset();
        throw std::runtime_error("Xvfb did not start: " + log);
    }
    DisplayName = ":" + number;
}

TXvfb::~TXvfb() {
    if (!Server) return;
    // SIGTERM lets the server shut down in order and remove its lock file and socket, which
    // SIGKILL would leave behind.
    Server->Signal(SIGTERM);
    Server->Wait(3s); // else the process object kills it
}

TChildProcess TXvfb::Start(const std::string& Program, const std::vector<std::string>& Args,
                           TProcessOptions Options) const {
    // Options is a copy, so the caller's list is untouched. Removing the old entries first leaves
    // exactly one DISPLAY in the child's environment.
    std::erase_if(Options.Env, [](const auto& kv) { return kv.first == "DISPLAY"; });
    Options.Env.emplace_back("DISPLAY", DisplayName);
    return TChildProcess(Program, Args, Options);
}

std::string TXvfb::Tool(const std::string& Program, const std::vector<std::string>& Args,
                        std::chrono::milliseconds Timeout) const {
    TChildProcess tool = Start(Program, Args);
    // Joined for the error messages only; the arguments themselves were passed separately.
    std::string command = Program;
    for (const auto& a : Args)
        command += " " + a;
    if (!tool.Wait(Timeout)) throw std::runtime_error(command + ": timed out");
    // A tool ended by a signal has the exit code -1 and so raises an error here too.
    if (tool.ExitCode() != 0)
        throw std::runtime_error(command + ": status " + std::to_string(tool.ExitCode()) + ": " +
                                 tool.Stderr());
    return tool.Stdout();
}

// Runs a new search about every 20 ms. It uses Start and not Tool, because Tool would throw while
// nothing matches. At least one search is made even with a zero Timeout, and a slow last search
// can exceed the limit by up to 5 s.
std::optional<unsigned long> TXvfb::FindWindow(const std::string& NamePattern,
                                               std::chrono::milliseconds Timeout) const {
    const auto deadline = Clock::now() + Timeout;
    for (;;) {
        // xdotool search ends with status 1 while nothing matches.
        TChildProcess search = Start("xdotool", {"search", "--onlyvisible", "--name", NamePattern});
        if (search.Wait(5s) && search.ExitCode() == 0) {
            const std::string out = search.Stdout();
            char* end = nullptr;
            const unsigned long id = std::strtoul(out.c_str(), &end, 10);
            // strtoul stops at the first line break, so only the first id printed is taken; end
            // equal to the start means there were no digits.
            if (end != out.c_str() && id != 0) return id;
        }
        if (Clock::now() >= deadline) return std::nullopt;
        std::this_thread::sleep_for(20ms);
    }
}

// Takes one look without polling, so a window that opens later is not found; a caller that expects
// one must repeat the call.
std::vector<unsigned long> TXvfb::WindowsNamed(const std::string& Name) const {
    std::vector<unsigned long> found;
    // Every visible window: the pattern matches any name, class or class name, an empty one too
    // (a name search alone skips the names it cannot decode). Status 1 when there is none.
    TChildProcess search = Start("xdotool", {"search", "--onlyvisible", ".*"});
    if (!search.Wait(5s) || search.ExitCode() != 0) return found;
    std::istringstream ids(search.Stdout());
    for (unsigned long id = 0; ids >> id;) {
        TChildProcess name = Start("xdotool", {"getwindowname", std::to_string(id)});
        // xdotool ends the name with a newline, so Name is compared with one added. A window whose
        // name cannot be read, perhaps because it has just closed, is skipped.
        if (name.Wait(5s) && name.ExitCode() == 0 && name.Stdout() == Name + "\n")
            found.push_back(id);
    }
    return found;
}

// Parses lines such as "WIDTH=640". Unknown keys are ignored, and a field that does not appear
// stays 0.
TWindowGeometry TXvfb::Geometry(unsigned long Window) const {
    std::istringstream lines(
        Tool("xdotool", {"getwindowgeometry", "--shell", std::to_string(Window)}));
    TWindowGeometry g;
    for (std::string line; std::getline(lines, line);) {
        const auto eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq);
        const int value = std::atoi(line.c_str() + eq + 1);
        if (key == "X")
            g.X = value;
        else if (key == "Y")
            g.Y = value;
        else if (key == "WIDTH")
            g.Width = value;
        else if (key == "HEIGHT")
            g.Height = value;
    }
    return g;
}

void TXvfb::Focus(unsigned long Window) const {
    Tool("xdotool", {"windowfocus", "--sync", std::to_string(Window)});
}

// One xdotool run sends all the keys in order, 20 ms apart.
void TXvfb::Key(const std::vector<std::string>& Keys) const {
    std::vector<std::string> args{"key", "--delay", "20"};
    args.insert(args.end(), Keys.begin(), Keys.end());
    Tool("xdotool", args);
}

// The key stays down in the server after the tool has ended, so each call needs a matching KeyUp.
void TXvfb::KeyDown(const std::string& Key) const {
    Tool("xdotool", {"keydown", Key});
}
void TXvfb::KeyUp(const std::string& Key) const {
    Tool("xdotool", {"keyup", Key});
}

// The time limit grows with the text: 100 bytes get 5 s + 4 s, against about 2 s of typing delay.
void TXvfb::Type(const std::string& Text) const {
    // "--" ends the options, so a text that starts with '-' is typed, not parsed.
    Tool("xdotool", {"type", "--delay", "20", "--", Text},
         5s + std::chrono::milliseconds(40 * Text.size()));
}

// The whole drag is one xdotool command line, so no process start falls between the moves. From 0
// to 100 in 8 steps x goes 12, 25, 37 and so on; multiplying before dividing makes the last step
// land exactly on the target.
void TXvfb::Drag(int X0, int Y0, int X1, int Y1, int Button, int Steps) const {
    // With no steps the button would be released at the starting point.
    Steps = std::max(Steps, 1);
    const std::string button = std::to_string(Button);
    std::vector<std::string> args{"mousemove", std::to_string(X0), std::to_string(Y0), "mousedown",
                                  button};
    for (int i = 1; i <= Steps; ++i) {
        args.insert(args.end(),
                    {"sleep", "0.01", "mousemove", std::to_string(X0 + (X1 - X0) * i / Steps),
                     std::to_string(Y0 + (Y1 - Y0) * i / Steps)});
    }
    args.insert(args.end(), {"sleep", "0.01", "mouseup", button});
    Tool("xdotool", args);
}

TImage TXvfb::Screenshot() const {
    // The dump is binary; it passes through a std::string unchanged, zero bytes included.
    return DecodeXwd(Tool("xwd", {"-root", "-silent"}));
}

// Takes at least one screenshot. On a timeout the image returned is one that Ready refused, so the
// caller must still check it.
TImage TXvfb::WaitForScreen(const std::function<bool(const TImage&)>& Ready,
                            std::chrono::milliseconds Timeout) const {
    const auto deadline = Clock::now() + Timeout;
    for (;;) {
        TImage screen = Screenshot();
        if (Ready(screen) || Clock::now() >= deadline) return screen;
        std::this_thread::sleep_for(50ms);
    }
}

} // namespace testing_support
