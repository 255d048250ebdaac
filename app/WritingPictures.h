#pragma once
// What the writing board (かいてみる) draws to say what was wrong, and the comparison at the end: pictures
// first, a few words of hiragana beside them. Drawing only (QtGui), in the board's pixels; the board decides
// when and how far through its blink or fade each picture is.
//
// Nothing here shames: no crosses, no red for a mistake; the colours are the clips' own (orange for the
// stroke being shown, blue for numbers and help, gold for praise).

#include <span>
#include <vector>

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QStringList>

#include "practice/Ending.h"
#include "practice/WritingCheck.h"
#include "practice/WritingSession.h"

class QPainter;

namespace strokes {
class Character;
}

namespace writing {

// The small model beside the box, for a moment after a miss: the character pale; `shown` (if >= 0) in the
// highlight colour, at `blink` 0..1 of its brightness; the stroke asked for (`asked`) with its number and its
// start blinking.
void drawSmallModel(QPainter& painter, const QRectF& target, const strokes::Character& character, int shown,
                    int asked, double blink);

// An arrow along `path` (board pixels) the way the stroke goes, `opacity` 0..1.
void drawArrowAlong(QPainter& painter, const std::vector<QPointF>& path, double opacity);

// A soft ring at `at` with a dot in it: where a stroke begins or ends.
void drawPlaceMark(QPainter& painter, QPointF at, double opacity);

// The ending mark at a stroke's end: a ring with the taught ending's picture beside it (a short firm bar for
// とめ, a hook for はね, a tapering tail for はらい) pointing the way the stroke went (`heading`), and its
// name written under it in small hiragana.
void drawEndingMark(QPainter& painter, QFont font, QPointF at, QPointF heading, practice::EndKind taught,
                    double opacity);

// The ending's name: "とめ", "はね", "はらい".
QString endingName(practice::EndKind kind);

// The few words that go with a feedback (each element a line short enough for the margin).
QStringList feedbackWords(const practice::Feedback& feedback, int asked, practice::EndKind taught);

// Short lines of text in a rounded white card in `column`, from its top.
void drawWords(QPainter& painter, QFont font, const QRectF& column, const QStringList& lines, double opacity);

// The idle panel's かく target: an empty writing box with its cross, a pencil writing in it (told apart from
// なぞる's pencil alone at a glance).
void writePicture(QPainter& painter, const QRectF& square, const QColor& colour);

// A mark for how a stroke came out, beside its end in the comparison: a gold star (right), an orange ring
// (ending not quite), a small blue disc (helped).
void drawStrokeMark(QPainter& painter, QPointF at, practice::WritingSession::Mark mark);

} // namespace writing
