// The form's event contract on SDL's offscreen driver: activation precedes any paint, side
// buttons are not the left button, and an exception from a handler is shown without ending the
// program.
#include "platform/app.h"
#include "platform/key_codes.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

// Gives each test its own application and form, since GoogleTest builds a new fixture object per
// test. Most tests hand events straight to form->Dispatch, without the event queue.
class AppEvents : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be set before Initialize, because SDL picks its video driver when video starts.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("VELKOR_MESSAGE_BOX", "0", 1);
        app.Initialize();
        // Fills in form, which is null until then, so a test may use it only after SetUp.
        app.CreateForm(form);
    }
    platform::TApplication app;
    platform::TForm* form = nullptr;
};

TEST_F(AppEvents, TheWindowIsActivatedBeforeItIsFirstPainted) {
    // The -1 tells a handler that never ran apart from one that ran before any paint, which
    // records 0.
    int paintsBeforeActivation = -1, paints = 0;
    form->OnPaint = [&] { ++paints; };
    form->OnActivate = [&] {
        paintsBeforeActivation = paints;
        // An expose event is queued and handled while OnActivate still runs, so its paint happens
        // before Terminate ends the loop.
        SDL_Event expose{};
        expose.type = SDL_WINDOWEVENT;
        expose.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&expose);
        app.ProcessMessages();
        // Without this Run would go on waiting for events and the test would not finish.
        app.Terminate();
    };
    app.Run();
    EXPECT_EQ(paintsBeforeActivation, 0);
    // Exactly one paint: the one asked for by the pushed expose event.
    EXPECT_EQ(paints, 1) << "a paint request after activation still paints";
}

TEST_F(AppEvents, OnlyTheThreeMainButtonsReachTheHandlers) {
    std::vector<platform::TMouseButton> pressed;
    form->OnMouseDown = [&](platform::TMouseButton b, int, int) { pressed.push_back(b); };
    // The side buttons sit between the main ones, so one reported as the left button would show up
    // as an extra entry in the ordered list. The casts give the list a single type, the one the
    // event field has.
    for (Uint8 button : {Uint8(SDL_BUTTON_LEFT), Uint8(SDL_BUTTON_X1), Uint8(SDL_BUTTON_RIGHT),
                         Uint8(SDL_BUTTON_X2), Uint8(SDL_BUTTON_MIDDLE)}) {
        SDL_Event e{};
        e.type = SDL_MOUSEBUTTONDOWN;
        e.button.button = button;
        form->Dispatch(&e);
    }
    EXPECT_EQ(pressed, (std::vector<platform::TMouseButton>{platform::TMouseButton::mbLeft,
                                                            platform::TMouseButton::mbRight,
                                                            platform::TMouseButton::mbMiddle}));
}

// The handler throws on the first key only. The second Dispatch then shows that the form still
// delivers events after the failure.
TEST_F(AppEvents, AnExceptionFromAHandlerIsShownAndTheProgramRunsOn) {
    int keys = 0;
    form->OnKeyDown = [&](std::uint16_t&) {
        if (++keys == 1) throw std::runtime_error("broken handler");
    };
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.keysym.sym = SDLK_a;
    testing::internal::CaptureStderr();
    EXPECT_NO_THROW(form->Dispatch(&e));
    // Fetching the text also ends the capture, so it has to happen once, after the dispatch that
    // fails.
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken handler"), std::string::npos);
    form->Dispatch(&e);
    EXPECT_EQ(keys, 2);
}

// One text event carries several characters, and the handler receives them one byte at a time. The
// nine UTF-8 bytes sent become three calls: 'a', 0xE9 and 0x80. The last character has no code in
// the page and produces no call at all.
TEST_F(AppEvents, TypedTextArrivesAsCodePage1252Bytes) {
    std::string typed;
    form->OnKeyPress = [&](char& c) { typed += c; };
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    // "a", e acute, the euro sign (0x80 in the code page), and a character it lacks (U+4E00).
    std::snprintf(e.text.text, sizeof e.text.text, "a\xC3\xA9\xE2\x82\xAC\xE4\xB8\x80");
    form->Dispatch(&e);
    EXPECT_EQ(typed, std::string("a\xE9\x80"));
}

// The keypad with NumLock off is the grey keys, as Windows reports it; with NumLock on it is
// the keypad's own codes, which the game does not act on.
TEST_F(AppEvents, KeysArriveAsVirtualKeysAndTheKeypadWithoutNumLockAsTheGreyKeys) {
    using namespace platform;
    struct Case {
        SDL_Keycode key;
        Uint16 mod;
        std::uint16_t vk;
    };
    // Each row gives an SDL key, its modifiers and the code expected. The arrow row with NumLock
    // shows that only the keypad depends on it, the Shift row that Shift alone does not switch the
    // keypad to digits, and the row with Caps Lock that NumLock is recognised among other
    // modifiers.
    const Case cases[] = {
        {SDLK_UP, KMOD_NONE, VK_UP},
        {SDLK_DOWN, KMOD_NONE, VK_DOWN},
        {SDLK_LEFT, KMOD_NONE, VK_LEFT},
        {SDLK_RIGHT, KMOD_NONE, VK_RIGHT},
        {SDLK_PAGEUP, KMOD_NONE, VK_PRIOR},
        {SDLK_PAGEDOWN, KMOD_NONE, VK_NEXT},
        {SDLK_INSERT, KMOD_NONE, VK_INSERT},
        {SDLK_UP, KMOD_NUM, VK_UP},
        {SDLK_KP_8, KMOD_NONE, VK_UP},
        {SDLK_KP_2, KMOD_NONE, VK_DOWN},
        {SDLK_KP_4, KMOD_NONE, VK_LEFT},
        {SDLK_KP_6, KMOD_NONE, VK_RIGHT},
        {SDLK_KP_9, KMOD_NONE, VK_PRIOR},
        {SDLK_KP_3, KMOD_NONE, VK_NEXT},
        {SDLK_KP_0, KMOD_NONE, VK_INSERT},
        {SDLK_KP_7, KMOD_NONE, VK_HOME},
        {SDLK_KP_1, KMOD_NONE, VK_END},
        {SDLK_KP_5, KMOD_NONE, VK_CLEAR},
        {SDLK_KP_PERIOD, KMOD_NONE, VK_DELETE},
        {SDLK_KP_8, KMOD_LSHIFT, VK_UP},
        {SDLK_KP_8, KMOD_NUM, VK_NUMPAD0 + 8},
        {SDLK_KP_0, KMOD_NUM, VK_NUMPAD0},
        {SDLK_KP_9, KMOD_NUM | KMOD_CAPS, VK_NUMPAD0 + 9},
        {SDLK_KP_PERIOD, KMOD_NUM, VK_DECIMAL},
        {SDLK_KP_ENTER, KMOD_NONE, VK_RETURN},
        {SDLK_a, KMOD_NUM, 'A'},
    };
    std::vector<std::uint16_t> down, up;
    form->OnKeyDown = [&](std::uint16_t& key) { down.push_back(key); };
    form->OnKeyUp = [&](std::uint16_t& key) { up.push_back(key); };
    for (const Case& c : cases) {
        // Names the key and modifiers in a failure message, since all rows share the same checks.
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.key)) + " mod " + std::to_string(c.mod));
        // Emptied for each row, so the comparison below sees this key's events alone.
        down.clear(), up.clear();
        // Press and release must give the same code, or a handler that tracks held keys would
        // never see the release.
        for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_KEYUP)}) {
            SDL_Event e{};
            e.type = type;
            e.key.keysym.sym = c.key;
            e.key.keysym.mod = c.mod;
            form->Dispatch(&e);
        }
        // Comparing with a one-element list also checks that the handler ran exactly once.
        EXPECT_EQ(down, std::vector<std::uint16_t>{c.vk});
        EXPECT_EQ(up, std::vector<std::uint16_t>{c.vk});
    }
}

// A key handler reads the Shift state of its own event; the function keys arrive as F1 + n.
TEST_F(AppEvents, KeyHandlersSeeTheShiftStateOfTheirEvent) {
    using namespace platform;
    std::vector<std::pair<std::uint16_t, bool>> down;
    // ShiftHeld is read inside the handler, because its value belongs to the event being
    // dispatched.
    form->OnKeyDown = [&](std::uint16_t& key) { down.emplace_back(key, form->ShiftHeld); };
    // F3 without Shift follows F2 with it, so a state left over from the previous event would be
    // noticed. F4 covers the right Shift together with NumLock, and F8 shows that Ctrl does not
    // count as Shift.
    const std::pair<SDL_Keycode, Uint16> keys[] = {{SDLK_F2, KMOD_LSHIFT},
                                                   {SDLK_F3, KMOD_NONE},
                                                   {SDLK_F4, KMOD_RSHIFT | KMOD_NUM},
                                                   {SDLK_F8, KMOD_CTRL}};
    for (const auto& [key, mod] : keys) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.keysym.sym = key;
        e.key.keysym.mod = mod;
        form->Dispatch(&e);
    }
    EXPECT_EQ(down, (std::vector<std::pair<std::uint16_t, bool>>{
                        {VK_F2, true}, {VK_F3, false}, {VK_F4, true}, {VK_F8, false}}));
}

// The wheel in whole notches, positive away from the user, whichever way the system's natural
// scrolling reports it; a sideways scroll alone is no notch.
TEST_F(AppEvents, TheWheelArrivesInNotchesAwayFromTheUserPositive) {
    std::vector<int> notches;
    form->OnMouseWheel = [&](int n) { notches.push_back(n); };
    struct Case {
        Sint32 x, y;
        Uint32 direction;
    };
    // A scroll of -3 must arrive as one call with -3, not as three calls. The flipped 2 becomes
    // -2, and the sideways row makes no call, so four events leave three entries.
    const Case cases[] = {{0, 1, SDL_MOUSEWHEEL_NORMAL},
                          {0, -3, SDL_MOUSEWHEEL_NORMAL},
                          {0, 2, SDL_MOUSEWHEEL_FLIPPED},
                          {1, 0, SDL_MOUSEWHEEL_NORMAL}};
    for (const Case& c : cases) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.x = c.x;
        e.wheel.y = c.y;
        e.wheel.direction = c.direction;
        form->Dispatch(&e);
    }
    EXPECT_EQ(notches, (std::vector<int>{1, -3, -2}));
}

} // namespace
