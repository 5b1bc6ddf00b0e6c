// The application object and the form: the program's stand-in for a form framework, on SDL2.
//
// Loop contract (one thread, the main one): Application->Run() shows the main form and, the
// first time it is shown, fires its OnActivate once; the program's render loop runs inside that
// handler, calling ProcessMessages() and then Paint() until Terminated(). ProcessMessages()
// dispatches every pending event to the form's handlers and returns. Run() returns once the
// application is terminated; DestroyForms() then fires each form's OnDestroy and frees it.
//
// Events: key down / key up carry Windows virtual-key codes (see key_codes.h) and auto-repeat
// arrives as repeated key-downs; typed text arrives as OnKeyPress, one code-page-1252 byte per
// character (characters outside the code page are dropped); the mouse reports buttons and
// client-pixel positions, and SetMouseCapture keeps moves and the release coming while the
// pointer is outside the window; a file or folder dropped on the window arrives as OnDropFile
// with its path, one event per item of a drop (dropped text and the drop's start and end are
// not passed on). A key handler may read ShiftHeld, the Shift state that came with its event.
// The mouse wheel arrives as OnMouseWheel in whole notches, positive when the wheel is turned
// away from the user (whichever way the system's natural scrolling turns it).
//
// Failures: Halt() ends the program early through the normal exit path (forms destroyed, then
// main's shut-down, which restores the display). ShowException() writes the text as one line on
// stderr (PrintMessage, messages.h: the program's name first), then shows it in a modal message box
// (unless VELKOR_MESSAGE_BOX=0): the call returns once the box is dismissed (Return, Escape or its
// button), and the main thread does nothing else meanwhile; other threads (timers) run on.
// SIGTERM or SIGINT while the box is up ends the box and then the program, through Halt with
// status 128 + the signal's number (where the box cannot be ended, the process at once). When no
// box can be shown (no display, or neither of the message systems SDL knows is there), the text is
// kept in UnshownMessages() for the main form to draw.
#pragma once

#include "platform/font.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct SDL_Window;

namespace platform {

enum class TMouseButton { mbLeft = 0, mbRight = 1, mbMiddle = 2 };

class TForm {
public:
    TForm();
    virtual ~TForm();
    TForm(const TForm&) = delete;
    TForm& operator=(const TForm&) = delete;

    // Design-time properties, read when the native window is made.
    int Left = 0, Top = 0;
    int ClientWidth = 640, ClientHeight = 480;
    bool Borderless = true;
    std::string Caption;
    TFontSpec Font;

    std::function<void()> OnCreate, OnActivate, OnPaint, OnResize, OnDestroy;
    std::function<void(std::uint16_t&Key)> OnKeyDown, OnKeyUp;
    std::function<void(char& Key)> OnKeyPress;
    std::function<void(TMouseButton Button, int X, int Y)> OnMouseDown, OnMouseUp;
    std::function<void(int X, int Y)> OnMouseMove;
    std::function<void(const std::string& File)> OnDropFile;
    std::function<void(int Notches)> OnMouseWheel;

    // The native window, made (hidden, OpenGL-capable) on first use. The GL attributes of the
    // context must be set before this first call (gl_window.h does so).
    SDL_Window* Handle();
    bool HandleAllocated() const { return Window != nullptr; }
    void Show();
    // Fires OnPaint.
    void Paint();
    void SetMouseCapture();
    void ReleaseMouseCapture();
    // The font of the form, opened once and shared with whoever draws text in it.
    std::shared_ptr<TFontFace> FontFace();

    // Dispatch of one native event addressed to this form (used by the application).
    void Dispatch(const void* sdlEvent);
    bool Activated = false;
    // Whether a Shift key was down with the key event being handled (OnKeyDown, OnKeyUp); the
    // state of the last key event otherwise.
    bool ShiftHeld = false;

private:
    void DispatchEvent(const void* sdlEvent);
    SDL_Window* Window = nullptr;
    std::shared_ptr<TFontFace> Face;
};

// Thrown by Halt: unwinds to main, which ends the program with Code.
struct THaltRequest {
    int Code;
};

class TApplication {
public:
    TApplication();
    ~TApplication();

    void Initialize();
    std::string Title;

    // Constructs a form, stores it in Ref, makes the first one the main form, then fires its
    // OnCreate. An exception from OnCreate is shown (ShowException), CreateFailed() becomes
    // true and creation goes on.
    // The application owns the form until DestroyForms; Ref is a plain pointer to it.
    template <class T> void CreateForm(T*& Ref) {
        auto form = std::make_unique<T>();
        T* const made = form.get();
        AddForm(std::move(form));
        Ref = made;
        FireCreate(*made);
    }

    // Whether an OnCreate raised: the start failed, so the program ends with a non-zero status
    // however it is ended afterwards (main.cpp).
    bool CreateFailed() const { return IsCreateFailed; }
    void Run();
    void ProcessMessages();
    // Waits until an event is pending (left for ProcessMessages) or Timeout has passed.
    void WaitMessage(std::chrono::milliseconds Timeout);
    void Terminate() { IsTerminated = true; }
    bool Terminated() const { return IsTerminated; }
    // Frees every form, each after its OnDestroy.
    void DestroyForms();

    // Full path of the running executable.
    std::string ExeName() const;
    void ShowException(const std::exception& e);
    void ShowMessageText(const std::string& text);
    // The texts no box could show, oldest first, each once; they stay to the end of the run.
    // Only the last MaxUnshownMessages are kept.
    const std::vector<std::string>& UnshownMessages() const { return Unshown; }
    static constexpr std::size_t MaxUnshownMessages = 8;

    TForm* MainForm = nullptr;

private:
    void AddForm(std::unique_ptr<TForm> form);
    void FireCreate(TForm& form);
    std::vector<std::unique_ptr<TForm>> Forms; // in creation order
    std::vector<std::string> Unshown;
    bool IsTerminated = false;
    bool IsCreateFailed = false;
};

extern TApplication* Application;

// Ends the program at once through the normal exit path with this exit status; Reason, when not
// empty, is written as one line on stderr (PrintMessage, messages.h).
[[noreturn]] void Halt(int Code, const std::string& Reason = {});

} // namespace platform
