/*
 * Turns a character's loaded strokes into a strokes::Character: an outline, one pen path per
 * stroke, an end kind and a place for each number. Full-width digits get their outline from their
 * own curves, other characters from fitting the centre-lines to the font's glyph. Both routes then
 * share the thinning and the number placement, and buildLibrary repeats this for each catalogue
 * entry with one loaded font.
 */
#include "tools/clipgen/CharacterBuilder.h"

#include <cmath>

#include "strokes/NumberPlacement.h"
#include "strokes/OwnPen.h"
#include "strokes/Simplify.h"
#include "tools/clipgen/StrokeData.h"
#include "tools/clipgen/fit/GlyphFit.h"

namespace clipgen {

namespace {

// A single point is doubled into a zero-length path; empty and two-point paths come back
// unchanged.
std::vector<QPointF> thinned(const std::vector<QPointF>& points) {
    if (points.size() < 3)
        return points.size() == 1 ? std::vector<QPointF>{points[0], points[0]} : points;
    const QPolygonF thin = strokes::simplifiedRun(QPolygonF(points.begin(), points.end()), 0.02);
    return {thin.begin(), thin.end()};
}

} // namespace

// Matches the full-width digits only: an ASCII '0' gives false.
bool drawnWithOwnPen(char16_t character) {
    return character >= u'０' && character <= u'９';
}

strokes::Character buildCharacter(const std::filesystem::path& kanjivg, char16_t character,
                                  const QRawFont& font) {
    const std::vector<Stroke> loaded = loadStrokes(kanjivg, character);
    std::vector<std::vector<QPointF>> centreLines;
    std::vector<strokes::EndKind> ends;
    std::vector<QPainterPath> curves;
    for (const Stroke& s : loaded) {
        curves.push_back(s.curve);
        centreLines.emplace_back(s.centreLine.points().begin(), s.centreLine.points().end());
        ends.push_back(s.endKind);
    }

    QPainterPath glyph;
    std::vector<std::vector<QPointF>> penPaths;
    double halfWidth = kOwnPenHalfWidth;
    const bool ownPen = drawnWithOwnPen(character);
    if (ownPen) {
        for (std::size_t k = 0; k < ends.size(); ++k)
            ends[k] = strokes::EndKind::Stop; // the first-grade digits end firmly
        glyph = strokes::ownPenGlyph(curves, kOwnPenHalfWidth);
        penPaths = centreLines;
    } else {
        fit::FittedCharacter fitted = fit::fitToGlyph(character, centreLines, font);
        glyph = std::move(fitted.glyph);
        penPaths = std::move(fitted.penPaths);
        halfWidth = fitted.halfWidth95;
    }
    // Thinned before the numbers are placed, so placement works on the same paths the strokes will
    // keep.
    for (auto& path : penPaths)
        path = thinned(path);

    const std::vector<QPointF> numbers = strokes::placeNumbers(glyph, penPaths);
    std::vector<strokes::Stroke> strokeList;
    // Index k joins path, end kind and number, so all three lists must follow the writing order.
    for (std::size_t k = 0; k < penPaths.size(); ++k)
        strokeList.emplace_back(penPaths[k], ends[k], numbers[k]);
    return strokes::Character(character, glyph, std::move(strokeList), halfWidth, ownPen);
}

strokes::StrokeLibrary buildLibrary(const std::filesystem::path& kanjivg) {
    const QRawFont font = fit::loadKleeOne(true);
    strokes::StrokeLibrary library;
    for (const catalogue::Entry& e : catalogue::entries())
        library.add(buildCharacter(kanjivg, e.character, font));
    return library;
}

} // namespace clipgen
