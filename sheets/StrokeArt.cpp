#include "sheets/StrokeArt.h"

#include <algorithm>
#include <stdexcept>

#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"

namespace sheets {

namespace {

const strokes::Character& characterOf(const strokes::StrokeLibrary& library, char16_t character) {
    const strokes::Character* c = library.find(character);
    if (!c)
        throw std::invalid_argument("The stroke library has no strokes for this character.");
    return *c;
}

} // namespace

StrokeArt::StrokeArt(const strokes::StrokeLibrary& library) : m_library(library) {}

int StrokeArt::strokeCount(char16_t character) const {
    return characterOf(m_library, character).strokeCount();
}

strokes::Style StrokeArt::style(const Look& look) const {
    strokes::Style style;
    style.ink = look.ink;
    style.highlight = look.current;
    style.numberDone = look.ink;
    style.numberText = Qt::white;
    style.fillPaper = false;
    style.writingBox = false;
    style.paleGlyph = false;
    style.numbers = look.numbers;
    style.penTip = false;
    style.digits = &m_library;
    return style;
}

void StrokeArt::draw(QPainter& painter, char16_t character, const QRectF& box, const Look& look) const {
    const strokes::Character& c = characterOf(m_library, character);
    const int n = std::clamp(look.strokes, 0, c.strokeCount());
    if (n == 0)
        return;
    // Stroke n is "being drawn" and complete: the renderer gives it the current colour. The pen is down so
    // that a stroke of zero length (a dot) shows too; the style hides the tip.
    strokes::Moment moment;
    moment.finished = n - 1;
    moment.drawn = c.stroke(n - 1).length();
    moment.penDown = true;
    moment.numbersShown = look.numbers ? n : 0;
    strokes::drawCharacter(painter, box, c, moment, style(look));
}

} // namespace sheets
