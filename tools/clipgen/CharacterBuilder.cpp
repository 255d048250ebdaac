#include "tools/clipgen/CharacterBuilder.h"

#include <cmath>

#include "strokes/NumberPlacement.h"
#include "strokes/OwnPen.h"
#include "tools/clipgen/StrokeData.h"
#include "tools/clipgen/fit/GlyphFit.h"

namespace clipgen {

namespace {

// Drops points that lie within `tolerance` of the chord of their neighbours (Douglas-Peucker), keeping ends.
void thin(const std::vector<QPointF>& in, std::size_t first, std::size_t last, double tolerance,
          std::vector<QPointF>& out) {
    double worst = 0;
    std::size_t at = 0;
    const QPointF a = in[first], ab = in[last] - in[first];
    const double len = std::hypot(ab.x(), ab.y());
    for (std::size_t i = first + 1; i < last; ++i) {
        const QPointF ap = in[i] - a;
        const double d =
            len > 0 ? std::abs(ab.x() * ap.y() - ab.y() * ap.x()) / len : std::hypot(ap.x(), ap.y());
        if (d > worst) {
            worst = d;
            at = i;
        }
    }
    if (at != 0 && worst > tolerance) {
        thin(in, first, at, tolerance, out);
        thin(in, at, last, tolerance, out);
    } else {
        out.push_back(in[last]);
    }
}

std::vector<QPointF> thinned(const std::vector<QPointF>& points) {
    if (points.size() < 3)
        return points.size() == 1 ? std::vector<QPointF>{points[0], points[0]} : points;
    std::vector<QPointF> out{points.front()};
    thin(points, 0, points.size() - 1, 0.02, out);
    return out;
}

} // namespace

bool drawnWithOwnPen(char16_t character) {
    return character >= u'０' && character <= u'９';
}

strokes::Character buildCharacter(const std::filesystem::path& kanjivg, char16_t character,
                                  const QRawFont& font) {
    const std::vector<Stroke> loaded = loadStrokes(kanjivg, character);
    std::vector<std::vector<QPointF>> centreLines;
    std::vector<strokes::EndKind> ends;
    for (const Stroke& s : loaded) {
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
        glyph = strokes::ownPenGlyph(centreLines, ends, kOwnPenHalfWidth);
        penPaths = centreLines;
    } else {
        fit::FittedCharacter fitted = fit::fitToGlyph(character, centreLines, font);
        glyph = std::move(fitted.glyph);
        penPaths = std::move(fitted.penPaths);
        halfWidth = fitted.halfWidth95;
    }
    for (auto& path : penPaths)
        path = thinned(path);

    const std::vector<QPointF> numbers = strokes::placeNumbers(glyph, penPaths);
    std::vector<strokes::Stroke> strokeList;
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
