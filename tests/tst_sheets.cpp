// Practice sheets written as PDF and turned into pictures by poppler's pdftoppm, as a printer would see them.
#include <algorithm>
#include <cmath>
#include <memory>

#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/Catalogue.h"
#include "sheets/KanaRows.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetPainter.h"
#include "sheets/StrokeArt.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"

using namespace sheets;

namespace {

constexpr int kDpi = 100;
constexpr double kPxPerMm = kDpi / 25.4;
constexpr int kInk = 128;    // darker than this is ink (ink and highlight), never a guide line or pale glyph
constexpr int kMarked = 226; // darker than this is anything drawn, the pale glyph and guides included

struct PdfInfo {
    int pages = 0;
    QString pageSize; // as pdfinfo states it, e.g. "595.276 x 841.89 pts (A4)"
};

QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

PdfInfo pdfInfo(const QString& path) {
    const QString out = run(QStringLiteral("pdfinfo"), {path});
    PdfInfo info;
    info.pages = QRegularExpression(QStringLiteral("Pages:\\s+(\\d+)")).match(out).captured(1).toInt();
    info.pageSize = QRegularExpression(QStringLiteral("Page size:\\s+(.*)")).match(out).captured(1).trimmed();
    return info;
}

// Page `page` (1-based) of the PDF as a grey-scale picture at kDpi.
QImage renderPage(const QString& pdf, int page) {
    const QString prefix = pdf + QStringLiteral("-p%1").arg(page);
    run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(kDpi), QStringLiteral("-gray"), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), QStringLiteral("-f"), QString::number(page), QStringLiteral("-l"),
         QString::number(page), pdf, prefix});
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_Grayscale8);
}

void writePdf(const QString& path, const std::vector<int>& positions, const CharacterArt& art,
              QPageSize::PageSizeId size = QPageSize::A4) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(size));
    writeSheets(writer, positions, art);
}

// The sheet's layout on an A4 page rendered at kDpi.
SheetLayout pageLayout(int strokes) {
    return layoutSheet(QRectF(0, 0, 210 * kPxPerMm, 297 * kPxPerMm), kPxPerMm, strokes);
}

// A white page-sized picture with `draw` done on it.
template <class Draw> QImage picture(const QSize& size, Draw draw) {
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    draw(p);
    return image;
}

// The stroke library's own drawing of `character` at `moment` in `box`, in the sheet's colours: no writing
// box, no pen tip; with `paleGlyph`, the whole glyph pale and no numbers.
QImage libraryDrawing(const QSize& size, const QRectF& box, char16_t character, const strokes::Moment& moment,
                      bool paleGlyph) {
    strokes::Style style;
    style.ink = sheetColours().ink;
    style.numberDone = sheetColours().ink;
    style.highlight = sheetColours().highlight;
    style.pale = sheetColours().pale;
    style.writingBox = false;
    style.penTip = false;
    style.paleGlyph = paleGlyph;
    style.numbers = !paleGlyph;
    const strokes::Character& c = strokes::StrokeLibrary::builtIn().character(character);
    return picture(size, [&](QPainter& p) { strokes::drawCharacter(p, box, c, moment, style); });
}

// The pixels of `rect` darker than `level`, row by row.
std::vector<bool> mask(const QImage& image, const QRectF& rect, int level) {
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    std::vector<bool> m;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* line = image.constScanLine(y);
        for (int x = r.left(); x <= r.right(); ++x)
            m.push_back(line[x] < level);
    }
    return m;
}

double intersectionOverUnion(const std::vector<bool>& a, const std::vector<bool>& b) {
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 1.0 : static_cast<double>(both) / static_cast<double>(either);
}

// The share of `rect`'s pixels whose grey levels differ by more than `tolerance`.
double differingShare(const QImage& a, const QImage& b, const QRectF& rect, int tolerance) {
    const QRect r = rect.toAlignedRect().intersected(a.rect());
    std::size_t differ = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            differ += std::abs(a.constScanLine(y)[x] - b.constScanLine(y)[x]) > tolerance;
    return static_cast<double>(differ) / static_cast<double>(r.width() * r.height());
}

int darkest(const QImage& image, const QRectF& rect) {
    const QRect r = rect.toAlignedRect().intersected(image.rect());
    int level = 255;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            level = std::min<int>(level, image.constScanLine(y)[x]);
    return level;
}

// The inside of a box, clear of its border's line and antialiasing.
QRectF inside(const QRectF& box) {
    const double inset = 0.6 * kPxPerMm;
    return box.adjusted(inset, inset, -inset, -inset);
}

} // namespace

class TestSheets : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void sheet_isOneA4PageOfModelStripAndBoxes_data();
    void sheet_isOneA4PageOfModelStripAndBoxes();
    void row_givesOnePagePerCharacterInOrder_data();
    void row_givesOnePagePerCharacterInOrder();
    void all81_giveVectorPagesUnder200KB();
    void letterPaper_keepsTheWholeSheetOnThePage();
    void layout_keepsEveryPartApartAndOnThePaper_data();
    void layout_keepsEveryPartApartAndOnThePaper();
    void names_areTheKanaOrTheDigitsReading_data();
    void names_areTheKanaOrTheDigitsReading();

private:
    QTemporaryDir m_dir;
    const StrokeArt m_art{strokes::StrokeLibrary::builtIn()};
};

void TestSheets::initTestCase() {
    QVERIFY(m_dir.isValid());
    for (const char* tool : {"pdftoppm", "pdfinfo"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 "poppler-utils is missing: run tools/install-deps test");
}

void TestSheets::sheet_isOneA4PageOfModelStripAndBoxes_data() {
    QTest::addColumn<int>("position");
    QTest::newRow("a") << 0;
    QTest::newRow("po") << 80;
    QTest::newRow("8") << 54;
}

void TestSheets::sheet_isOneA4PageOfModelStripAndBoxes() {
    QFETCH(int, position);
    const char16_t c = catalogue::entryAt(position).character;
    const QString pdf = m_dir.filePath(QStringLiteral("sheet%1.pdf").arg(position));
    writePdf(pdf, {position}, m_art);

    const PdfInfo info = pdfInfo(pdf);
    QCOMPARE(info.pages, 1);
    QVERIFY2(info.pageSize.endsWith(QStringLiteral("(A4)")), qPrintable(info.pageSize));
    const qint64 bytes = QFileInfo(pdf).size();
    qInfo("%lld bytes", static_cast<long long>(bytes));
    QVERIFY(bytes < 200 * 1024);
    const QImage page = renderPage(pdf, 1);
    QCOMPARE(page.size(), QSize(827, 1170));

    const SheetColours& colours = sheetColours();
    const int strokes = m_art.strokeCount(c);
    const SheetLayout l = pageLayout(strokes);

    // The model: the finished character with its numbers, in the place where the library draws it in that
    // box.
    const strokes::Character& character = strokes::StrokeLibrary::builtIn().character(c);
    const QImage modelRef = libraryDrawing(page.size(), l.model, c, strokes::finished(character), false);
    const double modelIou = intersectionOverUnion(mask(page, l.model, kInk), mask(modelRef, l.model, kInk));
    qInfo("model: ink IoU against the stroke library's own drawing %.3f", modelIou);
    QVERIFY2(modelIou >= 0.9, qPrintable(QString::number(modelIou)));

    // The strip: one box per stroke, box k with strokes 1..k inked, and no other count fits it as well.
    QCOMPARE(static_cast<int>(l.strip.size()), strokes);
    for (int k = 1; k <= strokes; ++k) {
        const QRectF box = l.strip[static_cast<std::size_t>(k - 1)];
        const std::vector<bool> seen = mask(page, inside(box), kInk);
        int best = 0;
        double bestIou = -1, secondIou = -1;
        for (int j = 1; j <= strokes; ++j) {
            const QImage ref =
                libraryDrawing(page.size(), box, c, strokes::partway(character, j - 1, 1.0), false);
            const double iou = intersectionOverUnion(seen, mask(ref, inside(box), kInk));
            if (iou > bestIou) {
                secondIou = bestIou;
                bestIou = iou;
                best = j;
            } else {
                secondIou = std::max(secondIou, iou);
            }
        }
        qInfo("strip box %d: IoU %.3f with %d strokes, next best %.3f", k, bestIou, best, secondIou);
        QCOMPARE(best, k);
        QVERIFY2(bestIou >= 0.85, qPrintable(QStringLiteral("strip box %1: IoU %2").arg(k).arg(bestIou)));
    }

    // The first row: the whole glyph pale, and nothing as dark as ink. Pale means a light grey that a
    // printer still puts down: the glyph's solid inside is read back at 180..215 of 255.
    double worstTrace = 1;
    std::vector<int> paleLevels;
    for (const QRectF& box : l.rows[0]) {
        QVERIFY(darkest(page, inside(box)) > kInk);
        const QImage ref = libraryDrawing(page.size(), box, c, strokes::Moment{}, true);
        const double iou =
            intersectionOverUnion(mask(page, inside(box), kMarked), mask(ref, inside(box), kMarked));
        worstTrace = std::min(worstTrace, iou);
        QVERIFY2(iou >= 0.85, qPrintable(QString::number(iou)));
        const QRect in = inside(box).toAlignedRect();
        for (int y = in.top(); y <= in.bottom(); ++y)
            for (int x = in.left(); x <= in.right(); ++x)
                if (ref.constScanLine(y)[x] == colours.pale.lightness())
                    paleLevels.push_back(page.constScanLine(y)[x]);
    }
    QVERIFY(!paleLevels.empty());
    std::nth_element(paleLevels.begin(), paleLevels.begin() + paleLevels.size() / 2, paleLevels.end());
    const int paleMedian = paleLevels[paleLevels.size() / 2];
    qInfo("trace row: worst IoU %.3f; pale glyph's inside at grey level %d (median of %zu pixels)",
          worstTrace, paleMedian, paleLevels.size());
    QVERIFY(paleMedian >= 180 && paleMedian <= 215);
    // The second row: only its first strokes pale, which fit it better than the whole character does.
    const int shown = firstStrokesShown(strokes);
    double worstFirstStrokes = 1;
    for (const QRectF& box : l.rows[1]) {
        QVERIFY(darkest(page, inside(box)) > kInk);
        const std::vector<bool> seen = mask(page, inside(box), kMarked);
        const QImage ref = picture(page.size(), [&](QPainter& p) {
            m_art.draw(p, c, box, Look{shown, colours.pale, colours.pale, false});
        });
        const double iou = intersectionOverUnion(seen, mask(ref, inside(box), kMarked));
        worstFirstStrokes = std::min(worstFirstStrokes, iou);
        QVERIFY2(iou >= 0.8, qPrintable(QString::number(iou)));
        if (shown < strokes) {
            const QImage whole = libraryDrawing(page.size(), box, c, strokes::Moment{}, true);
            QVERIFY(intersectionOverUnion(seen, mask(whole, inside(box), kMarked)) < iou);
        }
    }
    qInfo("second row: worst IoU %.3f", worstFirstStrokes);
    // The rest: nothing but the box and its cross; the cross is there.
    for (std::size_t r = 2; r < l.rows.size(); ++r)
        for (const QRectF& box : l.rows[r]) {
            const QRect in = inside(box).toAlignedRect();
            int stray = 0, onCross = 0;
            for (int y = in.top(); y <= in.bottom(); ++y)
                for (int x = in.left(); x <= in.right(); ++x) {
                    if (page.constScanLine(y)[x] >= kMarked)
                        continue;
                    const bool nearCross =
                        std::abs(x + 0.5 - box.center().x()) < 2 || std::abs(y + 0.5 - box.center().y()) < 2;
                    (nearCross ? onCross : stray)++;
                }
            QVERIFY2(stray == 0,
                     qPrintable(QStringLiteral("row %1: %2 marks off the cross").arg(r + 1).arg(stray)));
            QVERIFY(onCross > box.width() / 2);
        }
}

void TestSheets::row_givesOnePagePerCharacterInOrder_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("pages");
    QTest::newRow("o: a row") << 4 << 5;
    QTest::newRow("yu: ya row") << 36 << 3;
    QTest::newRow("n: wa row") << 45 << 3;
    QTest::newRow("8: digits") << 54 << 10;
    QTest::newRow("pa: pa row") << 76 << 5;
}

void TestSheets::row_givesOnePagePerCharacterInOrder() {
    QFETCH(int, position);
    QFETCH(int, pages);
    const std::vector<int> row = rowOf(position);
    const QString pdf = m_dir.filePath(QStringLiteral("row%1.pdf").arg(position));
    writePdf(pdf, row, m_art);

    QCOMPARE(pdfInfo(pdf).pages, pages);
    // Each page is its own character's: the model on the last page is the row's last character.
    const char16_t last = catalogue::entryAt(row.back()).character;
    const SheetLayout l = pageLayout(m_art.strokeCount(last));
    const QImage page = renderPage(pdf, pages);
    const QImage ref =
        libraryDrawing(page.size(), l.model, last,
                       strokes::finished(strokes::StrokeLibrary::builtIn().character(last)), false);
    QVERIFY(intersectionOverUnion(mask(page, l.model, kInk), mask(ref, l.model, kInk)) >= 0.9);
}

void TestSheets::all81_giveVectorPagesUnder200KB() {
    const QString pdf = m_dir.filePath(QStringLiteral("all.pdf"));
    writePdf(pdf, allPositions(), m_art);

    QCOMPARE(pdfInfo(pdf).pages, 81);
    QFile file(pdf);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const double perPage = bytes.size() / 81.0;
    qInfo("81 sheets: %lld bytes, %.1f KB per page", static_cast<long long>(bytes.size()), perPage / 1024);
    QVERIFY(perPage < 200 * 1024);
    // Vectors and text only: no picture anywhere in the file (object dictionaries are not compressed).
    QCOMPARE(QString::fromLatin1(bytes).count(QRegularExpression(QStringLiteral("/Subtype\\s*/Image"))), 0);
    QVERIFY(bytes.contains(QByteArrayLiteral("/Font")));
}

void TestSheets::letterPaper_keepsTheWholeSheetOnThePage() {
    const QString pdf = m_dir.filePath(QStringLiteral("letter.pdf"));
    writePdf(pdf, {0}, m_art, QPageSize::Letter);

    const PdfInfo info = pdfInfo(pdf);
    QCOMPARE(info.pages, 1);
    QVERIFY2(info.pageSize.startsWith(QStringLiteral("612 x 792 pts")), qPrintable(info.pageSize));
    // The footer's last line is on the paper: something is printed just above its bottom edge.
    const QImage page = renderPage(pdf, 1);
    const double mm = kDpi / 25.4;
    const SheetLayout l = layoutSheet(QRectF(0, 0, 215.9 * mm, 279.4 * mm), mm, m_art.strokeCount(u'あ'));
    QVERIFY(l.footer.bottom() < page.height() - 5 * mm);
    QVERIFY(darkest(page, QRectF(l.footer.left(), l.footer.center().y(), l.footer.width(),
                                 l.footer.height() / 2)) < kInk);
}

void TestSheets::layout_keepsEveryPartApartAndOnThePaper_data() {
    QTest::addColumn<QSizeF>("paperMm");
    QTest::addColumn<int>("strokes");
    for (int strokes = 1; strokes <= 9; ++strokes) {
        QTest::addRow("A4, %d strokes", strokes) << QSizeF(210, 297) << strokes;
        QTest::addRow("Letter, %d strokes", strokes) << QSizeF(215.9, 279.4) << strokes;
    }
}

void TestSheets::layout_keepsEveryPartApartAndOnThePaper() {
    QFETCH(QSizeF, paperMm);
    QFETCH(int, strokes);
    constexpr double mm = 11.8; // 300 dpi
    const QRectF paper(QPointF(0, 0), paperMm * mm);

    const SheetLayout l = layoutSheet(paper, mm, strokes);

    std::vector<std::pair<QString, QRectF>> parts{{u"name"_qs, l.name},
                                                  {u"name field"_qs, l.nameField},
                                                  {u"model"_qs, l.model},
                                                  {u"strip caption"_qs, l.stripCaption},
                                                  {u"footer"_qs, l.footer}};
    for (std::size_t i = 0; i < l.strip.size(); ++i)
        parts.emplace_back(QStringLiteral("strip %1").arg(i + 1), l.strip[i]);
    for (std::size_t r = 0; r < l.rows.size(); ++r)
        for (std::size_t c = 0; c < l.rows[r].size(); ++c)
            parts.emplace_back(QStringLiteral("box %1.%2").arg(r + 1).arg(c + 1), l.rows[r][c]);
    const QRectF printable = paper.adjusted(10 * mm, 10 * mm, -10 * mm, -10 * mm);
    for (std::size_t i = 0; i < parts.size(); ++i) {
        QVERIFY2(printable.contains(parts[i].second), qPrintable(parts[i].first));
        // Neighbouring writing boxes share a border line; nothing else touches.
        for (std::size_t j = i + 1; j < parts.size(); ++j) {
            const QRectF overlap = parts[i].second.intersected(parts[j].second);
            QVERIFY2(overlap.width() < 0.01 || overlap.height() < 0.01,
                     qPrintable(parts[i].first + u" overlaps "_qs + parts[j].first));
        }
    }
    QCOMPARE(static_cast<int>(l.strip.size()), strokes);
    QCOMPARE(static_cast<int>(l.rows.size()), kWritingRows);
    // Boxes big enough to write in (a first-grade exercise book's are 15-30 mm), the strip's at least 12 mm.
    QVERIFY(l.rows[0][0].width() >= 20 * mm);
    QVERIFY(l.strip.back().width() >= 12 * mm);
    QVERIFY(l.model.width() >= 60 * mm);
}

void TestSheets::names_areTheKanaOrTheDigitsReading_data() {
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("name");
    QTest::newRow("a") << 0 << u"あ"_qs;
    QTest::newRow("n") << 45 << u"ん"_qs;
    QTest::newRow("0") << 46 << u"ぜろ"_qs;
    QTest::newRow("4") << 50 << u"よん"_qs;
    QTest::newRow("7") << 53 << u"なな"_qs;
    QTest::newRow("9") << 55 << u"きゅう"_qs;
    QTest::newRow("ga") << 56 << u"が"_qs;
    QTest::newRow("po") << 80 << u"ぽ"_qs;
}

void TestSheets::names_areTheKanaOrTheDigitsReading() {
    QFETCH(int, position);
    QFETCH(QString, name);
    QCOMPARE(QString::fromStdU16String(characterName(position)), name);
}

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
