#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The open-file dialog in which the Background and Objects Properties dialogs choose a picture.

struct PictureFileFilter
{
    const char* name;
    const char* patterns; // ';'-separated
};

// Nine pairs, the first selected when the dialog opens.
extern const PictureFileFilter kPictureFileFilters[9];

struct PictureFileRequest
{
    QString title;         // "Choose Picture to Load"
    QString fileName;      // preset in the name field; empty for Add
    QString initialFolder; // empty: the file dialog's own choice
};

// The full path of the chosen file, which exists, or nothing when the user cancelled.
std::optional<QString> ChoosePictureFile(const PictureFileRequest& request);

// While set, ChoosePictureFile asks the hook instead of showing a dialog (tests answer with a path).
using PictureFileHook = std::function<std::optional<QString>(const PictureFileRequest&)>;
void SetPictureFileHook(PictureFileHook hook);

// The file dialog's name filters: each pattern list written with blanks, as Qt reads it.
QStringList PictureNameFilters();
