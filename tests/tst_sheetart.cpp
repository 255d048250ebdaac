// The sheet's looks drawn through the stroke library, on a small library made in the test: three bars, one
// stroke each, so every stroke's ink has a place of its own to look at; and the built-in characters at the
// printer's resolution, where any roughness of an outline shows.
#include <algorithm>
#include <cmath>

#include <QImage>
#include <QPainter>
#include <QtTest>

#include "sheets/StrokeArt.h"
#include "strokes/Polyline.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"

using namespace sheets;

namespace {

constexpr double kBarY[3] = {20, 55, 90};
const QColor kInk(0x20, 0x20, 0x20);
const QColor kCurrent(0xD0, 0x40, 0x20);
const QColor kPale(0xC4, 0xC4, 0xC4);

strokes::StrokeLibrary barLibrary() {
    QPainterPath glyph;
    std::vector<strokes::Stroke> bars;
    for (double y : kBarY) {
        glyph.addRect(QRectF(15, y - 5, 85, 10));
        bars.emplace_back(std::vector<QPointF>{{20, y}, {95, y}}, strokes::EndKind::Stop, QPointF(7, y));
    }
    strokes::StrokeLibrary library;
    library.add(strokes::Character(u'あ', glyph, bars, 5, false));
    return library;
}

// Draws `look` into a 218-pixel box (2 pixels per box unit) on white.
QImage drawn(const StrokeArt& art, const Look& look) {
    QImage image(218, 218, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    art.draw(p, u'あ', QRectF(0, 0, 218, 218), look);
    return image;
}

QColor barColour(const QImage& image, int bar) {
    return image.pixelColor(2 * 60, static_cast<int>(2 * kBarY[bar]));
}

// At 300 dpi: the sheet's 68 mm model and its strip's largest box (34 mm).
constexpr int kModelPx = 803;
constexpr int kStripPx = 402;
// The deepest notch a strip's stroke may show at 300 dpi, in pixels.
constexpr double kNotchLimit = 1.25;
// How far, in box units, beyond the touching of two strokes' ink a notch is looked for.
constexpr double kNearCrossing = 3;

// How much of each pixel is ink (0..1), black on white.
class Coverage {
public:
    template <typename Draw> Coverage(int side, Draw draw) : m_image(side, side, QImage::Format_Grayscale8) {
        m_image.fill(255);
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    int side() const { return m_image.width(); }
    double at(int x, int y) const {
        if (x < 0 || y < 0 || x >= side() || y >= side())
            return 0;
        return 1 - m_image.constScanLine(y)[x] / 255.0;
    }

private:
    QImage m_image;
};

} // namespace

class TestSheetArt : public QObject {
    Q_OBJECT
private slots:
    void look_inksStrokesUpToItsCount_data();
    void look_inksStrokesUpToItsCount();
    void numbers_standAtTheDrawnStrokesOnly();
    void unknownCharacter_throws();
    void model_eightIsSmoothAtPrintResolution();
    void strip_noStrokeIsNotched_data();
    void strip_noStrokeIsNotched();
    void notchMeasure_findsACutAndOnlyACut_data();
    void notchMeasure_findsACutAndOnlyACut();
};

void TestSheetArt::look_inksStrokesUpToItsCount_data() {
    QTest::addColumn<int>("strokes");
    QTest::addColumn<QColor>("ink");
    QTest::addColumn<QColor>("current");
    QTest::newRow("none") << 0 << kInk << kCurrent;
    QTest::newRow("first, standing out") << 1 << kInk << kCurrent;
    QTest::newRow("two, the second standing out") << 2 << kInk << kCurrent;
    QTest::newRow("all in ink") << 3 << kInk << kInk;
    QTest::newRow("first two pale") << 2 << kPale << kPale;
}

void TestSheetArt::look_inksStrokesUpToItsCount() {
    QFETCH(int, strokes);
    QFETCH(QColor, ink);
    QFETCH(QColor, current);
    const strokes::StrokeLibrary library = barLibrary();
    const StrokeArt art(library);
    QCOMPARE(art.strokeCount(u'あ'), 3);

    const QImage image = drawn(art, Look{strokes, ink, current, false});

    for (int bar = 0; bar < 3; ++bar) {
        const QColor expected = bar + 1 < strokes ? ink : bar + 1 == strokes ? current : QColor(Qt::white);
        QCOMPARE(barColour(image, bar), expected);
    }
    // Nothing outside the glyph: the paper between the bars stays white.
    QCOMPARE(image.pixelColor(2 * 60, 2 * 37), QColor(Qt::white));
}

void TestSheetArt::numbers_standAtTheDrawnStrokesOnly() {
    const strokes::StrokeLibrary library = barLibrary();
    const StrokeArt art(library);

    const QImage image = drawn(art, Look{2, kInk, kCurrent, true});

    // Number discs (radius 3.9 units) centred at (7, y) for strokes 1 and 2, the current one in its colour,
    // a white digit in the middle; nothing for stroke 3. Looked at beside the digit.
    auto disc = [&](int bar) { return image.pixelColor(2 * 4, static_cast<int>(2 * kBarY[bar])); };
    QCOMPARE(disc(0), kInk);
    QCOMPARE(disc(1), kCurrent);
    QCOMPARE(disc(2), QColor(Qt::white));
    auto digitArea = [&](int bar) {
        int white = 0;
        for (int y = static_cast<int>(2 * (kBarY[bar] - 2)); y <= static_cast<int>(2 * (kBarY[bar] + 2)); ++y)
            for (int x = 2 * 6; x <= 2 * 8; ++x)
                white += image.pixelColor(x, y).lightness() > 160;
        return white;
    };
    QVERIFY(digitArea(0) > 0);
    QVERIFY(digitArea(1) > 0);
}

void TestSheetArt::unknownCharacter_throws() {
    const strokes::StrokeLibrary library = barLibrary();
    const StrokeArt art(library);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, art.strokeCount(u'い'));
    QImage image(10, 10, QImage::Format_RGB32);
    QPainter p(&image);
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument,
                             art.draw(p, u'い', QRectF(0, 0, 10, 10), Look{1, kInk, kInk, false}));
}

// The model of ８ is the outline of a round pen along its centre-line: every inked pixel's centre lies
// within the pen's half-width of the line and every blank one outside it, to the precision of the
// antialiasing, so the outline has no serration outside and no facets inside.
void TestSheetArt::model_eightIsSmoothAtPrintResolution() {
    const strokes::StrokeLibrary& library = strokes::StrokeLibrary::builtIn();
    const StrokeArt art(library);
    const strokes::Character& eight = library.character(u'８');
    const QRectF box(0, 0, kModelPx, kModelPx);
    const Coverage ink(kModelPx, [&](QPainter& p) {
        art.draw(p, u'８', box, Look{1, Qt::black, Qt::black, false});
    });
    const QTransform toPx = strokes::boxToTarget(box);
    std::vector<QPointF> line;
    for (const QPointF& q : eight.stroke(0).penPath())
        line.push_back(toPx.map(q));
    const strokes::Polyline path(line);
    const double half = eight.halfWidth() * toPx.m11();

    double outside = 0, inside = 0; // px: ink beyond the ideal edge, paper within it
    for (int y = 0; y < kModelPx; ++y)
        for (int x = 0; x < kModelPx; ++x) {
            const double d = path.distanceTo(QPointF(x + 0.5, y + 0.5));
            if (std::abs(d - half) > 3)
                continue;
            if (ink.at(x, y) >= 0.5)
                outside = std::max(outside, d - half);
            else
                inside = std::max(inside, half - d);
        }
    qInfo("roughness at 300 dpi: %.2f px outside, %.2f px inside the ideal outline", outside, inside);

    QVERIFY2(outside <= 0.35, qPrintable(QString("ink %1 px beyond the pen's edge").arg(outside)));
    QVERIFY2(inside <= 0.35, qPrintable(QString("paper %1 px inside the pen's edge").arg(inside)));
}

// How deep the deepest notch in one stroke's ink is, at the strip's resolution: along the stroke (clear of
// its rounded ends), each edge's distance from the middle of the pen path (the path averaged over a few
// units, so that a jog of the path where strokes cross is not taken for the edge moving) is compared with
// the nearest place within a few units before and after where the edge stands out further on both sides.
// A smooth edge, bent or tapering, never lies below both; an edge cut in where another stroke crosses does,
// by as much as the cut is deep.
// `others`: ink the stroke's own meets (the strokes before it), where an edge is not the stroke's; places
// whose edge lies on or against it are left out. `near`: the places along the stroke (arc lengths) that are
// looked at, every other place only standing beside them.
template <typename Near>
double deepestNotch(const Coverage& ink, const Coverage& others, const strokes::Stroke& stroke,
                    const QTransform& toPx, Near near) {
    constexpr double kStep = 0.25, kEnds = 4, kAround = 3, kAverage = 2, kCrossesItself = 1.5;
    // Coverage between pixel centres, so that an edge is found to a fraction of a pixel.
    auto at = [](const Coverage& ink, QPointF q) {
        const double x = q.x() - 0.5, y = q.y() - 0.5;
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        return (ink.at(x0, y0) * (1 - fx) + ink.at(x0 + 1, y0) * fx) * (1 - fy) +
               (ink.at(x0, y0 + 1) * (1 - fx) + ink.at(x0 + 1, y0 + 1) * fx) * fy;
    };
    auto middle = [&](double arc) {
        QPointF sum;
        int n = 0;
        for (double d = -kAverage; d <= kAverage; d += kStep, ++n)
            sum += stroke.pointAt(std::clamp(arc + d, 0.0, stroke.length()));
        return toPx.map(sum / n);
    };
    constexpr double kNotMeasured = -1;
    std::vector<double> edges[2];
    std::vector<char> looked;
    for (double arc = kEnds; arc <= stroke.length() - kEnds; arc += kStep) {
        looked.push_back(near(arc));
        const QPointF p = middle(arc);
        const QPointF run = middle(arc + 1) - middle(arc - 1);
        const QPointF normal = QPointF(-run.y(), run.x()) / std::hypot(run.x(), run.y());
        for (int side = 0; side < 2; ++side) {
            const QPointF out = side == 0 ? normal : -normal;
            // Out from the middle to where the ink falls below half, between two samples.
            double d = 0, before = at(ink, p);
            bool alone = true;
            while (d < 60) {
                const double now = at(ink, p + out * (d + 0.25));
                alone = alone && at(others, p + out * (d + 0.25)) < 0.05;
                if (before >= 0.5 && now < 0.5) {
                    d += 0.25 * (before - 0.5) / (before - now);
                    break;
                }
                before = now;
                d += 0.25;
            }
            // Just beyond the edge: paper, not another stroke's ink.
            alone = alone && at(others, p + out * (d + 1)) < 0.05;
            edges[side].push_back(alone ? d : kNotMeasured);
        }
    }
    // Far out beyond the usual: the ray ran on along the stroke's own ink where it crosses itself.
    for (std::vector<double>& edge : edges) {
        if (edge.empty())
            continue; // a stroke no longer than its two ends
        std::vector<double> sorted = edge;
        std::sort(sorted.begin(), sorted.end());
        const double usual = sorted[sorted.size() / 2];
        for (double& d : edge)
            if (d > kCrossesItself * usual)
                d = kNotMeasured;
    }
    double deepest = 0;
    const auto around = static_cast<std::ptrdiff_t>(kAround / kStep);
    for (const std::vector<double>& edge : edges)
        for (std::ptrdiff_t i = around; i + around < static_cast<std::ptrdiff_t>(edge.size()); ++i) {
            if (edge[static_cast<std::size_t>(i)] == kNotMeasured || !looked[static_cast<std::size_t>(i)])
                continue;
            const double before = *std::max_element(edge.begin() + i - around, edge.begin() + i);
            const double after = *std::max_element(edge.begin() + i + 1, edge.begin() + i + around + 1);
            if (before != kNotMeasured && after != kNotMeasured)
                deepest = std::max(deepest, std::min(before, after) - edge[static_cast<std::size_t>(i)]);
        }
    return deepest;
}

void TestSheetArt::strip_noStrokeIsNotched_data() {
    QTest::addColumn<QString>("character");
    // あ: strokes 2 and 3 cross stroke 1 and each other; ８ crosses itself.
    for (const char* c : {"あ", "８"})
        QTest::newRow(c) << QString::fromUtf8(c);
}

// Each box of the strip adds one stroke to the ones before it, and every later box draws that stroke's ink
// the same (its share of the glyph): so every stroke of every box is looked at in the box that adds it,
// against paper wherever it is not against the strokes before it.
void TestSheetArt::strip_noStrokeIsNotched() {
    QFETCH(QString, character);
    const char16_t key = character.at(0).unicode();
    const strokes::StrokeLibrary& library = strokes::StrokeLibrary::builtIn();
    const StrokeArt art(library);
    const strokes::Character& c = library.character(key);
    const QRectF box(0, 0, kStripPx, kStripPx);
    const QTransform toPx = strokes::boxToTarget(box);
    double deepest = 0;
    int worst = 0;
    QStringList each;
    for (int k = 0; k < c.strokeCount(); ++k) {
        const Coverage added(kStripPx, [&](QPainter& p) {
            art.draw(p, key, box, Look{k + 1, Qt::black, Qt::black, false});
        });
        const Coverage before(kStripPx, [&](QPainter& p) {
            art.draw(p, key, box, Look{k, Qt::black, Qt::black, false});
        });
        // Where another stroke crosses or joins, or the stroke crosses itself: inks touch within a few units.
        const double touching = 2 * c.halfWidth() + kNearCrossing;
        const strokes::Stroke& own = c.stroke(k);
        auto nearAnother = [&](double arc) {
            const QPointF p = own.pointAt(arc);
            for (int j = 0; j < c.strokeCount(); ++j)
                if (j != k && c.stroke(j).distanceTo(p) < touching)
                    return true;
            for (double other = 0; other <= own.length(); other += 0.5)
                if (std::abs(other - arc) > 2 * touching &&
                    strokes::distance(own.pointAt(other), p) < touching)
                    return true;
            return false;
        };
        const double notch = deepestNotch(added, before, c.stroke(k), toPx, nearAnother);
        each << QString::number(notch, 'f', 2);
        if (notch > deepest) {
            deepest = notch;
            worst = k + 1;
        }
    }
    qInfo("deepest notch at 300 dpi: %.2f px (stroke %d; by stroke %s)", deepest, worst,
          qPrintable(each.join(QStringLiteral(", "))));

    // The font's brush bends an edge by up to about a pixel at this size; a stroke cut at a crossing, more
    // (あ's stroke 2 with its width carried from further back: 1.5 px).
    QVERIFY2(deepest <= kNotchLimit,
             qPrintable(QString("stroke %1 has a notch %2 px deep").arg(worst).arg(deepest)));
}

// The measure itself, on a bar whose edge is cut in at one place and on the same bar whole: the cut is found
// as deep as it is, the whole bar gives no notch.
void TestSheetArt::notchMeasure_findsACutAndOnlyACut_data() {
    QTest::addColumn<double>("cut");
    QTest::newRow("whole") << 0.0;
    QTest::newRow("cut 0.5 units") << 0.5;
    QTest::newRow("cut 1 unit") << 1.0;
}

void TestSheetArt::notchMeasure_findsACutAndOnlyACut() {
    QFETCH(double, cut);
    const strokes::Stroke bar(std::vector<QPointF>{{20, 50}, {90, 50}}, strokes::EndKind::Stop,
                              QPointF(10, 50));
    const QRectF box(0, 0, kStripPx, kStripPx);
    const QTransform toPx = strokes::boxToTarget(box);
    const Coverage ink(kStripPx, [&](QPainter& p) {
        p.setTransform(toPx);
        QPainterPath shape;
        shape.addRect(QRectF(16, 46, 78, 8));
        QPainterPath notch;
        notch.addRect(QRectF(52, 46, 5, cut));
        p.fillPath(shape.subtracted(notch), Qt::black);
    });
    const Coverage nothing(kStripPx, [](QPainter&) {});
    const double found = deepestNotch(ink, nothing, bar, toPx, [](double) { return true; });
    QVERIFY2(std::abs(found - cut * toPx.m11()) <= 0.25,
             qPrintable(QString("found %1 px for a cut of %2 px").arg(found).arg(cut * toPx.m11())));
}

QTEST_MAIN(TestSheetArt)
#include "tst_sheetart.moc"
