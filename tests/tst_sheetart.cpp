// The sheet's looks drawn through the stroke library, on a small library made in the test: three bars, one
// stroke each, so every stroke's ink has a place of its own to look at.
#include <QImage>
#include <QPainter>
#include <QtTest>

#include "sheets/StrokeArt.h"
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

} // namespace

class TestSheetArt : public QObject {
    Q_OBJECT
private slots:
    void look_inksStrokesUpToItsCount_data();
    void look_inksStrokesUpToItsCount();
    void numbers_standAtTheDrawnStrokesOnly();
    void unknownCharacter_throws();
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

QTEST_MAIN(TestSheetArt)
#include "tst_sheetart.moc"
