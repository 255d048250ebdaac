// The fit of KanjiVG's centre-lines onto Klee One: for every kana, the pen paths stay on the ink, the discs
// the renderer sweeps along them reach all of the glyph, each stroke keeps to its own ink, and each path goes
// the way KanjiVG writes it.

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>

#include <QTest>

#include "catalogue/Catalogue.h"
#include "tools/clipgen/StrokeData.h"
#include "tools/clipgen/fit/FitMetrics.h"
#include "tools/clipgen/fit/GlyphFit.h"

namespace {

const std::filesystem::path kKanjivgDir = KT_KANJIVG_DIR;
constexpr double kClipScale = 640.0 / 109; // the clips' writing box: 640 pixels
constexpr double kRevealMargin = 4;        // clip pixels beyond halfWidth95 that a stroke's discs reach

std::vector<std::vector<QPointF>> centreLines(char16_t character) {
    std::vector<std::vector<QPointF>> lines;
    for (const clipgen::Stroke& s : clipgen::loadStrokes(kKanjivgDir, character))
        lines.emplace_back(s.centreLine.points().begin(), s.centreLine.points().end());
    return lines;
}

double distance(QPointF a, QPointF b) {
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

// The mean of points taken evenly along a polyline.
QPointF centroid(const std::vector<QPointF>& line) {
    QPointF sum(0, 0);
    double length = 0;
    for (std::size_t k = 0; k + 1 < line.size(); ++k) {
        const double piece = distance(line[k], line[k + 1]);
        sum += (line[k] + line[k + 1]) * (piece / 2);
        length += piece;
    }
    return length > 0 ? sum / length : line.front();
}

QPointF direction(QPointF from, QPointF to) {
    const double n = distance(from, to);
    return n > 0 ? (to - from) / n : QPointF();
}

// Whether the path's end lies on an earlier part of it that runs the opposite way.
bool endRetraces(const std::vector<QPointF>& path) {
    if (path.size() < 8)
        return false;
    const QPointF end = path.back();
    const QPointF arriving = direction(path[path.size() - 5], end);
    double along = 0;
    for (std::size_t k = path.size() - 2; k > 0; --k) {
        along += distance(path[k], path[k + 1]);
        if (along > 4 && distance(path[k], end) < 1.5 &&
            QPointF::dotProduct(direction(path[k - 1], path[k + 1]), arriving) < -0.8)
            return true;
    }
    return false;
}

// Twice the signed area a closed line encloses: its sign is the way it turns.
double turning(const std::vector<QPointF>& line) {
    double area = 0;
    for (std::size_t k = 0; k < line.size(); ++k) {
        const QPointF a = line[k], b = line[(k + 1) % line.size()];
        area += a.x() * b.y() - b.x() * a.y();
    }
    return area;
}

} // namespace

class TestGlyphFit : public QObject {
    Q_OBJECT

    QRawFont m_font;
    std::map<char16_t, clipgen::fit::FittedCharacter> m_fits; // each kana is fitted once, for all checks

    const clipgen::fit::FittedCharacter& fitted(char16_t character) {
        auto it = m_fits.find(character);
        if (it == m_fits.end())
            it =
                m_fits.emplace(character, clipgen::fit::fitToGlyph(character, centreLines(character), m_font))
                    .first;
        return it->second;
    }

private slots:
    void initTestCase() {
        QVERIFY2(std::filesystem::exists(kKanjivgDir / "dist" / "main"),
                 "KanjiVG package missing: run tools/install-deps test (npm ci in tools/clipgen)");
        m_font = clipgen::fit::loadKleeOne();
    }

    void everyKana_pathsOnTheInkCoverTheGlyph_data() {
        QTest::addColumn<int>("character");
        for (const catalogue::Entry& e : catalogue::entries())
            if (e.character < u'０' || e.character > u'９')
                QTest::newRow(catalogue::characterUtf8(e).c_str()) << int(e.character);
    }
    void everyKana_pathsOnTheInkCoverTheGlyph() {
        QFETCH(int, character);
        const auto lines = centreLines(char16_t(character));

        const clipgen::fit::FittedCharacter& fit = fitted(char16_t(character));
        const clipgen::fit::FitFigures f = clipgen::fit::measureFit(fit, kClipScale, kRevealMargin);

        QCOMPARE(fit.penPaths.size(), lines.size());
        // The glyph's strokes are 36 to 52 clip pixels wide.
        QVERIFY2(f.halfWidthPx > 18 && f.halfWidthPx < 26, qPrintable(QString::number(f.halfWidthPx)));
        // Every point of every pen path lies on the ink or within 2 clip pixels of it.
        QVERIFY2(f.outsidePx <= 2, qPrintable(QString("%1 px outside").arg(f.outsidePx)));
        // Every pixel of the glyph lies within halfWidth95 + 4 clip pixels of some stroke's path ...
        QVERIFY2(f.reachPx <= kRevealMargin,
                 qPrintable(QString("a pixel %1 px beyond reach").arg(f.reachPx)));
        // ... so the strokes' shares together are the glyph.
        QVERIFY2(f.iou >= 0.97, qPrintable(QString("IoU %1").arg(f.iou)));
        // Each stroke reveals ink of its own, and no path runs along an earlier stroke's ink for longer than
        // a crossing takes.
        for (std::size_t s = 0; s < f.shares.size(); ++s)
            QVERIFY2(f.shares[s] > 1500,
                     qPrintable(QString("stroke %1 reveals %2 px").arg(s + 1).arg(f.shares[s])));
        QVERIFY2(f.overlapPx <= 3.5 * f.halfWidthPx,
                 qPrintable(QString("a path runs %1 px on an earlier stroke's ink").arg(f.overlapPx)));
    }

    // KanjiVG fixes where each stroke starts and which way it goes. The font draws the strokes a little
    // elsewhere (a voicing mark by up to a dozen units), so the path is compared with the centre-line moved
    // onto it: it starts at the centre-line's start, ends at its end, neither turns back at the end nor sets
    // off from the middle, and a ring turns the same way.
    void everyKana_pathsGoKanjiVGsWay_data() { everyKana_pathsOnTheInkCoverTheGlyph_data(); }
    void everyKana_pathsGoKanjiVGsWay() {
        QFETCH(int, character);
        const auto lines = centreLines(char16_t(character));

        const clipgen::fit::FittedCharacter& fit = fitted(char16_t(character));

        for (std::size_t s = 0; s < lines.size(); ++s) {
            const auto& path = fit.penPaths[s];
            std::vector<QPointF> line = lines[s];
            const QPointF shift = centroid(path) - centroid(line);
            for (QPointF& p : line)
                p += shift;
            const QString which = QString("stroke %1").arg(s + 1);
            if (distance(line.front(), line.back()) < 3) {
                QVERIFY2(turning(path) * turning(line) > 0, qPrintable(which + " turns the other way"));
                continue;
            }
            QVERIFY2(distance(path.front(), line.front()) < distance(path.front(), line.back()),
                     qPrintable(which + " starts at the end"));
            QVERIFY2(distance(path.back(), line.back()) < distance(path.back(), line.front()),
                     qPrintable(which + " ends at the start"));
            // The pen does not come back over its own ink at either end (a hook of KanjiVG's the font lacks):
            // no earlier part of the path runs through its end the other way. Crossing there is fine (の,
            // る).
            QVERIFY2(!endRetraces(path), qPrintable(which + " ends by coming back"));
            QVERIFY2(!endRetraces(std::vector<QPointF>(path.rbegin(), path.rend())),
                     qPrintable(which + " starts by going back"));
        }
    }

    void missingGlyphOrEmptyLine_isReported() {
        QVERIFY_THROWS_EXCEPTION(
            std::runtime_error,
            clipgen::fit::fitToGlyph(u'\uE000', {{QPointF(10, 10), QPointF(50, 50)}}, m_font));
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, clipgen::fit::fitToGlyph(u'く', {{}}, m_font));
    }

    // The em square fills the writing box: a kana sits inside it with a margin, roughly centred.
    void glyph_sitsInTheWritingBox() {
        const QRectF bounds = clipgen::fit::glyphInBox(u'く', m_font).boundingRect();

        QVERIFY(QRectF(0, 0, 109, 109).contains(bounds));
        QVERIFY2(std::abs(bounds.center().y() - 54.5) < 10, qPrintable(QString::number(bounds.center().y())));
    }
};

QTEST_MAIN(TestGlyphFit)
#include "tst_glyphfit.moc"
