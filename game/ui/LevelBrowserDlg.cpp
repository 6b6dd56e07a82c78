#include "ui/LevelBrowserDlg.h"

#include "core/app/GameApp.h"
#include "core/level/LevelFile.h"
#include "core/shell/GamePaths.h"
#include "ui/GameDialogTables.h"
#include "win/AnsiText.h"

#include <QStringDecoder>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <strings.h>

namespace {

// The folder's search as "*.tredloklevel" matched it on the file system the levels were made on:
// without regard to case.
bool IsLevelFileName(std::string_view name)
{
    return name.size() >= kLevelFileExtensionLength &&
           strncasecmp(name.data() + name.size() - kLevelFileExtensionLength, kLevelFileExtension,
                       kLevelFileExtensionLength) == 0;
}

// The name cut at its last dot; a name without a dot after its first character becomes empty.
std::string_view Stem(std::string_view name)
{
    std::size_t dot = name.size() > 1 ? name.find_last_of('.') : std::string_view::npos;
    return dot == std::string_view::npos || dot == 0 ? std::string_view() : name.substr(0, dot);
}

// A file name as the file system spells it: UTF-8, or single-byte text where its bytes are no UTF-8.
QString ShownName(std::string_view name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString shown = utf8(QByteArrayView(name.data(), static_cast<qsizetype>(name.size())));
    return utf8.hasError() ? AnsiToQString(name) : shown;
}

} // namespace

DialogSpec BrowserSpec()
{
    return DialogSpec{
        "Level Browser",
        186,
        226,
        {
            {IDC_STATIC, ControlKind::GroupBox, "Select level", 7, 7, 172, 190},
            {IDC_LEVEL_LIST, ControlKind::ListBox, "", 13, 19, 160, 170,
             LBS_SORT | LBS_NOTIFY | WS_VSCROLL | LBS_NOINTEGRALHEIGHT | WS_BORDER | WS_TABSTOP},
            {IDOK, ControlKind::DefaultButton, "OK", 74, 205, 50, 14, WS_TABSTOP},
            {IDCANCEL, ControlKind::Button, "Cancel", 129, 205, 50, 14, WS_TABSTOP},
        },
    };
}

CLevelBrowserDlg::CLevelBrowserDlg(QWidget* parent) : Dialog(BrowserSpec(), parent)
{
    setProperty("dialogId", IDD_LEVEL_BROWSER);
    SetCommandHandler([this](int id, int notification) { return OnCommand(id, notification); });
    EnableDlgItem(this, IDOK, false);
    FillLevelList();
}

int ExecGameModal(QDialog& dialog)
{
    std::optional<CGameApp::CModalScope> modal;
    if (CGameApp* app = CGameApp::Instance())
        modal.emplace(*app);
    return dialog.exec();
}

int CLevelBrowserDlg::DoModal()
{
    return ExecGameModal(*this) == IDOK ? IDOK : IDCANCEL;
}

void CLevelBrowserDlg::FillLevelList()
{
    // "<base>Levels/*.tredloklevel" must fit the 260-byte pattern buffer; a folder that does not
    // leaves the list empty.
    const std::string folder = BaseDirectory() + "Levels/";
    if (folder.size() + 1 + kLevelFileExtensionLength + 1 > kMaxGamePath)
        return;
    std::error_code error;
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        const std::string name = it->path().filename().native();
        std::error_code unreadable; // a dangling link is skipped, the walk goes on
        if (!IsLevelFileName(name) || !it->is_regular_file(unreadable))
            continue;
        const std::string stem(Stem(name));
        const QString shown = ShownName(stem);
        // Two spellings that look alike keep one line, the first found.
        if (m_listedNames.emplace(shown, stem).second)
            ListBoxAddString(this, IDC_LEVEL_LIST, shown);
    }
}

bool CLevelBrowserDlg::OnCommand(int id, int notification)
{
    if (id == IDC_LEVEL_LIST) {
        if (notification == LBN_SELCHANGE)
            EnableDlgItem(this, IDOK, true);
        else if (notification == LBN_DBLCLK)
            QMetaObject::invokeMethod(
                this, [this] { Command(IDOK, BN_CLICKED); }, Qt::QueuedConnection);
        return true;
    }
    if (notification != BN_CLICKED)
        return false;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        done(IDCANCEL);
        return true;
    }
    return false;
}

void CLevelBrowserDlg::OnOK()
{
    const int selected = ListBoxGetCurSel(this, IDC_LEVEL_LIST);
    if (selected >= 0) {
        const QString shown = ListBoxGetText(this, IDC_LEVEL_LIST, selected);
        const auto listed = m_listedNames.find(shown);
        const std::string stem = listed != m_listedNames.end() ? listed->second : shown.toStdString();
        // A name that leaves no room for the extension is refused, not cut.
        if (!WriteLevelFileName(stem, m_fileName, sizeof m_fileName))
            return;
    }
    done(IDOK);
}
