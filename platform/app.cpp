#include "platform/app.h"

#include "platform/display.h"
#include "platform/key_codes.h"
#include "platform/messages.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <pthread.h>
#include <sys/mman.h>
#include <unistd.h>

namespace platform {

TApplication* Application = nullptr;

namespace {

// The keypad's digit keys in order 0..9 with the grey key each one is while NumLock is off.
struct TKeypadKey {
    SDL_Keycode Key;
    std::uint16_t WithoutNumLock;
};
constexpr TKeypadKey KeypadDigits[] = {
    {SDLK_KP_0, VK_INSERT}, {SDLK_KP_1, VK_END},   {SDLK_KP_2, VK_DOWN},  {SDLK_KP_3, VK_NEXT},
    {SDLK_KP_4, VK_LEFT},   {SDLK_KP_5, VK_CLEAR}, {SDLK_KP_6, VK_RIGHT}, {SDLK_KP_7, VK_HOME},
    {SDLK_KP_8, VK_UP},     {SDLK_KP_9, VK_PRIOR},
};

// Windows virtual-key code of an SDL key under the modifiers Mod, 0 for keys the program has no
// code for.
std::uint16_t VirtualKey(SDL_Keycode key, std::uint16_t mod) {
    const bool numLock = (mod & KMOD_NUM) != 0;
    for (std::uint16_t digit = 0; digit < 10; ++digit)
        if (key == KeypadDigits[digit].Key)
            return numLock ? static_cast<std::uint16_t>(VK_NUMPAD0 + digit)
                           : KeypadDigits[digit].WithoutNumLock;
    if (key >= SDLK_a && key <= SDLK_z) return static_cast<std::uint16_t>('A' + (key - SDLK_a));
    if (key >= SDLK_0 && key <= SDLK_9) return static_cast<std::uint16_t>('0' + (key - SDLK_0));
    if (key >= SDLK_F1 && key <= SDLK_F12)
        return static_cast<std::uint16_t>(VK_F1 + (key - SDLK_F1));
    switch (key) {
    case SDLK_BACKSPACE:
        return VK_BACK;
    case SDLK_TAB:
        return VK_TAB;
    case SDLK_RETURN:
    case SDLK_KP_ENTER:
        return VK_RETURN;
    case SDLK_LSHIFT:
    case SDLK_RSHIFT:
        return VK_SHIFT;
    case SDLK_LCTRL:
    case SDLK_RCTRL:
        return VK_CONTROL;
    case SDLK_LALT:
    case SDLK_RALT:
        return VK_MENU;
    case SDLK_ESCAPE:
        return VK_ESCAPE;
    case SDLK_SPACE:
        return VK_SPACE;
    case SDLK_PAGEUP:
        return VK_PRIOR;
    case SDLK_PAGEDOWN:
        return VK_NEXT;
    case SDLK_END:
        return VK_END;
    case SDLK_HOME:
        return VK_HOME;
    case SDLK_LEFT:
        return VK_LEFT;
    case SDLK_UP:
        return VK_UP;
    case SDLK_RIGHT:
        return VK_RIGHT;
    case SDLK_DOWN:
        return VK_DOWN;
    case SDLK_INSERT:
        return VK_INSERT;
    case SDLK_DELETE:
        return VK_DELETE;
    case SDLK_KP_PERIOD:
        return numLock ? VK_DECIMAL : VK_DELETE;
    case SDLK_KP_MULTIPLY:
        return VK_MULTIPLY;
    case SDLK_KP_PLUS:
        return VK_ADD;
    case SDLK_KP_MINUS:
        return VK_SUBTRACT;
    case SDLK_KP_DIVIDE:
        return VK_DIVIDE;
    default:
        return 0;
    }
}

// The code-page-1252 byte of a Unicode character, or -1 when the code page has none.
int Cp1252Byte(std::uint32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<int>(cp);
    for (int b = 0x80; b < 0xA0; ++b)
        if (cp != 0 && Cp1252ToUnicode(static_cast<std::uint8_t>(b)) == cp) return b;
    return -1;
}

// Decodes UTF-8 text into code points; malformed sequences are skipped byte by byte.
template <class F> void ForEachCodePoint(const char* text, F&& f) {
    const auto* s = reinterpret_cast<const unsigned char*>(text);
    while (*s) {
        std::uint32_t cp = 0;
        int extra = 0;
        if (*s < 0x80)
            cp = *s, extra = 0;
        else if ((*s & 0xE0) == 0xC0)
            cp = *s & 0x1F, extra = 1;
        else if ((*s & 0xF0) == 0xE0)
            cp = *s & 0x0F, extra = 2;
        else if ((*s & 0xF8) == 0xF0)
            cp = *s & 0x07, extra = 3;
        else {
            ++s;
            continue;
        }
        ++s;
        bool ok = true;
        for (int i = 0; i < extra; ++i) {
            if ((s[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
        }
        if (!ok) continue;
        s += extra;
        f(cp);
    }
}

// The form's three buttons; false for the others (side buttons), which the form ignores.
bool Button(std::uint8_t sdlButton, TMouseButton& button) {
    switch (sdlButton) {
    case SDL_BUTTON_LEFT:
        button = TMouseButton::mbLeft;
        return true;
    case SDL_BUTTON_RIGHT:
        button = TMouseButton::mbRight;
        return true;
    case SDL_BUTTON_MIDDLE:
        button = TMouseButton::mbMiddle;
        return true;
    default:
        return false;
    }
}

bool MessageBoxesWanted() {
    const char* env = std::getenv("VELKOR_MESSAGE_BOX");
    return !(env && std::string(env) == "0");
}

// SIGTERM and SIGINT while a message box is up. SDL turns them into a quit event, which no one
// reads while the box's own loop runs (in a child process it forks for its X11 dialog, which
// it waits for again after a signal); so for the time of the box the handler below ends that
// child, which returns the box at once, and the signal is then acted on (TBoxSignals).
//
// The process that shows the box: a page shared with the children, into which a child forked
// while a box is shown writes its own id (the atfork handler), for the signal handler to end.
struct TBoxChild {
    std::atomic<pid_t> Pid{0};
    bool Showing = false; // a box is being shown: a fork now is its child
};
TBoxChild* SharedBoxChild() {
    static TBoxChild* const child = [] {
        void* page = mmap(nullptr, sizeof(TBoxChild), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (page == MAP_FAILED) return static_cast<TBoxChild*>(nullptr);
        auto* made = new (page) TBoxChild;
        pthread_atfork(nullptr, nullptr, [] {
            TBoxChild* c = SharedBoxChild();
            pid_t none = 0;
            if (c->Showing) c->Pid.compare_exchange_strong(none, getpid());
        });
        return made;
    }();
    return child;
}

volatile std::sig_atomic_t BoxSignal = 0; // the signal that came while the box was up, or 0

void EndBox(int Signal) {
    BoxSignal = Signal;
    TBoxChild* c = SharedBoxChild(); // made before the handler was installed
    const pid_t pid = c ? c->Pid.load() : 0;
    if (pid > 0 && pid != getpid())
        kill(pid, SIGKILL);
    else
        _exit(128 + Signal); // a box shown in this process cannot be ended otherwise
}

// SIGTERM and SIGINT handled by EndBox while it lives; the handlers before are put back after.
class TBoxSignals {
public:
    TBoxSignals() {
        TBoxChild* c = SharedBoxChild();
        if (!c) return;
        c->Pid = 0;
        c->Showing = true;
        BoxSignal = 0;
        struct sigaction a {};
        a.sa_handler = EndBox;
        sigemptyset(&a.sa_mask);
        sigaction(SIGTERM, &a, &OldTerm);
        sigaction(SIGINT, &a, &OldInt);
        Installed = true;
    }
    ~TBoxSignals() {
        if (!Installed) return;
        sigaction(SIGTERM, &OldTerm, nullptr);
        sigaction(SIGINT, &OldInt, nullptr);
        SharedBoxChild()->Showing = false;
    }
    TBoxSignals(const TBoxSignals&) = delete;
    TBoxSignals& operator=(const TBoxSignals&) = delete;
    // The signal that came meanwhile, or 0.
    int Signal() const { return Installed ? static_cast<int>(BoxSignal) : 0; }

private:
    bool Installed = false;
    struct sigaction OldTerm = {};
    struct sigaction OldInt = {};
};

} // namespace

TForm::TForm() = default;

TForm::~TForm() {
    if (Window) {
        ApplyDisplayMode(nullptr);
        SDL_DestroyWindow(Window);
    }
}

SDL_Window* TForm::Handle() {
    if (!Window) {
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (Borderless) flags |= SDL_WINDOW_BORDERLESS;
        Window = SDL_CreateWindow(Caption.c_str(), Left, Top, ClientWidth, ClientHeight, flags);
        if (Window) ApplyDisplayMode(Window);
    }
    return Window;
}

void TForm::Show() {
    if (SDL_Window* w = Handle()) {
        SDL_ShowWindow(w);
        SDL_SetWindowPosition(w, Left, Top);
        SDL_RaiseWindow(w);
    }
}

void TForm::Paint() {
    if (OnPaint) OnPaint();
}

void TForm::SetMouseCapture() {
    SDL_CaptureMouse(SDL_TRUE);
}
void TForm::ReleaseMouseCapture() {
    SDL_CaptureMouse(SDL_FALSE);
}

std::shared_ptr<TFontFace> TForm::FontFace() {
    if (!Face) Face = TFontFace::Open(Font);
    return Face;
}

void TForm::Dispatch(const void* sdlEvent) {
    // An exception from a handler is shown and the program runs on, as from any event.
    try {
        DispatchEvent(sdlEvent);
    } catch (const std::exception& e) {
        if (Application) Application->ShowException(e);
    }
}

void TForm::DispatchEvent(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    switch (e.type) {
    case SDL_KEYDOWN:
    case SDL_KEYUP: {
        std::uint16_t key = VirtualKey(e.key.keysym.sym, e.key.keysym.mod);
        if (key == 0) break;
        ShiftHeld = (e.key.keysym.mod & KMOD_SHIFT) != 0;
        auto& handler = e.type == SDL_KEYDOWN ? OnKeyDown : OnKeyUp;
        if (handler) handler(key);
        break;
    }
    case SDL_TEXTINPUT:
        ForEachCodePoint(e.text.text, [this](std::uint32_t cp) {
            const int b = Cp1252Byte(cp);
            if (b < 0 || !OnKeyPress) return;
            char c = static_cast<char>(b);
            OnKeyPress(c);
        });
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: {
        TMouseButton button;
        if (!Button(e.button.button, button)) break;
        auto& handler = e.type == SDL_MOUSEBUTTONDOWN ? OnMouseDown : OnMouseUp;
        if (handler) handler(button, e.button.x, e.button.y);
        break;
    }
    case SDL_MOUSEMOTION:
        if (OnMouseMove) OnMouseMove(e.motion.x, e.motion.y);
        break;
    case SDL_DROPFILE:
    case SDL_DROPTEXT: {
        // The event owns the text SDL allocated for it: freed here, after a handler's exception
        // too, and for dropped text, which is not passed on.
        const std::unique_ptr<char, void (*)(void*)> file(e.drop.file, SDL_free);
        if (e.type == SDL_DROPFILE && file && OnDropFile) OnDropFile(file.get());
        break;
    }
    case SDL_MOUSEWHEEL: {
        // Flipped (natural scrolling) reports the other sign: turned back to the wheel's own.
        const int notches = e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.wheel.y : e.wheel.y;
        if (notches != 0 && OnMouseWheel) OnMouseWheel(notches);
        break;
    }
    case SDL_WINDOWEVENT:
        if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
            ClientWidth = e.window.data1;
            ClientHeight = e.window.data2;
            if (OnResize) OnResize();
        } else if (e.window.event == SDL_WINDOWEVENT_EXPOSED) {
            Paint();
        }
        break;
    default:
        break;
    }
}

TApplication::TApplication() {
    Application = this;
}

TApplication::~TApplication() {
    DestroyForms();
    SDL_Quit();
    if (Application == this) Application = nullptr;
}

void TApplication::Initialize() {
    SDL_SetHint(SDL_HINT_VIDEO_X11_NET_WM_BYPASS_COMPOSITOR, "0");
    // Without a Wayland session, only X11 can show the window: asking for it alone keeps the
    // other drivers' probes from writing to stderr.
    if (!std::getenv("SDL_VIDEODRIVER") && !std::getenv("WAYLAND_DISPLAY"))
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        Halt(1, std::string("cannot open the display: ") + SDL_GetError());
    }
    // Without a display SDL falls back to drivers that show nothing; that is only wanted when
    // asked for by name (SDL_VIDEODRIVER=offscreen).
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (!std::getenv("SDL_VIDEODRIVER") &&
        (driver == "offscreen" || driver == "dummy" || driver == "evdev")) {
        SDL_Quit();
        Halt(1, "cannot open the display: no X11 or Wayland display found (is DISPLAY set?)");
    }
    SDL_StartTextInput();
}

void TApplication::AddForm(std::unique_ptr<TForm> form) {
    Forms.push_back(std::move(form));
    if (!MainForm) MainForm = Forms.back().get();
}

void TApplication::FireCreate(TForm& form) {
    try {
        if (form.OnCreate) form.OnCreate();
    } catch (const std::exception& e) {
        IsCreateFailed = true;
        ShowException(e);
    }
}

void TApplication::Run() {
    if (!MainForm) return;
    // The window becomes the active one as it is shown: activation comes before any paint
    // request the showing queued, which the render loop then processes itself.
    MainForm->Show();
    if (!MainForm->Activated) {
        MainForm->Activated = true;
        if (MainForm->OnActivate) MainForm->OnActivate();
    }
    // Without a render loop (or after it), wait for events until the end.
    SDL_Event e;
    while (!IsTerminated) {
        if (!SDL_WaitEventTimeout(&e, 100)) continue;
        if (e.type == SDL_QUIT)
            Terminate();
        else if (MainForm)
            MainForm->Dispatch(&e);
    }
}

void TApplication::ProcessMessages() {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
        if (e.type == SDL_QUIT) {
            Terminate();
            continue;
        }
        if (MainForm) MainForm->Dispatch(&e);
    }
}

void TApplication::WaitMessage(std::chrono::milliseconds Timeout) {
    // Without an event to fill in, SDL only looks: the event stays queued.
    SDL_WaitEventTimeout(nullptr, static_cast<int>(Timeout.count()));
}

void TApplication::DestroyForms() {
    while (!Forms.empty()) {
        const std::unique_ptr<TForm> form = std::move(Forms.back());
        Forms.pop_back();
        if (form.get() == MainForm) MainForm = nullptr;
        if (form->OnDestroy) form->OnDestroy();
    }
}

std::string TApplication::ExeName() const {
    char buf[4096];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

void TApplication::ShowException(const std::exception& e) {
    ShowMessageText(e.what());
}

void TApplication::ShowMessageText(const std::string& text) {
    PrintMessage(text);
    if (!MessageBoxesWanted()) return;
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
        SDL_Window* parent = MainForm && MainForm->HandleAllocated() ? MainForm->Handle() : nullptr;
        // SDL runs the box's own loop (in a child process for its X11 dialog) and returns when
        // it is dismissed; -1 when it found no way to show one.
        int shown = -1, signal = 0;
        {
            const TBoxSignals signals;
            shown =
                SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, Title.c_str(), text.c_str(), parent);
            signal = signals.Signal();
        }
        if (signal != 0) Halt(128 + signal);
        if (shown == 0) return;
    }
    if (std::find(Unshown.begin(), Unshown.end(), text) != Unshown.end()) return;
    Unshown.push_back(text);
    if (Unshown.size() > MaxUnshownMessages) Unshown.erase(Unshown.begin());
}

void Halt(int Code, const std::string& Reason) {
    if (!Reason.empty()) PrintMessage(Reason);
    throw THaltRequest{Code};
}

} // namespace platform
