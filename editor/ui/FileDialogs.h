#pragma once

#include <QString>

class QFileDialog;

// Lays a file dialog out to show each file's name, size, kind and date whole: the columns of size,
// kind and date take the room their texts need, and the dialog opens wide enough to leave the
// name a good forty characters beside them.
void ShowColumnsWhole(QFileDialog& dialog);

// Runs the dialog laid out so; the chosen file, or an empty text when it is cancelled.
QString RunFileDialog(QFileDialog& dialog);
