#include "core/app/GameApp.h"
#include "core/shell/GamePaths.h"
#include "ui/GameOverDlg.h"
#include "ui/MainWindow.h"
#include "ui/WizardDialogs.h"
#include "win/Paths.h"

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <ctime>

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // A window closed by the system ends the loop through the game's own quit, after its shutdown.
    qapp.setQuitOnLastWindowClosed(false);

    CGameApp app;
    SetBaseDirectory(ProgramDirectory());
    SetFileVersion(FileVersionText());
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    CMainWindow window(app);
    CWizardDialogs dialogs(&window, GameCreateNeighbours(app));
    app.SetConnectDialogs(&dialogs);
    HRESULT hr = app.CreateMainWindow(window);
    if (FAILED(hr)) {
        // No box and no shutdown: the devices go with the objects. The line says what failed.
        std::fprintf(stderr, "Tredlok: start-up failed at %s (error 0x%08X)\n", app.FailedInitText().c_str(),
                     static_cast<unsigned>(hr));
        return EXIT_FAILURE;
    }
    // The Game Over and Show Information dialogs, for as long as the application runs.
    CGameDialogs gameDialogs(app, &window);
    window.StartLoop();
    const int code = qapp.exec();
    app.Shutdown();
    return code;
}
