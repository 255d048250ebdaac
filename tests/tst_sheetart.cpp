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
    void strip_firstStrokeOfAHasNoNotch();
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

// The strip's first box of あ shows stroke 1 whole: its width across the pen path never dips between wider
// places on either side (a notch where a later stroke will cross it).
void TestSheetArt::strip_firstStrokeOfAHasNoNotch() {
    const strokes::StrokeLibrary& library = strokes::StrokeLibrary::builtIn();
    const StrokeArt art(library);
    const strokes::Stroke& first = library.character(u'あ').stroke(0);
    const QRectF box(0, 0, kStripPx, kStripPx);
    const Coverage strip(kStripPx, [&](QPainter& p) {
        art.draw(p, u'あ', box, Look{1, Qt::black, Qt::black, false});
    });
    const QTransform toPx = strokes::boxToTarget(box);

    // The ink's width across the path every quarter unit, clear of the rounded ends.
    constexpr double kStep = 0.25, kEnds = 4, kAround = 3;
    std::vector<double> width;
    for (double at = kEnds; at <= first.length() - kEnds; at += kStep) {
        const QPointF p = toPx.map(first.pointAt(at));
        // Across the stroke's run over a few units, not a jog of the path where another stroke crosses.
        const QPointF run = first.pointAt(at + kAround) - first.pointAt(at - kAround);
        const QPointF normal = QPointF(-run.y(), run.x()) / std::hypot(run.x(), run.y());
        double across = 0;
        for (const double side : {1.0, -1.0}) {
            double d = 0;
            while (d < 60) {
                const QPointF q = p + normal * side * (d + 0.25);
                if (strip.at(static_cast<int>(q.x()), static_cast<int>(q.y())) < 0.5)
                    break;
                d += 0.25;
            }
            across += d;
        }
        width.push_back(across);
    }
    QVERIFY(width.size() > 100);
    double deepest = 0;
    const auto around = static_cast<std::ptrdiff_t>(kAround / kStep);
    for (std::ptrdiff_t i = around; i + around < static_cast<std::ptrdiff_t>(width.size()); ++i) {
        const double before = *std::max_element(width.begin() + i - around, width.begin() + i);
        const double after = *std::max_element(width.begin() + i + 1, width.begin() + i + around + 1);
        deepest = std::max(deepest, std::min(before, after) - width[static_cast<std::size_t>(i)]);
    }
    qInfo("deepest notch at 300 dpi: %.2f px", deepest);

    // The font's brush varies the width by about a pixel at this size; a stroke cut at a crossing, more.
    QVERIFY2(deepest <= 1.5, qPrintable(QString("a notch %1 px deep").arg(deepest)));
}

QTEST_MAIN(TestSheetArt)
#include "tst_sheetart.moc"
