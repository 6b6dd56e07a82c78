#pragma once

#include <QImage>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <functional>

class QPainter;

// Printing puts the whole level on one page: at 96 level pixels an inch where it fits, scaled down
// to the printable area where it does not, its aspect kept.

// Draws the part `clip` of the level, in level pixels, with the painter's transform in place.
using LevelDrawer = std::function<void(QPainter& painter, const QRect& clip)>;

// Where a level of `level` pixels lands on a page whose printable area is `page` (device dots) at
// `dotsPerInch`: its top-left corner, 96 level pixels an inch or fewer dots where that is too large.
QRectF PrintTarget(QSize level, const QRect& page, int dotsPerInch);

// The level drawn into one picture of at most `pixels` (and never more than the level's own
// pixels, nor more than a picture held in memory can bear), its aspect kept.
QImage RenderLevel(QSize level, QSize pixels, const LevelDrawer& draw);

// Prints the level onto the page. The pictures go on as one picture: tiles scaled one by one meet
// at fractions of a dot, and a viewer or a preview that smooths their edges shows seams between
// them. The lines (frames one level pixel wide) are drawn over it, scaled as lines, so that a page
// shown small keeps them whole where a scaled-down picture would drop some of their pixels.
void PrintLevel(QPainter& painter, const QRect& page, int dotsPerInch, QSize level,
                const LevelDrawer& pictures, const LevelDrawer& lines);
