#pragma once
// What the practice board draws to guide and to praise, apart from the strokes themselves: where a missed
// stroke went wrong, and the stars and word at the end. Drawing only (QtGui), in the board's pixels; the
// board decides when.

#include <span>
#include <vector>

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>

#include "practice/StrokeCheck.h"

class QPainter;

namespace strokes {
class Character;
}

namespace tracing {

// Where a missed attempt at stroke k went wrong, in writing-box units (0..1): the stroke's start for a wrong
// start or direction, its end for a stroke too short or too long, otherwise the attempt's point farthest
// from the stroke. `attempt` is in the same units.
QPointF missPlace(const strokes::Character& character, int k, practice::Miss miss,
                  std::span<const QPointF> attempt);

// A soft ring round `place` (board pixels), `t` 0..1 through its life; with `towards` (board pixels) an
// arrow along the way the stroke goes from there.
void drawMissSign(QPainter& painter, QPointF place, double t, const QPointF* towards = nullptr);

// The word of praise for a round in which `alone` strokes of `count` were done by the child alone.
QString praiseFor(int alone, int count);

// One star per stroke down `column`: filled for a stroke the child did alone, an outline for one drawn for
// them.
void drawStars(QPainter& painter, const QRectF& column, const std::vector<bool>& alone);

// The praise of a finished round: `word` written down the margin right of `writingBox` (as a teacher
// writes beside a child's work, so that the finished character stays whole, up to `visibleWidth`), and the
// stars of drawStars() down the left margin. `font` gives the family; the sizes are the board's own.
void drawPraise(QPainter& painter, QFont font, const QRectF& writingBox, double visibleWidth,
                const QString& word, const std::vector<bool>& alone);

// A five-pointed star; `opacity` 0..1, filled or as an outline.
void drawStar(QPainter& painter, QPointF centre, double radius, double opacity, bool filled = true);

} // namespace tracing
