#include "app/velkor1.h"

#include "app/config_files.h"

#include "app/frame_bench.h"
#include "app/roster_file.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "gl/text_line.h"
#include "models/q2_player.h"
#include "platform/app.h"
#include "platform/clock.h"

#include <chrono>
#include <filesystem>

TLaunchOptions LaunchOptions;
TGLForm* GLForm = nullptr;
std::uint32_t LastTick = 0;
const float FogColor[4] = {0.0f, 0.0f, 0.5f, 1.0f};
const char* const ApplicationTitle = "Velkor";

namespace {
// The roster file beside the executable or, for an installed program, in the XDG config
// folders or the installation's data folder (config_files.h).
std::string IniNextToExecutable() {
    if (!platform::Application) return {};
    const std::string exe = platform::Application->ExeName();
    if (exe.empty()) return {};
    return FindRosterFile(exe, VELKOR_DATA_FROM_BIN);
}
} // namespace

TGLForm::TGLForm() {
    Left = 0;
    Top = 0;
    ClientWidth = 640;
    ClientHeight = 480;
    Borderless = true;
    Caption = platform::Application && !platform::Application->Title.empty()
                  ? platform::Application->Title
                  : ApplicationTitle;
    Font = platform::TFontSpec{"Arial", -11, true, 0x000000};
    IniFileName =
        LaunchOptions.ConfigFile.empty() ? IniNextToExecutable() : LaunchOptions.ConfigFile;
    CommandLinePlayers = LaunchOptions.Players;
    IniFileOptional = !CommandLinePlayers.empty() && LaunchOptions.ConfigFile.empty();

    OnCreate = [this] { FormCreate(); };
    OnActivate = [this] { FormActivate(); };
    OnPaint = [this] { FormPaint(); };
    OnResize = [this] { FormResize(); };
    OnDestroy = [this] { FormDestroy(); };
    OnKeyDown = [this](std::uint16_t& key) { GLFormKeyDown(key); };
    OnKeyUp = [this](std::uint16_t& key) { GLFormKeyUp(key); };
    OnKeyPress = [this](char& key) { FormKeyPress(key); };
    OnMouseDown = [this](platform::TMouseButton b, int x, int y) { GLFormMouseDown(b, x, y); };
    OnMouseMove = [this](int x, int y) { GLFormMouseMove(x, y); };
    OnMouseUp = [this](platform::TMouseButton, int, int) { GLFormMouseUp(); };
}

TGLForm::~TGLForm() {
    // FormDestroy normally ran already; this only covers a form freed without it (tests).
    Timer.reset();
    Roster.clear();
    if (GLForm == this) GLForm = nullptr;
}

void SetFixedGLState() {
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    glEnable(GL_TEXTURE_2D);
    glEnable(GL_FOG);
    glFogi(GL_FOG_MODE, GL_LINEAR);
    glFogf(GL_FOG_START, 100.0f);
    glFogf(GL_FOG_END, 500.0f);
    glFogf(GL_FOG_DENSITY, 0.5f);
    glFogfv(GL_FOG_COLOR, FogColor);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
}

void TGLForm::FormCreate() {
    Fullscreen = ReadFullscreenOption(IniFileName);
    if (Fullscreen) SetDisplayMode(640, 480, 32);
    ClearColor[2] = 0.5f; // the fog's red, green and blue, alpha 0
    ZFar = 500.0;
    if (!InitOpenGL(*this)) platform::Halt(1, "no OpenGL rendering context for the window");
    ResizeViewport(ClientWidth, ClientHeight);
    BuildFontLists(*FontFace(), FirstFontList, FontListCount);
    SetFixedGLState();
    LoadRoster();
}

void TGLForm::FormActivate() {
    LastTick = platform::GetTickCount();
    TFrameBench bench;
    do {
        // Frames follow each other back to back; but with nothing to draw (a failed start left
        // the roster empty) the loop waits for the next event rather than spin a core.
        if (Roster.empty()) platform::Application->WaitMessage(std::chrono::milliseconds(100));
        platform::Application->ProcessMessages();
        Paint();
        if (Current >= 0 && bench.FramePresented()) platform::Application->Terminate();
    } while (!platform::Application->Terminated());
}

void TGLForm::FormPaint() {
    RenderFrame();
}

void TGLForm::FormResize() {
    ResizeViewport(ClientWidth, ClientHeight);
}

void TGLForm::FormDestroy() {
    TextLines.clear(); // their textures go while the context is current
    DoneOpenGL();
    Timer.reset(); // joins the timer thread: no tick runs after this
    Current = -1;
    Roster.clear(); // the players, after the context: their tag textures go with it
}

void TGLForm::FpsTimerProc() {
    if (TGLForm* form = GLForm) form->Fps.store(form->FrameCount.exchange(0));
}
