// vusk: the game's client, started by the lobby with its command line
// (tools/fakelobby does it for a person or a test).

#include "framework/controls/SysColors.h"
#include "game/app/VuSkApp.h"
#include "game/paint/PaintThreads.h"
#include "platform/Painting.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    DisableHighDpiScaling();
    QApplication qt(argc, argv);
    ApplySysColorsToPalette();
    KeepPaintThreadsFew();
    int code = 1;
    {
        CVuSkApp app;
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (app.InitInstance(args)) code = app.RunMessageLoop();
        app.ExitInstance();
    }
    return code;
}
