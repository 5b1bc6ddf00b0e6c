/*
 * Runs the main window: it opens OpenGL, loads the players and draws frames back to back until the
 * application terminates. FormCreate prepares everything, then FormActivate holds the loop, in
 * which each pass handles the waiting events and paints. RenderFrame reloads changed files, moves
 * the players, draws scene and overlays, saves what was asked for and swaps. Key and mouse
 * handlers mostly change state that the next frame reads: the roster, Current, the camera and
 * InputFlags. A negative Current means that there is no player to draw. The timer thread shares
 * only the atomic frame counters with the rest.
 */
#include "app/velkor1.h"

#include "app/command_line.h"
#include "app/config_files.h"
#include "app/frame_bench.h"
#include "app/frame_update.h"
#include "app/help_panel.h"
#include "app/player_choices.h"
#include "app/recording.h"
#include "app/ring.h"
#include "app/roster_file.h"
#include "app/screenshot.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/q2_player.h"
#include "platform/app.h"
#include "platform/archive.h"
#include "platform/clock.h"
#include "platform/exceptions.h"
#include "platform/key_codes.h"
#include "platform/messages.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <iostream>

// Has to be filled in before the form is constructed, since the constructor copies the config
// file, the players and the comparison switch out of it.
TLaunchOptions LaunchOptions;
// How the timer's static callback finds the form; while it is null a tick does nothing.
TGLForm* GLForm = nullptr;
// The tick, in milliseconds, at which UpdateFrame last ran; the notice is timed against it as
// well.
std::uint32_t LastTick = 0;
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

// TextLines is given a function rather than a font face, so the face is looked up when the text
// drawing asks for it.
TGLForm::TGLForm() : TextLines([this] { return FontFace(); }), Slices(RasteriserThreads()) {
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
    CompareAtStart = LaunchOptions.Compare;
    // The roster file may be missing only when players were named on the command line and no
    // config file was. A config file named explicitly is still required, even beside named
    // players.
    IniFileOptional = !CommandLinePlayers.empty() && LaunchOptions.ConfigFile.empty();

    // The handlers hold this form's address, so the form has to stay where it was constructed.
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
    OnDropFile = [this](const std::string& file) { FormDropFile(file); };
    OnMouseWheel = [this](int notches) { GLFormMouseWheel(notches); };
}

TGLForm::~TGLForm() {
    // FormDestroy normally ran already; this only covers a form freed without it (tests).
    Timer.reset();
    Roster.clear();
    // Only the form that GLForm points to clears it, so freeing another form leaves the pointer
    // intact.
    if (GLForm == this) GLForm = nullptr;
}

// The order matters. The roster file is read first because it decides the display mode, and the GL
// calls can only follow InitOpenGL, which makes the context they act on.
void TGLForm::FormCreate() {
    ReadRoster();
    if (Fullscreen) SetDisplayMode(640, 480, 32);
    ClearColor[2] = 0.5f; // the fog's red, green and blue, alpha 0
    ZFar = 500.0;
    if (!InitOpenGL(*this)) platform::Halt(1, "no OpenGL rendering context for the window");
    ResizeViewport(ClientWidth, ClientHeight);
    BuildFontLists(*FontFace(), FirstFontList, FontListCount);
    SetFixedGLState();
    LoadRoster();
}

// Only reads the settings and entries. The players themselves are loaded later by LoadRoster,
// which takes the parsed file out of RosterFile.
void TGLForm::ReadRoster() {
    try {
        RosterFile = ReadRosterFile(IniFileName, IniFileOptional);
    } catch (const platform::Exception& e) {
        platform::Halt(1, e.what());
    }
    Fullscreen = RosterFile->Fullscreen;
    Lighting = RosterFile->Lighting;
    // With an optional file the entries are replaced by the command line's players, so warnings
    // about them would be noise.
    if (!IniFileOptional) {
        for (const std::string& warning : RosterFile->Warnings)
            platform::PrintMessage(warning);
    }
}

// Builds the players in a local ring and moves it into Roster only at the end, so an exception on
// the way leaves the roster as it was.
void TGLForm::LoadRoster() {
    // Each archive the players come from is opened and its directory read once for them all.
    const platform::TArchiveSession archives;
    if (!RosterFile) ReadRoster(); // a form made without FormCreate (tests, benchmarks)
    // The parsed file is used up here: a second call finds RosterFile empty and reads the file
    // again.
    TRosterFile roster = std::move(*RosterFile);
    RosterFile.reset();
    std::vector<TPlayerSlot> ring;
    if (CommandLinePlayers.empty()) {
        for (const TRosterEntry& entry : roster.Entries)
            if (const std::string note = BodySkinNote(entry); !note.empty())
                platform::PrintMessage(note);
        ring = LoadRing(roster.Entries, FontFace(), Font);
    } else {
        // Players named on the command line replace the file's entries; one that cannot be
        // loaded is told and left out, unless none loads.
        std::vector<std::string> failures;
        for (const std::string& player : CommandLinePlayers) {
            try {
                const TRosterEntry entry = RosterEntryForPlayer(player);
                if (const std::string note = BodySkinNote(entry); !note.empty())
                    platform::PrintMessage(note);
                ring.push_back(LoadPlayer(entry, FontFace(), Font));
            } catch (const std::exception& e) {
                failures.emplace_back(e.what());
            }
        }
        // When none of three players loads, the first two errors are printed and the third is
        // thrown, so each is told once.
        if (ring.empty() && !failures.empty()) {
            // The last failure is the start's error, shown as any start-up error is.
            const std::string last = failures.back();
            failures.pop_back();
            for (const std::string& failure : failures)
                platform::PrintMessage(failure);
            throw platform::Exception(last);
        }
        for (const std::string& failure : failures)
            platform::PrintMessage(failure);
        // The notice has room for one error: with three failures it shows the first, followed by
        // "(and 2 more players that do not load)". The full list has gone out as messages.
        if (!failures.empty())
            ShowNotice(failures.size() == 1
                           ? failures.front()
                           : failures.front() + " (and " + std::to_string(failures.size() - 1) +
                                 " more players that do not load)");
        // Laid out only after the loop, when it is known how many players did load.
        LayOutRing(ring);
    }
    if (ring.empty()) platform::Halt(1, "No player could be loaded from " + IniFileName);
    // The hook captures the form, not the slot, so it stays valid when slots move inside the
    // vector. DrawBox checks ShowBoxes at each call, so the Insert key needs no new hooks.
    for (TPlayerSlot& slot : ring)
        slot.Player->OnDraw = [this](TQ2Player* sender) { DrawBox(sender); };
    Roster = std::move(ring);
    Current = 0;
    // Dropped without EndComparison, since the places it saved belong to the players just
    // replaced.
    Comparison.reset();
    LiveReload.Watch(Roster);
    StartFpsTimer();
    if (CompareAtStart) StartComparison();
}

// Moves the selected player and the next one in roster order side by side, saving first what
// EndComparison has to put back. Does nothing with fewer than two players. The pair is kept as
// roster indices, so the roster's order must not change while it stands.
void TGLForm::StartComparison() {
    const int count = static_cast<int>(Roster.size());
    if (Current < 0 || count < 2) return;
    // An open pair is ended first; otherwise the places saved below would be the side-by-side ones
    // and the ring places would be lost.
    EndComparison();
    TComparison pair;
    pair.First = Current;
    // Wraps round at the end: with five players and the last one (4) selected, the second is
    // player 0.
    pair.Second = (Current + 1) % count;
    const TPlayerSlot& first = Roster[static_cast<std::size_t>(pair.First)];
    pair.Middle = ViewPointOf(first);
    // The camera looks along the first's heading: its right is the heading turned a quarter
    // clockwise. The first stands on the left, the second on the right, both facing the camera.
    constexpr double HalfApart = 28;
    const double a = first.Angle * std::numbers::pi / 180;
    // For a heading of 0 this gives (0, -1). The first player then stands at Y + 28 and the second
    // at Y - 28, both at the X of the middle.
    const double rightX = std::sin(a), rightY = -std::cos(a);
    for (int k = 0; k < 2; ++k) {
        TPlayerSlot& slot = Roster[static_cast<std::size_t>(k == 0 ? pair.First : pair.Second)];
        pair.X[k] = slot.X;
        pair.Y[k] = slot.Y;
        pair.Angle[k] = slot.Angle;
        const double side = k == 0 ? -HalfApart : HalfApart;
        slot.X = static_cast<float>(pair.Middle.X + side * rightX);
        slot.Y = static_cast<float>(pair.Middle.Y + side * rightY);
        slot.Angle = pair.Middle.Angle + 180;
    }
    const TPlayerSlot& second = Roster[static_cast<std::size_t>(pair.Second)];
    // Only the second's animation and view are saved, because only they are overwritten by
    // FollowInComparison. Changes made to the first during the comparison remain afterwards.
    pair.SecondsOwn = second.Player->AnimationState();
    pair.SecondsView = {second.View, second.Normals, second.Bounds};
    // Set before the call below, which returns at once when there is no comparison.
    Comparison = pair;
    FollowInComparison();
    ShowNotice("side by side: " + Roster[static_cast<std::size_t>(pair.First)].Tag.Name + " and " +
               Roster[static_cast<std::size_t>(pair.Second)].Tag.Name);
}

// Puts both players back on their saved places and gives the second its own animation and view
// again. Without a comparison it returns silently, so callers need not check first.
void TGLForm::EndComparison() {
    if (!Comparison) return;
    const TComparison pair = *Comparison;
    Comparison.reset();
    for (int k = 0; k < 2; ++k) {
        const auto i = static_cast<std::size_t>(k == 0 ? pair.First : pair.Second);
        // An index beyond the present roster is skipped rather than followed.
        if (i >= Roster.size()) continue;
        Roster[i].X = pair.X[k];
        Roster[i].Y = pair.Y[k];
        Roster[i].Angle = pair.Angle[k];
        if (k == 1) {
            Roster[i].Player->SetAnimationState(pair.SecondsOwn);
            Roster[i].View = pair.SecondsView.View;
            Roster[i].Normals = pair.SecondsView.Normals;
            Roster[i].Bounds = pair.SecondsView.Bounds;
        }
    }
    ShowNotice("back to the ring");
}

// Copies pose and view from the first to the second. It has to run after whatever may have changed
// the first, which is why both UpdateFrame and RenderFrame call it.
void TGLForm::FollowInComparison() {
    if (!Comparison) return;
    const TPlayerSlot& first = Roster[static_cast<std::size_t>(Comparison->First)];
    TPlayerSlot& second = Roster[static_cast<std::size_t>(Comparison->Second)];
    second.Player->FollowPose(*first.Player);
    second.View = first.View;
    second.Normals = first.Normals;
    second.Bounds = first.Bounds;
}

void TGLForm::StartFpsTimer() {
    // The period is one second, so the frames counted between two ticks are the frames per second
    // without any division.
    Timer = std::make_unique<platform::TPeriodicTimer>(std::chrono::milliseconds(1000),
                                                       &TGLForm::FpsTimerProc);
}

void TGLForm::FormDropFile(const std::string& File) {
    // An archive dropped is opened and its directory read once for the whole load.
    const platform::TArchiveSession archives;
    AddPlayer(RosterEntryForDrop(File));
}

void TGLForm::AddPlayer(const TRosterEntry& Entry) {
    // Loaded before anything else is touched: if this throws, the roster, the selection and an
    // open comparison stay as they were.
    TPlayerSlot slot = LoadPlayer(Entry, FontFace(), Font);
    // Ended before the roster grows, while the saved places still belong to the ring they came
    // from.
    EndComparison();
    slot.Player->OnDraw = [this](TQ2Player* sender) { DrawBox(sender); };
    Roster.push_back(std::move(slot));
    LayOutRing(Roster);
    // The player just added becomes the selected one.
    Current = static_cast<int>(Roster.size()) - 1;
    LiveReload.Watch(Roster);
    // There is no timer yet if no roster was loaded before this player came.
    if (!Timer) StartFpsTimer();
}

// Returns only once the application has terminated, so the whole run of the window takes place
// inside this handler.
void TGLForm::FormActivate() {
    // Taken afresh so that the first frame does not count the loading time as time passed for the
    // players.
    LastTick = platform::GetTickCount();
    TFrameBench bench;
    do {
        // Frames follow each other back to back; but with nothing to draw (a failed start left
        // the roster empty) the loop waits for the next event rather than spin a core.
        if (Roster.empty()) platform::Application->WaitMessage(std::chrono::milliseconds(100));
        platform::Application->ProcessMessages();
        Paint();
        // The benchmark is asked only while there are players, so passes that draw none do not
        // count as its frames.
        if (Current >= 0 && bench.FramePresented()) platform::Application->Terminate();
    } while (!platform::Application->Terminated());
}

void TGLForm::FormPaint() {
    RenderFrame();
}

// Draws one frame, in a fixed order: players are moved before the camera is placed behind them,
// culled before DrawScene reads Visible, and pictures are taken after the overlays but before the
// swap, as the back buffer's contents are undefined after it.
void TGLForm::RenderFrame() {
    TextLines.StartFrame();
    // Without players only waiting messages are shown. If there are none, nothing is swapped and
    // the window keeps its last picture.
    if (Current < 0) {
        if (platform::Application && !platform::Application->UnshownMessages().empty()) {
            glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
            if (DrawMessages()) SwapGL();
        }
        return;
    }
    ReloadChangedFiles();
    UpdateFrame();
    // UpdateFrame returns early when no millisecond has passed; this call still carries over a
    // view that a key has just changed.
    FollowInComparison();
    FrameCount.fetch_add(1);
    const TCamera camera =
        BeginScene(Comparison ? Comparison->Middle : ViewPointOf(Roster[Current]), CameraYaw,
                   CameraPitch, CameraDistance);
    HiddenCount = CullPlayers(camera, Roster);
    DrawScene(camera, Roster, Current, Slices, SceneDrawOptions(Lighting));
    DrawOverlays(camera);
    // The pictures folder reads user-dirs.dirs: looked up only for a screenshot F12 asked for.
    if (ScreenshotRequested())
        SaveRequestedScreenshot(ClientWidth, ClientHeight, ".", PicturesFolder());
    // Also runs with no recording under way while earlier ones are being saved, so that their
    // outcome is reported.
    if (Recording || !SavingRecordings.empty()) RecordFrame();
    SwapGL();
}

void TGLForm::ReloadChangedFiles() {
    LiveReload.Poll(Roster, [this](const std::string& message) { ReportReloadFailure(message); });
}

void TGLForm::ReportReloadFailure(const std::string& Text) {
    platform::PrintMessage(Text);
    ShowNotice(Text);
}

// Advances the players by the real time since the last call, so their speed does not depend on the
// frame rate.
void TGLForm::UpdateFrame() {
    const std::uint32_t previous = LastTick;
    LastTick = platform::GetTickCount();
    // The unsigned difference survives the counter's wrap: from 0xFFFFFFF0 to 0x00000010 it is 32
    // ms.
    const auto elapsed = static_cast<std::int32_t>(LastTick - previous);
    // Two frames within one millisecond lose no time: LastTick still holds the same value, and the
    // next frame counts on from there.
    if (elapsed == 0) return;

    const std::int32_t fps = Fps.load();
    // The text is rebuilt only when the rate changes, so the milliseconds in it are those of the
    // frame that noticed the change.
    if (fps != ShownFps) {
        ShownFps = fps;
        StatusText = std::string(ApplicationTitle) + " - " + std::to_string(ShownFps) + " fps (" +
                     std::to_string(elapsed) + " ms)";
    }
    StepPlayers(Roster, Current, InputFlags, elapsed);
    FollowInComparison();
}

// Later items cover earlier ones: the help panel lies over the notice, and messages over
// everything. HiddenCount must already come from this frame's CullPlayers.
void TGLForm::DrawOverlays(const TCamera& Camera) {
    DrawStatusLine(TextLines, StatusText + " " + std::to_string(HiddenCount) + " of " +
                                  std::to_string(Roster.size()) + " hidden");
    DrawRadar(Camera, Roster, Current, ClientWidth, ClientHeight);
    if (Notice.ShowsAt(LastTick)) DrawNotice(TextLines, Notice.Text);
    if (ShowHelp) DrawHelpPanel(TextLines, ControlsHelp, ClientWidth, ClientHeight);
    DrawMessages();
}

void TGLForm::DrawText(int X, int Y, const std::string& S) {
    TextLines.Draw(X, Y, S);
}

void TGLForm::DrawBox(TQ2Player* /*Sender*/) {
    if (ShowBoxes) DrawDebugBox();
}

bool TGLForm::DrawMessages() {
    // The leading colons pick the free function, which the member of the same name would otherwise
    // hide. RenderFrame relies on the result to decide whether an empty scene needs a swap.
    return platform::Application &&
           ::DrawMessages(TextLines, Caption, platform::Application->UnshownMessages(), ClientWidth,
                          ClientHeight);
}

void TGLForm::FormResize() {
    ResizeViewport(ClientWidth, ClientHeight);
}

void TGLForm::FormDestroy() {
    // A recording still taking frames is saved before the program ends (Escape, the window
    // closed): its pixel buffer goes while the context is current, then the saves are waited for.
    if (Recording) StopRecording("");
    // Passing true also takes the results of saves that are still running.
    ReportSavedRecordings(true);
    TextLines.Clear(); // their textures go while the context is current
    DoneOpenGL();
    Timer.reset(); // joins the timer thread: no tick runs after this
    // From here on the key handlers and RenderFrame see a form without players.
    Current = -1;
    Roster.clear(); // the players, after the context: their tag textures go with it
}

// Runs on the timer's thread. The exchange reads and restarts the count in one step, so a frame
// finished meanwhile goes into either this second or the next.
void TGLForm::FpsTimerProc() {
    if (TGLForm* form = GLForm) form->Fps.store(form->FrameCount.exchange(0));
}

// Keys with a job of their own are handled here, at each key-down event; the others become bits of
// InputFlags, which StepPlayers reads each frame until GLFormKeyUp clears them.
void TGLForm::GLFormKeyDown(std::uint16_t& Key) {
    const bool hasRoster = Current >= 0 && !Roster.empty();
    const int count = static_cast<int>(Roster.size());
    switch (Key) {
    case platform::VK_BACK:
        if (hasRoster) {
            TNameTag& tag = Roster[Current].Tag;
            if (!tag.Name.empty()) tag.SetName(tag.Name.substr(0, tag.Name.size() - 1));
        }
        break;
    case platform::VK_ESCAPE:
        if (platform::Application) platform::Application->Terminate();
        break;
    case platform::VK_PRIOR:
        // Going back from the first of four players gives -1, and adding 4 selects player 3.
        if (hasRoster && --Current < 0) Current += count;
        break;
    case platform::VK_NEXT:
        if (hasRoster && ++Current == count) Current = 0;
        break;
    case platform::VK_INSERT:
        ShowBoxes = !ShowBoxes;
        break;
    case platform::VK_F9:
        // The light belongs to the scene, so plain F9 works without players; Shift+F9 acts on the
        // selected one and needs a roster.
        if (!ShiftHeld)
            Lighting = !Lighting;
        else if (hasRoster)
            ViewForSelected(Key);
        break;
    case platform::VK_F10:
        if (hasRoster) ViewForSelected(Key);
        break;
    case platform::VK_F11:
        if (!ShiftHeld) {
            if (hasRoster) ViewForSelected(Key);
        } else if (Comparison) {
            EndComparison();
        } else {
            StartComparison();
        }
        break;
    case platform::VK_F1:
        ShowHelp = !ShowHelp;
        break;
    case platform::VK_F2:
    case platform::VK_F3:
    case platform::VK_F4:
    case platform::VK_F5:
    case platform::VK_F6:
    case platform::VK_F7:
    case platform::VK_F8:
        if (hasRoster) ChooseForSelected(Key);
        break;
    case platform::VK_F12:
        if (ShiftHeld)
            ToggleRecording();
        else
            RequestScreenshot();
        break;
    default:
        // Setting a bit twice changes nothing, so repeated key-down events of a held key do no
        // harm.
        InputFlags |= ControlFlagOfKey(Key);
        break;
    }
}

// Needs a valid Current, which the caller has checked. Each helper changes the player and returns
// the text for the notice; files it had to pass over are gathered in failures.
void TGLForm::ChooseForSelected(std::uint16_t Key) {
    TQ2Player& player = *Roster[static_cast<std::size_t>(Current)].Player;
    const int step = ShiftHeld ? -1 : 1; // Shift: the previous one
    std::vector<std::string> failures;   // files passed over: said on stderr
    try {
        switch (Key) {
        case platform::VK_F2:
            ShowNotice(StepBodySkin(player, step, failures));
            break;
        case platform::VK_F3:
            ShowNotice(StepWeapon(player, step, failures));
            break;
        case platform::VK_F4:
            ShowNotice(StepAnimation(player, step));
            break;
        case platform::VK_F5:
            ShowNotice(GiveBackAnimation(player));
            break;
        case platform::VK_F6:
            ShowNotice(TogglePause(player));
            break;
        case platform::VK_F7:
            ShowNotice(ShiftHeld ? ChangeSpeed(player, -1) : StepFrame(player, -1));
            break;
        case platform::VK_F8:
            ShowNotice(ShiftHeld ? ChangeSpeed(player, 1) : StepFrame(player, 1));
            break;
        default:
            break;
        }
    } catch (const platform::Exception& e) {
        // A folder that cannot be listed: said where the person looks, and on stderr; the
        // player stays as it was and the demo runs on.
        failures.emplace_back(e.what());
        ShowNotice(e.what());
    }
    // Printed after the try block, so files passed over are reported even when a step ended in an
    // exception, whose own text comes last.
    for (const std::string& failure : failures)
        platform::PrintMessage(failure);
}

void TGLForm::ViewForSelected(std::uint16_t Key) {
    TPlayerSlot& slot = Roster[static_cast<std::size_t>(Current)];
    switch (Key) {
    case platform::VK_F9:
        ShowNotice(ToggleBounds(slot));
        break;
    case platform::VK_F10:
        ShowNotice(StepView(slot, ShiftHeld ? -1 : 1));
        break;
    case platform::VK_F11:
        ShowNotice(ToggleNormals(slot));
        break;
    default:
        break;
    }
}

void TGLForm::GLFormKeyUp(std::uint16_t& Key) {
    InputFlags &= ~ControlFlagOfKey(Key);
}

void TGLForm::FormKeyPress(char& Key) {
    if (Current < 0 || Roster.empty()) return;
    // The cast keeps bytes from 128 up: where char is signed, 0xE9 would be -23 and count as a
    // control character, while unsigned it is 233.
    if (static_cast<unsigned char>(Key) <= 31) return; // control characters
    TNameTag& tag = Roster[Current].Tag;
    tag.SetName(tag.Name + Key);
}

void TGLForm::GLFormMouseDown(platform::TMouseButton Button, int X, int Y) {
    // Shifted by one so that 0 can mean no button; the 1 that GLFormMouseMove tests for is the
    // button whose enum value is 0.
    MouseButton = static_cast<int>(Button) + 1;
    MouseX = X;
    MouseY = Y;
    SetMouseCapture();
}

void TGLForm::GLFormMouseMove(int X, int Y) {
    if (MouseButton != 1) return;
    // One pixel of drag turns the camera by one degree; the angles are not limited.
    CameraYaw += static_cast<float>(X - MouseX);
    CameraPitch += static_cast<float>(Y - MouseY);
    // Each move is measured from the one before: a drag through 10, 13 and 15 turns the camera by
    // 3 and then by 2 degrees.
    MouseX = X;
    MouseY = Y;
}

void TGLForm::GLFormMouseUp() {
    // Whichever button is released ends the drag, as the handler is not told which one it was.
    MouseButton = 0;
    ReleaseMouseCapture();
}

void TGLForm::GLFormMouseWheel(int Notches) {
    // Whole notches, so that turning the wheel back comes back to the very same distance.
    constexpr int Nearest = 4;   // 2^(4/4): half the demo's distance
    constexpr int Farthest = -7; // 2^(7/4), 3.4 times, which FarthestCameraDistance cuts to 3
    // The inner clamp keeps the sum from overflowing. Notches beyond a limit are discarded, so
    // after turning far past it the first notch back already moves the camera.
    CameraNotches = std::clamp(CameraNotches + std::clamp(Notches, -100, 100), Farthest, Nearest);
    // Four notches double or halve the distance: 4 gives 100, 0 gives 200 and -4 gives 400. At -7
    // the formula gives about 673, which is cut to 600.
    CameraDistance =
        std::clamp(static_cast<float>(DefaultCameraDistance * std::exp2(-CameraNotches / 4.0)),
                   NearestCameraDistance, FarthestCameraDistance);
    char text[64];
    std::snprintf(text, sizeof text, "camera distance %.0f (%.2fx)",
                  static_cast<double>(CameraDistance),
                  static_cast<double>(CameraDistance / DefaultCameraDistance));
    ShowNotice(text);
}

void TGLForm::ToggleRecording() {
    if (Recording) {
        StopRecording("saving the recording");
        return;
    }
    // A window without area has no pixels to record.
    if (ClientWidth <= 0 || ClientHeight <= 0) return;
    // The pictures folder reads user-dirs.dirs: looked up only when a recording starts.
    Recording = std::make_unique<TRecording>(ClientWidth, ClientHeight, ".", PicturesFolder());
    ShowNotice("recording the window (Shift+F12 stops)");
}

// Needs a recording under way. Handing it over to SavingRecordings leaves Recording null, so a new
// one can start while this one is still being saved. An empty Why ends it without a notice.
void TGLForm::StopRecording(const std::string& Why) {
    Recording->Stop(Recording->ElapsedMs());
    SavingRecordings.push_back(std::move(Recording));
    if (!Why.empty()) ShowNotice(Why);
}

// Ends the recording when its encoder is done early, when the window no longer has the size it was
// started with, or when its time is up; otherwise it adds the current frame.
void TGLForm::RecordFrame() {
    if (Recording) {
        if (Recording->Finished()) {
            StopRecording(""); // its encoder failed: reported below
        } else if (Recording->Width() != ClientWidth || Recording->Height() != ClientHeight) {
            StopRecording("the window changed size: saving the recording");
        } else {
            Recording->Capture(Recording->ElapsedMs());
            // Capture has ended the recording by itself at its time limit, so it is only handed
            // over, without another Stop.
            if (!Recording->Recording()) {
                SavingRecordings.push_back(std::move(Recording));
                ShowNotice("60 seconds recorded: saving the recording");
            }
        }
    }
    ReportSavedRecordings(false);
}

// Reports each finished save once and drops it from the list. With Wait it does not skip the
// unfinished ones, which FormDestroy needs before the program ends.
void TGLForm::ReportSavedRecordings(bool Wait) {
    for (auto it = SavingRecordings.begin(); it != SavingRecordings.end();) {
        if (!Wait && !(*it)->Finished()) {
            ++it;
            continue;
        }
        // Copied out first, because the erase below destroys the recording. The erase also returns
        // the next element, so the loop advances by itself only for saves it skips.
        const TRecording::TResult result = (*it)->Result();
        it = SavingRecordings.erase(it);
        // An empty path marks a failed save, and Error then holds the reason.
        if (result.Path.empty()) {
            platform::PrintMessage(result.Error);
            ShowNotice(result.Error);
            continue;
        }
        std::cout << result.Path << std::endl;
        char text[64];
        // For 1500 frames in 60000 ms this reads " (1500 frames, 60.0 s)".
        std::snprintf(text, sizeof text, " (%d frames, %.1f s)", result.Frames,
                      result.DurationMs / 1000.0);
        ShowNotice("recording saved as " + result.Path + text);
    }
}
