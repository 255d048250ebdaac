// The record page ("できた ひょう"): where every character goes, that each shows the mark and day the record
// gives it, and that it comes out as one page of a PDF, as a printer would get it.
#include <algorithm>
#include <map>

#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include "catalogue/Catalogue.h"
#include "progress/Record.h"
#include "sheets/KanaRows.h"
#include "sheets/MarkArt.h"
#include "sheets/RecordPage.h"
#include "sheets/SheetPainter.h"
#include "sheets/StrokeArt.h"
#include "strokes/StrokeLibrary.h"

using namespace sheets;
using progress::Mark;

// QtTest keeps each data column as a QVariant, so the enum has to be a registered metatype before
// addColumn<Mark> and QFETCH can use it. The declaration must stay at global scope, above its
// first use.
Q_DECLARE_METATYPE(progress::Mark)

namespace {

// Stands in for today throughout. Its year matters as well as its day: cellDate compares against
// it, so moving it to another year changes which expected texts carry a year.
const QDate kPrinted(2026, 12, 19);

// Linear search giving the index that the record, rowOf and layout.cells all share. It is -1 for a
// character the catalogue lacks, and the callers index with the result unchecked, so they may pass
// only catalogued characters.
int positionOf(char16_t character) {
    const auto& all = catalogue::entries();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].character == character)
            return static_cast<int>(i);
    return -1;
}

// Remembers how each character was asked to be drawn, and draws nothing.
class RecordingArt : public CharacterArt {
public:
    // A fixed count, so a test can recognise a request for the whole character as strokes == 3.
    int strokeCount(char16_t) const override { return 3; }
    void draw(QPainter&, char16_t character, const QRectF& box, const Look& look) const override {
        calls.push_back({character, box, look});
    }
    struct Call {
        char16_t character;
        QRectF box;
        Look look;
    };
    // Mutable because draw() is const in the interface yet has to log its calls.
    mutable std::vector<Call> calls;
};

// Separate dark runs along the middle line of `area` in `image`: the number of symbols a mark drew.
int symbolsAlong(const QImage& image, const QRectF& area) {
    const int y = qRound(area.center().y());
    int runs = 0;
    bool inside = false;
    for (int x = qFloor(area.left()); x <= qCeil(area.right()); ++x) {
        const bool dark = qGray(image.pixel(x, y)) < 128;
        if (dark && !inside)
            ++runs;
        inside = dark;
    }
    return runs;
}

// Uses the same threshold as symbolsAlong (grey below 128). The bounds round outwards and are
// inclusive, so a fractional rectangle also takes in the pixels it only partly covers.
int darkPixels(const QImage& image, const QRectF& area) {
    int n = 0;
    for (int y = qFloor(area.top()); y <= qCeil(area.bottom()); ++y)
        for (int x = qFloor(area.left()); x <= qCeil(area.right()); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

// Returns standard output, or an empty string if the program cannot start, takes over two minutes,
// crashes or exits with a nonzero code. A successful program that prints nothing gives the same
// empty string, so callers check the result by other means.
QString run(const QString& program, const QStringList& arguments) {
    QProcess p;
    p.start(program, arguments);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// QtTest runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists. The tests go from pure geometry, through painting into an image, to a real PDF
// read back by outside tools.
class TestRecordPage : public QObject {
    Q_OBJECT

private slots:
    void layout_placesEveryCharacterInItsKanaRow_data();
    void layout_placesEveryCharacterInItsKanaRow();
    void page_drawsDoneCharactersInInkAndTheRestPale();
    void page_showsEachCharactersMarkAndDay_data();
    void page_showsEachCharactersMarkAndDay();
    void dates_readAsAChildsCalendarDoes_data();
    void dates_readAsAChildsCalendarDoes();
    void pdf_isOneA4PageWithTheMarks();
};

void TestRecordPage::layout_placesEveryCharacterInItsKanaRow_data() {
    QTest::addColumn<QSizeF>("paperMm");
    QTest::newRow("A4") << QSizeF(210, 297);
    QTest::newRow("Letter") << QSizeF(215.9, 279.4);
    QTest::newRow("A5") << QSizeF(148, 210);
}

void TestRecordPage::layout_placesEveryCharacterInItsKanaRow() {
    QFETCH(QSizeF, paperMm);
    // Pixels per millimetre at 300 dpi, about 11.81, so A4 becomes roughly 2480 by 3508 units.
    const double mm = 300 / 25.4;
    const QRectF paper(0, 0, paperMm.width() * mm, paperMm.height() * mm);

    const RecordPageLayout l = layoutRecordPage(paper, mm);

    QCOMPARE(static_cast<int>(l.cells.size()), catalogue::RSMaxNum);
    // At least 10 mm must stay free on every side, about 118 units here.
    const QRectF inside = paper.adjusted(10 * mm, 10 * mm, -10 * mm, -10 * mm);
    for (int p = 0; p < catalogue::RSMaxNum; ++p) {
        const RecordCell& cell = l.cells[static_cast<std::size_t>(p)];
        QCOMPARE(cell.position, p);
        QVERIFY2(inside.contains(cell.box) && inside.contains(cell.mark) && inside.contains(cell.date),
                 qPrintable(QString::number(p)));
        // Box, mark and day stack down, and nothing reaches the legend.
        QVERIFY(cell.mark.top() >= cell.box.bottom());
        QVERIFY(cell.date.top() >= cell.mark.bottom());
        QVERIFY(cell.date.bottom() <= l.legend.top());
        QVERIFY(l.title.bottom() <= cell.box.top());
        // The smallest box allowed on any paper; A5, the smallest sheet, puts this to the hardest
        // test.
        QVERIFY(cell.box.width() >= 7 * mm);
        // Comparing only with earlier cells covers each pair once. The union of box and day spans
        // the mark's height too, and rectangles that merely share an edge do not count as
        // intersecting.
        for (int q = 0; q < p; ++q) {
            const RecordCell& other = l.cells[static_cast<std::size_t>(q)];
            QVERIFY2(!cell.box.united(cell.date).intersects(other.box.united(other.date)),
                     qPrintable(QStringLiteral("%1 overlaps %2").arg(p).arg(q)));
        }
    }
    // A row of the kana table reads left to right on one line (the digits on two).
    for (char16_t first : std::u16string_view(u"あかさたなはまやらわがざだばぱ")) {
        const std::vector<int> row = rowOf(positionOf(first));
        for (std::size_t i = 1; i < row.size(); ++i) {
            const QRectF& before = l.cells[static_cast<std::size_t>(row[i - 1])].box;
            const QRectF& box = l.cells[static_cast<std::size_t>(row[i])].box;
            // QCOMPARE on doubles is a fuzzy comparison, so rounding in the layout arithmetic does
            // not break the row.
            QCOMPARE(box.top(), before.top());
            QVERIFY(box.left() > before.right());
        }
    }
    // やゆよ keep the table's gaps: ゆ stands under う, not under い.
    QCOMPARE(l.cells[positionOf(u'ゆ')].box.left(), l.cells[positionOf(u'う')].box.left());
    QCOMPARE(l.cells[positionOf(u'よ')].box.left(), l.cells[positionOf(u'お')].box.left());
    // The digits break after ４: ５ begins the second line, directly below ０.
    QVERIFY(l.cells[positionOf(u'５')].box.top() > l.cells[positionOf(u'４')].box.bottom());
    QCOMPARE(l.cells[positionOf(u'５')].box.left(), l.cells[positionOf(u'０')].box.left());
}

void TestRecordPage::page_drawsDoneCharactersInInkAndTheRestPale() {
    progress::Record record;
    // One character is only watched and the other only written, with both flags false, to show
    // that either kind of entry is enough for full ink.
    record.addWatched(positionOf(u'さ'), kPrinted);
    record.addWritten(positionOf(u'９'), false, false, kPrinted);
    QImage image(827, 1170, QImage::Format_RGB32); // A4 at 100 dpi
    image.fill(Qt::white);
    QPainter painter(&image);
    const RecordingArt art;

    paintRecordPage(painter, layoutRecordPage(image.rect(), 100 / 25.4), record, kPrinted, art);

    // This count and the count of distinct characters below work together: equal totals mean that
    // each character is drawn exactly once, with none repeated in place of another.
    QCOMPARE(static_cast<int>(art.calls.size()), catalogue::RSMaxNum);
    std::map<char16_t, QColor> colours;
    for (const auto& call : art.calls) {
        QCOMPARE(call.look.strokes, 3); // the whole character
        colours[call.character] = call.look.ink;
    }
    QCOMPARE(static_cast<int>(colours.size()), catalogue::RSMaxNum);
    for (const auto& [character, colour] : colours) {
        const bool done = character == u'さ' || character == u'９';
        QCOMPARE(colour, done ? sheetColours().ink : sheetColours().pale);
    }
}

void TestRecordPage::page_showsEachCharactersMarkAndDay_data() {
    QTest::addColumn<Mark>("mark");
    QTest::addColumn<int>("symbols");
    QTest::newRow("nothing") << Mark::None << 0;
    QTest::newRow("watched: a dot") << Mark::Watched << 1;
    QTest::newRow("traced: one star") << Mark::Traced << 1;
    QTest::newRow("written: two stars") << Mark::Written << 2;
    QTest::newRow("written with endings: three stars") << Mark::WrittenWithEndings << 3;
}

void TestRecordPage::page_showsEachCharactersMarkAndDay() {
    QFETCH(Mark, mark);
    QFETCH(int, symbols);
    const int position = positionOf(u'ね');
    progress::Record record;
    const QDate day(2026, 12, 3);
    // At most one branch runs, so the record holds a single entry, or none for Mark::None. The
    // flags passed to addWritten decide between two stars (true, false) and three (true, true).
    if (mark == Mark::Watched)
        record.addWatched(position, day);
    if (mark == Mark::Traced)
        record.addTraced(position, 1, day);
    if (mark == Mark::Written)
        record.addWritten(position, true, false, day);
    if (mark == Mark::WrittenWithEndings)
        record.addWritten(position, true, true, day);
    QImage image(1654, 2339, QImage::Format_RGB32); // A4 at 200 dpi
    image.fill(Qt::white);
    QPainter painter(&image);
    const RecordPageLayout layout = layoutRecordPage(image.rect(), 200 / 25.4);

    // The art draws nothing, so dark pixels in the cell can come only from the page's own mark and
    // day.
    paintRecordPage(painter, layout, record, kPrinted, RecordingArt());
    painter.end();

    const RecordCell& cell = layout.cells[static_cast<std::size_t>(position)];
    QCOMPARE(symbolsAlong(image, cell.mark), symbols);
    // An equivalence: a day must appear with every mark, and the space must stay blank without
    // one.
    QCOMPARE(darkPixels(image, cell.date) > 0, mark != Mark::None);
    // The dot is clearly smaller than a star, so the two are told apart at a glance.
    if (mark == Mark::Watched || mark == Mark::Traced) {
        QImage star(image.size(), QImage::Format_RGB32);
        star.fill(Qt::white);
        QPainter p(&star);
        // Paints the opposite mark alone into the same rectangle, so both are measured at equal
        // size. With a star of 100 dark pixels, the dot must have fewer than 80.
        paintMark(p, cell.mark, mark == Mark::Watched ? Mark::Traced : Mark::Watched, Qt::black);
        p.end();
        const int self = darkPixels(image, cell.mark);
        const int other = darkPixels(star, cell.mark);
        QVERIFY2(mark == Mark::Watched ? self < other * 0.8 : other < self * 0.8,
                 qPrintable(QStringLiteral("%1 against %2").arg(self).arg(other)));
    }
    // Nothing of it spills into the neighbours' cells.
    const RecordCell& next = layout.cells[static_cast<std::size_t>(positionOf(u'の'))];
    QCOMPARE(darkPixels(image, next.mark), 0);
    QCOMPARE(darkPixels(image, next.date), 0);
}

void TestRecordPage::dates_readAsAChildsCalendarDoes_data() {
    QTest::addColumn<QDate>("day");
    QTest::addColumn<QString>("cell");
    QTest::newRow("this year") << QDate(2026, 1, 5) << "1/5";
    // Only 353 days before the printing day, yet the year is shown: what counts is the calendar
    // year, not the distance.
    QTest::newRow("last year") << QDate(2025, 12, 31) << "2025/12/31";
    QTest::newRow("none") << QDate() << "";
}

void TestRecordPage::dates_readAsAChildsCalendarDoes() {
    QFETCH(QDate, day);
    QFETCH(QString, cell);
    QCOMPARE(cellDate(day, kPrinted), cell);
    QCOMPARE(pageDate(kPrinted), u"2026ねん 12がつ 19にち"_qs);
    progress::CharacterRecord r;
    // The days are added out of order across the three kinds. The answer is the 9th, the latest,
    // though the 4th was added last.
    r.watched.add(QDate(2026, 12, 1));
    r.written.add(QDate(2026, 12, 9));
    r.traced.add(QDate(2026, 12, 4));
    QCOMPARE(lastDay(r), QDate(2026, 12, 9));
    QCOMPARE(lastDay(progress::CharacterRecord{}), QDate());
}

void TestRecordPage::pdf_isOneA4PageWithTheMarks() {
    QTemporaryDir dir;
    const QString pdf = dir.filePath("record.pdf");
    progress::Record record;
    for (int p = 0; p < catalogue::RSMaxNum; ++p)
        record.addWritten(p, true, true, kPrinted);
    {
        // The writer lives only in this block, so the file is finished and closed before the tools
        // below open it.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        writeRecordPage(writer, record, kPrinted, StrokeArt(strokes::StrokeLibrary::builtIn()));
    }

    const QString info = run("pdfinfo", {pdf});
    // If pdfinfo is missing or fails, info is empty, nothing is captured and the comparison fails;
    // the test does not skip.
    QCOMPARE(QRegularExpression("Pages:\\s+(\\d+)").match(info).captured(1), "1");
    QVERIFY2(info.contains("(A4)"), qPrintable(info));
    // The output is ignored because failure shows up below: without page.png the image is null and
    // its size comparison fails. With -singlefile the name gets no page number.
    run("pdftoppm", {"-r", "100", "-gray", "-png", "-singlefile", pdf, dir.filePath("page")});
    const QImage page(dir.filePath("page.png"));
    QCOMPARE(page.size(), QSize(827, 1170));
    // Computed afresh for the 100 dpi raster, so the cells line up only if the layout scales
    // evenly with resolution.
    const RecordPageLayout layout = layoutRecordPage(QRectF(0, 0, 827, 1170), 100 / 25.4);
    for (const RecordCell& cell : layout.cells) {
        // Every character was recorded with both flags true, so each cell must show three stars.
        QVERIFY2(symbolsAlong(page, cell.mark) == 3, qPrintable(QString::number(cell.position)));
        QVERIFY(darkPixels(page, cell.box) > 0);
    }
}

// Supplies main() with the application object that painting text needs. The moc include after it
// is required because the Q_OBJECT class is defined in a .cpp.
QTEST_MAIN(TestRecordPage)
#include "tst_recordpage.moc"
