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
#include "sheets/GlyphArt.h"
#include "sheets/KanaRows.h"
#include "sheets/SheetLayout.h"
#include "sheets/SheetPainter.h"

using namespace sheets;

namespace {

constexpr int kDpi = 100;
constexpr double kPxPerMm = kDpi / 25.4;
constexpr int kInk = 128;    // darker than this is ink (ink and highlight), never a guide line or pale glyph
constexpr int kMarked = 232; // darker than this is anything drawn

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

// What `box` should hold: a writing box, and the character as `look` drawn by the art on its own.
QImage reference(const QSize& size, const QRectF& box, char16_t character, const Look* look,
                 const CharacterArt& art) {
    QImage image(size, QImage::Format_Grayscale8);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    drawWritingBox(p, box, kPxPerMm);
    if (look)
        art.draw(p, character, box, *look);
    return image;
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

private:
    QTemporaryDir m_dir;
    GlyphArt m_art;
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
    const QImage page = renderPage(pdf, 1);
    QCOMPARE(page.size(), QSize(827, 1170));

    const SheetColours& colours = sheetColours();
    const int strokes = m_art.strokeCount(c);
    const SheetLayout l = pageLayout(strokes);

    // The model: the finished character in ink with its numbers, as the art draws it in that place.
    const Look model{strokes, colours.ink, colours.ink, true};
    const QImage modelRef = reference(page.size(), l.model, c, &model, m_art);
    const double modelIou = intersectionOverUnion(mask(page, l.model, kInk), mask(modelRef, l.model, kInk));
    qInfo("model ink IoU against the art's own drawing: %.3f", modelIou);
    QVERIFY2(modelIou >= 0.9, qPrintable(QString::number(modelIou)));

    // The strip: one box per stroke, box k with strokes 1..k inked, and no other count fits it as well.
    QCOMPARE(static_cast<int>(l.strip.size()), strokes);
    for (int k = 1; k <= strokes; ++k) {
        const QRectF box = l.strip[static_cast<std::size_t>(k - 1)];
        const std::vector<bool> seen = mask(page, inside(box), kInk);
        int best = 0;
        double bestIou = -1;
        for (int j = 1; j <= strokes; ++j) {
            const Look step{j, colours.ink, colours.highlight, true};
            const double iou = intersectionOverUnion(
                seen, mask(reference(page.size(), box, c, &step, m_art), inside(box), kInk));
            if (iou > bestIou) {
                bestIou = iou;
                best = j;
            }
        }
        QCOMPARE(best, k);
        QVERIFY2(bestIou >= 0.85, qPrintable(QStringLiteral("strip box %1: IoU %2").arg(k).arg(bestIou)));
    }

    // The first row: the whole character pale, and nothing as dark as ink.
    const Look trace{strokes, colours.pale, colours.pale, false};
    for (const QRectF& box : l.rows[0]) {
        QVERIFY(darkest(page, inside(box)) > kInk);
        const QImage ref = reference(page.size(), box, c, &trace, m_art);
        QVERIFY(intersectionOverUnion(mask(page, inside(box), kMarked), mask(ref, inside(box), kMarked)) >=
                0.85);
    }
    // The second row: only its first strokes pale.
    const Look firstStrokes{firstStrokesShown(strokes), colours.pale, colours.pale, false};
    for (const QRectF& box : l.rows[1]) {
        QVERIFY(darkest(page, inside(box)) > kInk);
        const QImage ref = reference(page.size(), box, c, &firstStrokes, m_art);
        QVERIFY(differingShare(page, ref, box, 48) < 0.01);
    }
    // The rest: nothing but the box and its cross.
    for (std::size_t r = 2; r < l.rows.size(); ++r)
        for (const QRectF& box : l.rows[r]) {
            const QImage ref = reference(page.size(), box, c, nullptr, m_art);
            QVERIFY2(differingShare(page, ref, box, 48) < 0.005,
                     qPrintable(QStringLiteral("row %1").arg(r + 1)));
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
    const Look model{m_art.strokeCount(last), sheetColours().ink, sheetColours().ink, true};
    const QImage ref = reference(page.size(), l.model, last, &model, m_art);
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
    QCOMPARE(bytes.count(QByteArrayLiteral("/Image")), 0);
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

QTEST_MAIN(TestSheets)
#include "tst_sheets.moc"
