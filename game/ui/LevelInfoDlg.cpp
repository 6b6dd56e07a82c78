/*
 * Builds a fixed dialog template and fills it from a level header, turning the raw size and
 * version numbers into text. The constructor copies everything into the controls and keeps no
 * reference to the level info, so a later change to that object does not show in an open dialog.
 * Running it modally goes through the helper shared with the level browser.
 */
#include "ui/LevelInfoDlg.h"

#include "core/level/LevelInfo.h"
#include "ui/GameDialogTables.h"
#include "ui/LevelBrowserDlg.h"
#include "win/AnsiText.h"

#include <QLabel>
#include <cstdio>

namespace {

// The level's texts are shown as they are: never read as markup, line breaks as the file has them.
void ShowPlainText(QWidget* dialog, int id, const char* ansi, std::size_t size)
{
    // Qt labels guess the format by default, so a level name containing tags could otherwise be
    // rendered as rich text.
    if (auto* label = qobject_cast<QLabel*>(GetDlgItem(dialog, id)))
        label->setTextFormat(Qt::PlainText);
    QString text = AnsiToQString(ansi, size);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    SetDlgItemText(dialog, id, text);
}

} // namespace

// The sample texts such as "x" and "nn x nn pixels" are placeholders that the constructor
// overwrites by control id.
DialogSpec InfoSpec()
{
    return DialogSpec{
        "Level Info",
        298,
        134,
        {
            {IDC_STATIC, ControlKind::Static, "Name of Level:", 14, 9, 49, 8, SS_RIGHT},
            {IDC_INFO_LEVEL_NAME, ControlKind::Static, "Level Name", 68, 9, 223, 8, SS_NOPREFIX},
            {IDC_STATIC, ControlKind::Static, "Author:", 14, 26, 49, 8, SS_RIGHT},
            {IDC_INFO_AUTHOR, ControlKind::Static, "Author Name", 68, 26, 223, 8, SS_NOPREFIX},
            {IDC_STATIC, ControlKind::Static, "Other Info:", 29, 42, 34, 8, SS_RIGHT},
            {IDC_INFO_OTHER_INFO, ControlKind::Static, "Other Info", 68, 42, 223, 45, SS_NOPREFIX},
            {IDC_STATIC, ControlKind::Static, "Maximum number of players:", 7, 92, 90, 8, SS_RIGHT},
            {IDC_INFO_MAX_PLAYERS, ControlKind::Static, "x", 101, 92, 74, 8},
            {IDC_STATIC, ControlKind::Static, "Size:", 81, 106, 16, 8, SS_RIGHT},
            {IDC_INFO_SIZE, ControlKind::Static, "nn x nn pixels", 101, 106, 78, 8},
            {IDC_STATIC, ControlKind::Static, "Level file version:", 41, 119, 56, 8, SS_RIGHT},
            {IDC_INFO_VERSION, ControlKind::Static, "1.0", 101, 119, 78, 8},
            {IDOK, ControlKind::DefaultButton, "OK", 241, 113, 50, 14, WS_TABSTOP},
        },
    };
}

// Map dimensions count tiles, so 100 x 50 tiles of 32 x 32 give "3200 x 1600 pixels."
std::string LevelSizeText(const CLevelInfo& info)
{
    char text[64];
    std::snprintf(text, sizeof text, "%i x %i pixels.",
                  static_cast<int>(info.GetMapWidth() * info.GetTileWidth()),
                  static_cast<int>(info.GetMapHeight() * info.GetTileHeight()));
    return text;
}

std::string LevelVersionText(const CLevelInfo& info)
{
    char text[32];
    // The major number is in bits 8 to 15 and the minor in the low byte, both printed in decimal:
    // 0x010A gives "1.10". Higher bits are ignored.
    std::snprintf(text, sizeof text, "%i.%i", static_cast<int>((info.GetVersion() >> 8) & 0xFF),
                  static_cast<int>(info.GetVersion() & 0xFF));
    return text;
}

CLevelInfoDlg::CLevelInfoDlg(const CLevelInfo& info, QWidget* parent) : Dialog(InfoSpec(), parent)
{
    setProperty("dialogId", IDD_LEVEL_INFO);
    ShowPlainText(this, IDC_INFO_LEVEL_NAME, info.GetLevelName(), kLevelNameField);
    ShowPlainText(this, IDC_INFO_AUTHOR, info.GetAuthor(), kLevelAuthorField);
    ShowPlainText(this, IDC_INFO_OTHER_INFO, info.GetOtherInfo(), kLevelOtherInfoField);
    SetDlgItemInt(this, IDC_INFO_MAX_PLAYERS, static_cast<int>(info.GetMaxPlayers()));
    SetDlgItemText(this, IDC_INFO_SIZE, LevelSizeText(info).c_str());
    SetDlgItemText(this, IDC_INFO_VERSION, LevelVersionText(info).c_str());
}

int CLevelInfoDlg::DoModal()
{
    // Any result other than IDOK is folded into IDCANCEL, so callers have just two values to
    // handle.
    return ExecGameModal(*this) == IDOK ? IDOK : IDCANCEL;
}
