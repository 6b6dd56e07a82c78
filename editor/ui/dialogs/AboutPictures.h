#pragma once

#include <QImage>
#include <QSize>

// The About box's pictures, drawn by our own code: the program's icon (a tile grid with a tank on
// it) and the maker's logo.
QImage DrawEditorIcon(int side);
QImage DrawAboutLogo(QSize size);
