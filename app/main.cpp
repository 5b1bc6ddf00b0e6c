// The main block: unit start-up in order, the application and its main window, the run, then
// the forms' destruction and the units' finalisation in reverse order. Every exit, an early one
// included, passes through the finalisation, so the display mode is always restored.
#include "app/command_line.h"
#include "app/velkor1.h"
#include "gl/gl_binding.h"
#include "models/md2.h"
#include "platform/app.h"
#include "resources/gl_textures.h"
#include "resources/pcx.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // The command line first: help, version and a bad argument need no display.
    const TCommandLine line = ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc));
    switch (line.Action) {
    case TCommandLine::TAction::Help:
        std::fputs(CommandLineUsage, stdout);
        return 0;
    case TCommandLine::TAction::Version:
        std::printf("velkor %s\n", VELKOR_VERSION);
        return 0;
    case TCommandLine::TAction::Bad:
        std::fprintf(stderr, "velkor: %s\n%s", line.Error.c_str(), CommandLineUsage);
        return 2;
    case TCommandLine::TAction::Run:
        break;
    }
    LaunchOptions = {line.ConfigFile, line.Players};

    // Unit initialisation: the OpenGL binding, FileMaps, GLUtils, GLTextures, MD2, PCX, GLSetup,
    // Frustum, Velkor1 (the units not named below need none).
    MaskFloatingPointExceptions();
    InitTextureManager();
    InitModelManager();
    RegisterPCX();

    int exitCode = 0;
    {
        platform::TApplication application;
        try {
            application.Initialize();
            application.Title = ApplicationTitle;
            application.CreateForm(GLForm);
            application.Run();
        } catch (const platform::THaltRequest& halt) {
            exitCode = halt.Code;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s: %s\n", ApplicationTitle, e.what());
            exitCode = 1;
        }
        application.DestroyForms();
    }

    // Unit finalisation, in reverse order.
    DoneVelkor1();
    UnregisterPCX();
    DoneModelManager();
    DoneTextureManager();
    return exitCode;
}
