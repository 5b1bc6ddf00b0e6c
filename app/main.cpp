// main: the process prepared (platform/process.h: SIGXFSZ ignored, TZ pinned), the command
// line, then start-up in order (the rasteriser's threads chosen, floating-point exceptions
// masked, the shared caches, the file formats of our own), the application and its main window,
// the run, the windows' destruction, and shut-down in the reverse order (the display mode
// restored, the file formats unregistered, the caches freed). Every exit after start-up, an
// early one (platform::Halt) included, passes through the shut-down, so the display mode is
// always restored.
#include "app/command_line.h"
#include "app/velkor1.h"
#include "gl/gl_binding.h"
#include "gl/gl_setup.h"
#include "models/file_formats.h"
#include "models/shared_caches.h"
#include "platform/app.h"
#include "platform/messages.h"
#include "platform/process.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    platform::PrepareProcess(); // SIGXFSZ ignored, TZ pinned (see process.h)
    platform::SetProgramName("velkor");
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
        platform::PrintMessage(line.Error);
        std::fputs(CommandLineUsage, stderr);
        return 2;
    case TCommandLine::TAction::Run:
        break;
    }
    LaunchOptions = {line.ConfigFile, line.Players, line.Compare};

    ChooseRasteriserThreads(); // before the first GL context, which reads it
    MaskFloatingPointExceptions();
    int exitCode = 0;
    {
        const TSharedCaches caches; // TextureManager and ModelManager, freed last
        RegisterFileFormats();
        {
            platform::TApplication application;
            try {
                application.Initialize();
                application.Title = ApplicationTitle;
                application.CreateForm(GLForm);
                application.Run();
                if (application.CreateFailed()) exitCode = 1; // the start's error was shown
            } catch (const platform::THaltRequest& halt) {
                exitCode = halt.Code;
            } catch (const std::exception& e) {
                platform::PrintMessage(e.what());
                exitCode = 1;
            }
            application.DestroyForms(); // the main window frees its players here
        }
        RestoreDisplayMode();
        UnregisterFileFormats();
    }
    return exitCode;
}
