/*
 * Builds the callbacks through which Create Game opens the Level Browser, Level Info and Options
 * dialogs over a given parent.
 */
#include "core/app/GameApp.h"
#include "ui/LevelBrowserDlg.h"
#include "ui/LevelInfoDlg.h"
#include "ui/OptionsDlg.h"
#include "ui/WizardDialogs.h"

CreateGameNeighbours GameCreateNeighbours(CGameApp& app)
{
    CreateGameNeighbours neighbours;
    neighbours.browseLevels = [](QWidget* parent, std::string& fileName) {
        CLevelBrowserDlg browser(parent);
        if (browser.DoModal() != IDOK)
            return false;
        fileName = browser.GetFileName();
        return true;
    };
    // Holds app by reference, so app must outlive the callbacks. Without a level info object
    // nothing opens.
    neighbours.showLevelInfo = [&app](QWidget* parent) {
        // The header the Create Game dialog has just read.
        if (const CLevelInfo* info = app.LevelInfo())
            CLevelInfoDlg(*info, parent).DoModal();
    };
    neighbours.options = RunOptionsDialog;
    return neighbours;
}
