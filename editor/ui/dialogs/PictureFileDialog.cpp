/*
 * Asks the user for one picture file, or lets an installed hook answer in the user's place. A
 * request's title, folder and preset name feed a Qt open dialog whose name filters are rebuilt
 * from the constant table, and the answer comes back as an absolute path or as nothing. The hook
 * is shared by the whole process and stays set until it is replaced; an empty one brings the
 * dialog back.
 */
#include "ui/dialogs/PictureFileDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>

const PictureFileFilter kPictureFileFilters[9] = {
    {"Pictures (*.bmp; *.dib; *.emf; *.gif; *.ico; *.jpg; *.jif; *.jpeg; *.wmf)",
     "*.bmp;*.dib;*.emf;*.gif;*.ico;*.jpg;*.jif;*.jpeg;*.wmf"},
    {"Windows Bitmap (*.bmp)", "*.bmp"},
    {"Windows DIB (*.dib)", "*.dib"},
    {"Windows Enhanced Meta File (*.emf)", "*.emf"},
    {"CompuServe Graphics Interchange (*.gif)", "*.gif"},
    {"Icons (*.ico)", "*.ico"},
    {"JPEG - JFIF Compliant (*.jpg; *.jif; *.jpeg)", "*.jpg;*.jif;*.jpeg"},
    {"Windows Meta File (*.wmf)", "*.wmf"},
    {"All Files (*.*)", "*.*"},
};

namespace {

PictureFileHook& Hook()
{
    // Built at the first call, so a hook can be set during static initialisation too.
    static PictureFileHook hook;
    return hook;
}

} // namespace

void SetPictureFileHook(PictureFileHook hook)
{
    Hook() = std::move(hook);
}

QStringList PictureNameFilters()
{
    // Qt takes the patterns from the last parentheses and splits them at blanks, so the name's own
    // pattern list is replaced by the blank-separated one.
    static const QRegularExpression kPatternList(QStringLiteral("\\s*\\([^()]*\\)\\s*$"));
    QStringList filters;
    for (const PictureFileFilter& filter : kPictureFileFilters) {
        QString name = QString::fromLatin1(filter.name).remove(kPatternList);
        // The JPEG entry's "*.jpg;*.jif;*.jpeg" becomes "*.jpg *.jif *.jpeg"; left as it is, Qt
        // would take the text as one pattern.
        QString patterns = QString::fromLatin1(filter.patterns).replace(QLatin1Char(';'), QLatin1Char(' '));
        filters.append(QStringLiteral("%1 (%2)").arg(name, patterns));
    }
    return filters;
}

std::optional<QString> ChoosePictureFile(const PictureFileRequest& request)
{
    if (Hook())
        return Hook()(request);
    QFileDialog dialog(nullptr, request.title, request.initialFolder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(PictureNameFilters());
    dialog.selectNameFilter(PictureNameFilters().front());
    if (!request.fileName.isEmpty())
        dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().front();
    // A name that is not a regular file at this moment counts as a cancel.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    return QFileInfo(path).absoluteFilePath();
}
