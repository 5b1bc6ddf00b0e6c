// TGLForm, the main window, which carries the whole run of the program:
// - FormCreate switches the display mode, opens the OpenGL context, sets the fixed GL state and
//   loads the roster (LoadRoster, which also starts the one-second frames-per-second timer);
// - FormActivate runs the render loop (process pending messages, paint one frame) until the
//   application is terminated; painting runs RenderFrame, which runs UpdateFrame first (with
//   VELKOR_BENCH_FRAMES set it also times the frames and ends the run, see frame_bench.h). With
//   an empty roster (nothing to draw) each pass first waits up to 100 ms for an event;
// - the timer thread turns the frames painted in each second into Fps (atomics only);
// - FormDestroy releases the context, stops the timer and frees the players.
// main restores the display mode once the window is gone (main.cpp).
//
// Methods are split by concern: velkor1.cpp (life cycle and timer), ring.cpp (LoadRoster),
// frame_update.cpp (UpdateFrame, CheckCollision, CheckHit), scene.cpp (RenderFrame, DrawText,
// DrawBox), input.cpp (key, character and mouse handlers). Main thread only, except the timer.
#pragma once

#include "app/held_controls.h"
#include "platform/app.h"
#include "platform/periodic_timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TQ2Player;
class TTextLine;

// One player of the roster, in INI order. Angle is in degrees, 0 facing +x, never reduced
// modulo 360; Life counts hits left (4 at start, 0 dead).
struct TPlayerSlot {
    std::unique_ptr<TQ2Player> Player; // the slot's own; freed with the slot
    float X = 0, Y = 0;
    float Angle = 0;
    std::int32_t Life = 0;
};

class TGLForm : public platform::TForm {
public:
    TGLForm(); // wires the events; does not run FormCreate (the application fires OnCreate)
    ~TGLForm() override;

    // Event handlers.
    void FormCreate();
    void FormActivate();
    void FormPaint();
    void FormResize();
    void FormDestroy();
    void GLFormKeyDown(std::uint16_t& Key);
    void GLFormKeyUp(std::uint16_t& Key);
    void FormKeyPress(char& Key);
    void GLFormMouseDown(platform::TMouseButton Button, int X, int Y);
    void GLFormMouseMove(int X, int Y);
    void GLFormMouseUp();

    void LoadRoster();
    void UpdateFrame();
    void CheckCollision(int J, float X, float Y, float& NX, float& NY);
    void CheckHit(int J, float X, float Y);
    void RenderFrame();
    // S at (X, Y) of the overlay with the pixels of the font lists 32 .. 141 (the status line).
    void DrawText(int X, int Y, const std::string& S);
    void DrawBox(TQ2Player* Sender);
    // The messages the application could not show in a box (platform::TApplication::
    // UnshownMessages), drawn over the frame in a panel centred in the window: the caption on a
    // dark strip, then each message, wrapped to the window, in black on light grey; when they do
    // not all fit, the latest lines are kept. False (nothing drawn) when there is none, or no
    // current context with the font lists.
    bool DrawMessages();

    // Takes the frames painted since the last tick and stores them as Fps (timer thread).
    static void FpsTimerProc();

    // Fields, all zero / empty / false at creation except Current.
    std::unique_ptr<platform::TPeriodicTimer> Timer; // the one-second timer; none until started
    std::atomic<std::int32_t> FrameCount{0};
    std::atomic<std::int32_t> Fps{0};
    int ShownFps = 0;
    int MouseButton = 0; // 0 none, else button number + 1 (1 left, 2 right, 3 middle)
    int MouseX = 0, MouseY = 0;
    float CameraYaw = 0;   // degrees
    float CameraPitch = 0; // degrees
    std::vector<TPlayerSlot> Roster;
    int Current = -1;
    std::uint8_t InputFlags = 0; // the held controls, bits of HeldControls (held_controls.h)
    std::string StatusText;
    int HiddenCount = 0;
    bool ShowBoxes = false;
    // DrawText's lines, one for each text drawn in a frame, in order; made as needed.
    std::vector<std::unique_ptr<TTextLine>> TextLines;
    std::size_t TextLinesUsed = 0; // in the frame being drawn

    // The roster file: the executable's path with ".ini", or LaunchOptions.ConfigFile (tests
    // point it elsewhere).
    std::string IniFileName;
    // Players named on the command line (LaunchOptions.Players): when any, they replace the
    // roster file's [Velkor] entries, and the roster file may be absent unless it was named.
    std::vector<std::string> CommandLinePlayers;
    bool IniFileOptional = false;
    // [Options] Fullscreen: false runs in a window without switching the display mode.
    bool Fullscreen = true;
};

// The characters of the font lists FormCreate builds (BuildFontLists) and DrawText draws.
inline constexpr int FirstFontList = 32;
inline constexpr int FontListCount = 110;

// What the command line asked for; main sets it before the window is created, and the window
// takes it when it is made.
struct TLaunchOptions {
    std::string ConfigFile; // empty: the roster file beside the executable
    std::vector<std::string> Players;
};
extern TLaunchOptions LaunchOptions;

// The main window, valid from before FormCreate runs until the window is destroyed.
extern TGLForm* GLForm;
// Tick count of the last frame update, or of the activation that started the render loop.
extern std::uint32_t LastTick;
// The fog colour, RGBA.
extern const float FogColor[4];
// The application title: window caption, message-box caption and head of the status line.
extern const char* const ApplicationTitle;

// The fixed OpenGL state of the scene: blend function, depth test, back-face culling, 2D
// texturing, linear fog in FogColor from 100 to 500 units, repeating texture wrap.
void SetFixedGLState();
