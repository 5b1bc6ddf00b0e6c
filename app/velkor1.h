// TGLForm, the main window, which carries the whole run of the program. Every member is defined
// in velkor1.cpp; the work is in plain functions on the window's records, each in the file its
// header names:
// - scene.h: the players (TPlayerSlot), the camera, culling and the scene's passes;
// - overlay.h: the status line, the radar and the message panel drawn over the scene;
// - frame_update.h: the players' simulation step;
// - ring.h: the roster's players loaded and stood on the ring (roster_file.h reads the file);
// - held_controls.h: the keys held down; screenshot.h: F12's picture; recording.h: Shift+F12's
//   recording of the window;
// - live_reload.h: the players' files loaded again when they change on disk;
// - player_choices.h: what the model maker's keys (F2 to F8) change of the selected player;
//   notice.h: the line that says so for a moment; help_panel.h: F1's list of the controls.
//
// Life: FormCreate reads the roster file (ReadRoster, its one reading), switches the display
// mode, opens the OpenGL context, sets the fixed GL state and loads the roster (LoadRoster,
// which also starts the one-second frames-per-second timer); FormDestroy releases the context,
// stops the timer and frees the players. main restores the display mode once the window is gone
// (main.cpp).
//
// The path of a frame, hop by hop:
//   main: TApplication::Run shows the window and fires its OnActivate once;
//   FormActivate, the render loop, until the application is terminated: ProcessMessages (the
//     key and mouse handlers below run here), then Paint, as the form's loop contract has it
//     (platform/app.h; the platform paints on an expose event too);
//   TForm::Paint fires OnPaint, which is FormPaint, the paint handler: RenderFrame;
//   RenderFrame, the frame's steps in order: ReloadChangedFiles (live_reload.h), UpdateFrame
//     (the clock, the status text and StepPlayers), BeginScene (the camera), CullPlayers,
//     DrawScene, DrawOverlays, the screenshot F12 asked for, the frame of the recording Shift+F12
//     started (RecordFrame, recording.h), SwapGL.
// With an empty roster (nothing to draw) each pass of the loop first waits up to 100 ms for an
// event, and a frame shows only the messages no box could show, if any. With
// VELKOR_BENCH_FRAMES set the loop also times the frames and ends the run (frame_bench.h).
//
// Main thread only, except the timer thread, which turns the frames painted in each second into
// Fps (atomics only), and the recordings' encoder threads (recording.h), which share nothing but
// their frame queues with the window.
#pragma once

#include "app/held_controls.h"
#include "app/live_reload.h"
#include "app/notice.h"
#include "app/overlay.h"
#include "app/recording.h"
#include "app/roster_file.h"
#include "app/scene.h"
#include "models/player_pose.h"
#include "platform/app.h"
#include "platform/periodic_timer.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TQ2Player;

class TGLForm : public platform::TForm {
public:
    TGLForm(); // wires the events; does not run FormCreate (the application fires OnCreate)
    ~TGLForm() override;

    // Event handlers. The key and mouse handlers change only what the next frame reads: the
    // held-control flags, the selection, the selected player's name, the debug-box, help and
    // lighting switches, the camera angles and distance, the notice, and what the model maker's
    // keys choose for the selected player (player_choices.h: its skin, weapon, animation and
    // clock). No handler consumes its key: the code passed in is left unchanged.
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
    // A file or folder dropped on the window: the player (or model alone) it stands for
    // (RosterEntryForDrop, roster_file.h: as on the command line) joins the ring (AddPlayer).
    // What cannot be opened raises its message, naming the file, which the platform shows as it
    // shows any handler's (platform/app.h: the stderr line, then the message box or the message
    // panel); the roster stays as it was.
    void FormDropFile(const std::string& File);

    // Notches of the wheel turned away from the user bring the camera nearer, towards the user
    // farther: a quarter of an octave each (2^(1/4), about 1.19 times), from NearestCameraDistance
    // to FarthestCameraDistance (scene.h). Shows the distance as the notice.
    void GLFormMouseWheel(int Notches);

    // Puts Text up as the notice (notice.h): it shows, under the status line, for
    // NoticeMilliseconds from now, in place of any notice showing.
    void ShowNotice(const std::string& Text);

    // What F2 to F8 (Key) change of the selected player, with Shift held the other way round
    // (player_choices.h; Shift+F7 and Shift+F8 halve and double its speed), said by the notice;
    // the messages of the files passed over because they do not load, or of a folder that cannot
    // be listed, go to stderr. Needs a roster.
    void ChooseForSelected(std::uint16_t Key);
    // How the selected player is drawn (player_choices.h), said by the notice: F10 its next view
    // (Shift: the previous), F11 its normals, Shift+F9 its bounding box. Needs a roster.
    void ViewForSelected(std::uint16_t Key);

    // Side by side (Shift+F11, velkor --compare): the selected player and the next one of the
    // roster stand side by side where the selected one stood, 56 units apart, both facing the
    // camera, which looks at the middle between them along the selected one's heading; the
    // second follows the first's animation in step (TPlayerPose::FollowPose, every frame: same
    // frame, same blend, same choice, pause and speed) and is drawn in its view (F10, F11,
    // Shift+F9), so the model maker's keys on the first act on both. Said by the notice ("side by
    // side: A and B"). Nothing with fewer than two players. EndComparison gives both back their
    // places and headings on the ring ("back to the ring"), and the second its own animation and
    // view as they were when the comparison started; a player dropped on the window ends it first.
    void StartComparison();
    void EndComparison();
    // The second of the pair side by side takes the first's pose (each frame, before drawing).
    void FollowInComparison();

    // Reads IniFileName, once: sets Fullscreen and Lighting and keeps the rest in RosterFile for
    // LoadRoster; ends the program (platform::Halt, one line) when the file cannot be read, unless
    // it may be absent and is. Reports a repeated [Velkor] key on stderr.
    void ReadRoster();
    // Loads the players of RosterFile (reading the file first when ReadRoster has not) and
    // consumes it: the entries' players (ring.h), then the one-second frames-per-second timer.
    // Players named on the command line (CommandLinePlayers, RosterEntryForPlayer) replace the
    // file's entries; an entry whose body skin is a weapon's or an icon by its name gets a note
    // on stderr (BodySkinNote, roster_file.h). The players' folders are watched for live reload.
    // Of the file's entries, a model or skin that fails to load raises out of LoadRoster with the
    // loader's message. Of the command line's, one that cannot be opened or loaded is left out:
    // its message goes to stderr, the first one also to the notice ("... (and N more players
    // that do not load)" when there are more); only when none loads does the last message raise
    // out of LoadRoster (the others on stderr before it). On a raise Roster stays empty, Current
    // -1 and no timer runs. Needs the window's GL context current (players make textures).
    void LoadRoster();
    // Loads the player of Entry (LoadPlayer, ring.h), adds it at the end of the roster with four
    // lives, lays the ring out again for the new count (LayOutRing), selects it and watches its
    // folders for live reload; starts the frames-per-second timer when none runs (a roster that
    // failed to load). Raises what LoadPlayer raises, the roster unchanged then. Needs the window's
    // GL context current.
    void AddPlayer(const TRosterEntry& Entry);
    // The players' files changed on disk loaded again (TLiveReload::Poll); a file that no longer
    // loads is reported once (ReportReloadFailure).
    void ReloadChangedFiles();
    // Text as one line on stderr and as a notice (ShowNotice): a reload's failure, which must
    // not stop the frames as a message box would.
    void ReportReloadFailure(const std::string& Text);
    // The time since the last update (LastTick); when any has passed, the status text (on a
    // change of Fps) and one StepPlayers (frame_update.h) of the roster.
    void UpdateFrame();
    // The frame (see the top of this file); without a roster, only the messages no box could
    // show, presented only when there are any.
    void RenderFrame();
    // The status line, the radar, the notice while it lasts (notice.h), the help panel while
    // ShowHelp is on (help_panel.h) and the messages no box could show (DrawMessages), in that
    // order over the scene of Camera.
    void DrawOverlays(const TCamera& Camera);
    // S at (X, Y) of the overlay with the pixels of the font lists (TTextLines::Draw).
    void DrawText(int X, int Y, const std::string& S);
    // The players' OnDraw hook: the debug box (DrawDebugBox, scene.h) while ShowBoxes is on.
    void DrawBox(TQ2Player* Sender);
    // The messages the application could not show in a box (platform::TApplication::
    // UnshownMessages) in the message panel over the frame (overlay.h); false when nothing is
    // drawn.
    bool DrawMessages();

    // Shift+F12: starts recording the window (recording.h) as it is now, or stops the recording
    // running (StopRecording). Needs the GL context current.
    void ToggleRecording();
    // Stops the recording running and hands it to SavingRecordings, its encoder thread saving it;
    // Why, when not empty, as the notice.
    void StopRecording(const std::string& Why);
    // RenderFrame's step for the recordings, once the frame is drawn: the frame for the running
    // one (which stops, to be saved, when the window's size is no longer its own or it has its
    // 60 seconds, and at once when its encoder has failed), then ReportSavedRecordings.
    void RecordFrame();
    // Each recording of SavingRecordings whose save is done (with Wait, every one, waiting for
    // it) leaves it: the path saved on stdout and as the notice, or the failure on stderr and as
    // the notice.
    void ReportSavedRecordings(bool Wait);

    // Takes the frames painted since the last tick and stores them as Fps (timer thread).
    static void FpsTimerProc();
    // Starts the one-second timer of FpsTimerProc (in place of any running).
    void StartFpsTimer();

    // Fields, all zero / empty / false at creation except Current.
    std::unique_ptr<platform::TPeriodicTimer> Timer; // the one-second timer; none until started
    std::atomic<std::int32_t> FrameCount{0};
    std::atomic<std::int32_t> Fps{0};
    int ShownFps = 0;
    int MouseButton = 0; // 0 none, else button number + 1 (1 left, 2 right, 3 middle)
    int MouseX = 0, MouseY = 0;
    float CameraYaw = 0;   // degrees
    float CameraPitch = 0; // degrees
    int CameraNotches = 0; // the wheel's notches towards the selected player (GLFormMouseWheel)
    float CameraDistance = DefaultCameraDistance; // from the centre of view, world units
    std::vector<TPlayerSlot> Roster;
    int Current = -1;
    std::uint8_t InputFlags = 0; // the held controls, bits of HeldControls (held_controls.h)
    std::string StatusText;
    int HiddenCount = 0;
    bool ShowBoxes = false;
    // The players' textured pass lit by the scene's light (scene.h): [Options] Lighting=1 of the
    // roster file at start, then F9 turns it on and off.
    bool Lighting = false;
    bool ShowHelp = false; // F1's help panel
    // The pair side by side (StartComparison): the roster places of the first and the second,
    // their places and headings on the ring, and the camera's view point between them.
    struct TComparison {
        int First = 0, Second = 0;
        float X[2] = {}, Y[2] = {}, Angle[2] = {};
        TViewPoint Middle;
        TAnimationState SecondsOwn; // the second's animation before it followed the first
        struct {
            TModelView View = TModelView::Textured;
            bool Normals = false, Bounds = false;
        } SecondsView; // and its view
    };
    std::optional<TComparison> Comparison;
    bool CompareAtStart = false; // LaunchOptions.Compare: StartComparison once the roster loads
    TNotice Notice;              // the notice last put up (ShowNotice)
    std::unique_ptr<TRecording> Recording; // Shift+F12's while it takes frames; else none
    std::vector<std::unique_ptr<TRecording>> SavingRecordings; // stopped, their files being saved

    TTextLines TextLines;   // the overlays' texts, in the window's font
    TSlicePolicy Slices;    // when the players go to the rasteriser, for this machine
    TLiveReload LiveReload; // watches the players' folders from LoadRoster on

    // The roster file: the executable's path with ".ini", or LaunchOptions.ConfigFile (tests
    // point it elsewhere).
    std::string IniFileName;
    // Players named on the command line (LaunchOptions.Players): when any, they replace the
    // roster file's [Velkor] entries, and the roster file may be absent unless it was named.
    std::vector<std::string> CommandLinePlayers;
    bool IniFileOptional = false;
    // [Options] Fullscreen: false runs in a window without switching the display mode.
    bool Fullscreen = true;
    // The roster file as ReadRoster read it, until LoadRoster takes it.
    std::optional<TRosterFile> RosterFile;
};

// What the command line asked for; main sets it before the window is created, and the window
// takes it when it is made.
struct TLaunchOptions {
    std::string ConfigFile; // empty: the roster file beside the executable
    std::vector<std::string> Players;
    bool Compare = false; // --compare: the first two players start side by side
};
extern TLaunchOptions LaunchOptions;

// The main window, valid from before FormCreate runs until the window is destroyed.
extern TGLForm* GLForm;
// Tick count of the last frame update, or of the activation that started the render loop.
extern std::uint32_t LastTick;
// The application title: window caption, message-box caption and head of the status line.
extern const char* const ApplicationTitle;
