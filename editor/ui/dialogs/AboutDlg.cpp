/*
 * Builds the About box from a fixed control table, then fills in what the table cannot hold. The
 * constructor swaps two text controls for link labels and draws the icon and the logo;
 * OnInitDialog adds the program's version and the link targets. DoModal runs OnInitDialog before
 * exec, so calling exec directly would skip both the version and the targets.
 */
#include "ui/dialogs/AboutDlg.h"

#include "ui/dialogs/AboutPictures.h"
#include "ui/dialogs/EditorDialogTables.h"
#include "win/Paths.h"

#include <QLabel>
#include <QPixmap>

namespace {

// The template's version text, shown when the program's own cannot be read.
constexpr const char* kVersionTemplate = "Version 0000.0000.0000 Build 00000 (02 May 2003)";

// The two pictures of the template have no id of their own; they are found by their place.
constexpr int kIconX = 11, kIconY = 17, kIconCx = 20, kIconCy = 20;
// AboutSpec places the pictures with these numbers and the constructor finds them again with the
// same ones, so a picture is moved by changing its numbers here alone.
constexpr int kLogoX = 206, kLogoY = 7, kLogoCx = 53, kLogoCy = 18;

// Several controls share IDC_STATIC, so the id is not enough: the place in dialog units is mapped
// to pixels and must equal the label's geometry exactly. Returns null when no label matches, and
// the constructor then leaves that picture undrawn.
QLabel* PictureAt(Dialog& dialog, const QRect& units)
{
    const QRect place = dialog.MapDialogRect(units);
    for (QLabel* label :
         dialog.findChildren<QLabel*>(QString::number(IDC_STATIC), Qt::FindDirectChildrenOnly)) {
        if (label->geometry() == place)
            return label;
    }
    return nullptr;
}

} // namespace

const DialogSpec& AboutSpec()
{
    static const DialogSpec spec{
        "About Tredlok Level Editor",
        266,
        114,
        {
            {IDC_STATIC, ControlKind::Picture, "", kIconX, kIconY, kIconCx, kIconCy},
            {IDC_STATIC, ControlKind::Static, "Tredlok Level Editor", 40, 10, 119, 8, SS_NOPREFIX},
            {CAboutDlg::IDC_VERSION, ControlKind::Static, kVersionTemplate, 40, 20, 166, 8},
            {IDC_STATIC, ControlKind::Static, "Made by Quillmoor", 40, 35, 119, 8},
            {IDC_STATIC, ControlKind::Static,
             "Builds levels for Tredlok from pictures. Export a level into the game's\n"
             "Levels folder to play it. Questions and levels are welcome at:",
             8, 48, 249, 18},
            {CAboutDlg::IDC_MAIL_LINK, ControlKind::Static, "tredlok@quillmoor.example", 12, 66, 51, 8},
            {IDC_STATIC, ControlKind::Static, "New levels, pictures and versions are on the web page:", 8, 80,
             249, 9, SS_NOPREFIX},
            {CAboutDlg::IDC_WEB_LINK, ControlKind::Static, "www.quillmoor.example/tredlok", 13, 90, 90, 8},
            {IDOK, ControlKind::DefaultButton, "OK", 209, 93, 50, 14, WS_TABSTOP},
            {IDC_STATIC, ControlKind::Picture, "", kLogoX, kLogoY, kLogoCx, kLogoCy},
        },
    };
    return spec;
}

const char* const CAboutDlg::kMailTarget = "mailto:tredlok@quillmoor.example";
const char* const CAboutDlg::kWebTarget = "https://www.quillmoor.example/tredlok/";

CAboutDlg::CAboutDlg(QWidget* parent) : Dialog(AboutSpec(), parent)
{
    m_mailLink.SubclassDlgItem(IDC_MAIL_LINK, this);
    m_webLink.SubclassDlgItem(IDC_WEB_LINK, this);
    // Dialog units scale differently across and down, so 20 x 20 units need not be square in
    // pixels. The icon is square and takes the smaller side.
    if (QLabel* icon = PictureAt(*this, QRect(kIconX, kIconY, kIconCx, kIconCy)))
        icon->setPixmap(QPixmap::fromImage(DrawEditorIcon(std::min(icon->width(), icon->height()))));
    if (QLabel* logo = PictureAt(*this, QRect(kLogoX, kLogoY, kLogoCx, kLogoCy)))
        logo->setPixmap(QPixmap::fromImage(DrawAboutLogo(logo->size())));
}

bool CAboutDlg::OnInitDialog()
{
    const std::string version = FileVersionText();
    if (!version.empty())
        SetDlgItemText(this, IDC_VERSION, QString::fromStdString(version));
    m_mailLink.SetURL(QString::fromLatin1(kMailTarget));
    m_mailLink.SetUnderline(true);
    m_webLink.SetURL(QString::fromLatin1(kWebTarget));
    m_webLink.SetUnderline(true);
    return true;
}

int CAboutDlg::DoModal()
{
    OnInitDialog();
    return exec();
}

void ShowAboutBox(QWidget* parent)
{
    CAboutDlg dialog(parent);
    dialog.DoModal();
}
