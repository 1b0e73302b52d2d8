// vusk-shell: the generic client with an empty card table, started by a lobby
// with the lobby's command line (tools/fakelobby does it for a person or a
// test). It connects, enters the table, shows the chat, the players and the
// room's notice, and closes as the real client does.

#include "framework/controls/SysColors.h"
#include "platform/Painting.h"
#include "tools/vusk-shell/ShellApp.h"

#include <QApplication>

#include <string>
#include <vector>

int main(int argc, char** argv) {
    DisableHighDpiScaling();
    QApplication qt(argc, argv);
    ApplySysColorsToPalette();
    int code = 1;
    {
        CShellApp app;
        const std::vector<std::string> args(argv + 1, argv + argc);
        if (app.InitInstance(args)) code = app.RunMessageLoop();
        app.ExitInstance();
    }
    return code;
}
