// The main block: unit start-up in order, the application and its main window, the run, then
// the forms' destruction and the units' finalisation in reverse order. Every exit, an early one
// included, passes through the finalisation, so the display mode is always restored.
#include "app/velkor1.h"
#include "gl/gl_binding.h"
#include "models/md2.h"
#include "platform/app.h"
#include "resources/gl_textures.h"
#include "resources/pcx.h"

#include <cstdio>
#include <exception>

int main() {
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
