// The form's event contract on SDL's offscreen driver: activation precedes any paint, side
// buttons are not the left button, and an exception from a handler is shown without ending the
// program.
#include "platform/app.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>

namespace {

class AppEvents : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("VELKOR_MESSAGE_BOX", "0", 1);
        app.Initialize();
        app.CreateForm(form);
    }
    platform::TApplication app;
    platform::TForm* form = nullptr;
};

TEST_F(AppEvents, TheWindowIsActivatedBeforeItIsFirstPainted) {
    int paintsBeforeActivation = -1, paints = 0;
    form->OnPaint = [&] { ++paints; };
    form->OnActivate = [&] {
        paintsBeforeActivation = paints;
        SDL_Event expose{};
        expose.type = SDL_WINDOWEVENT;
        expose.window.event = SDL_WINDOWEVENT_EXPOSED;
        SDL_PushEvent(&expose);
        app.ProcessMessages();
        app.Terminate();
    };
    app.Run();
    EXPECT_EQ(paintsBeforeActivation, 0);
    EXPECT_EQ(paints, 1) << "a paint request after activation still paints";
}

TEST_F(AppEvents, OnlyTheThreeMainButtonsReachTheHandlers) {
    std::vector<platform::TMouseButton> pressed;
    form->OnMouseDown = [&](platform::TMouseButton b, int, int) { pressed.push_back(b); };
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
    EXPECT_NE(testing::internal::GetCapturedStderr().find("broken handler"), std::string::npos);
    form->Dispatch(&e);
    EXPECT_EQ(keys, 2);
}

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

} // namespace
