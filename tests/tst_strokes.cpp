// The stroke library over all 81 characters: the ink is the glyph, each stroke reveals only its own share,
// pen paths stay on the ink, the taught forms hold, the numbers keep clear, the pen keeps a hand's rhythm,
// and the stroke file reads back what was written.

#include <algorithm>
#include <cmath>
#include <queue>
#include <stdexcept>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "strokes/Character.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/TaughtForms.h"
#include "strokes/Timeline.h"

namespace {

// The clips' geometry: a 640-pixel writing box in a 1040 x 720 frame at whole-pixel offsets, so a
// 640 x 640 raster of the box holds the same pixels.
constexpr int kBoxPx = 640;
constexpr double kScale = kBoxPx / strokes::kBoxSize; // pixels per box unit
const QRectF kTarget(0, 0, kBoxPx, kBoxPx);

const strokes::StrokeLibrary& library() {
    return strokes::StrokeLibrary::builtIn();
}

// A raster of whatever `draw` paints in white on black; a pixel counts when at least half covered.
class Mask {
public:
    template <typename Draw> explicit Mask(Draw draw) : m_image(kBoxPx, kBoxPx, QImage::Format_RGB32) {
        m_image.fill(Qt::black);
        QPainter p(&m_image);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
    }
    bool at(int x, int y) const {
        return x >= 0 && y >= 0 && x < kBoxPx && y < kBoxPx &&
               qRed(reinterpret_cast<const QRgb*>(m_image.constScanLine(y))[x]) >= 128;
    }
    int count() const {
        int n = 0;
        for (int y = 0; y < kBoxPx; ++y)
            for (int x = 0; x < kBoxPx; ++x)
                n += at(x, y);
        return n;
    }
    // The number of 8-connected pieces.
    int pieces() const {
        std::vector<char> seen(static_cast<std::size_t>(kBoxPx * kBoxPx), 0);
        int n = 0;
        for (int y = 0; y < kBoxPx; ++y)
            for (int x = 0; x < kBoxPx; ++x) {
                if (!at(x, y) || seen[static_cast<std::size_t>(y * kBoxPx + x)])
                    continue;
                ++n;
                std::queue<QPoint> todo;
                todo.push({x, y});
                seen[static_cast<std::size_t>(y * kBoxPx + x)] = 1;
                while (!todo.empty()) {
                    const QPoint q = todo.front();
                    todo.pop();
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int nx = q.x() + dx, ny = q.y() + dy;
                            if (at(nx, ny) && !seen[static_cast<std::size_t>(ny * kBoxPx + nx)]) {
                                seen[static_cast<std::size_t>(ny * kBoxPx + nx)] = 1;
                                todo.push({nx, ny});
                            }
                        }
                }
            }
        return n;
    }

private:
    QImage m_image;
};

// Only the strokes' ink, white: no box, no pale glyph, no numbers, no pen.
strokes::Style inkOnly() {
    strokes::Style s;
    s.writingBox = false;
    s.paleGlyph = false;
    s.numbers = false;
    s.penTip = false;
    s.ink = Qt::white;
    s.highlight = Qt::white;
    return s;
}

double segmentDistance(QPointF p, QPointF a, QPointF b) {
    const QPointF ab = b - a;
    const double len2 = QPointF::dotProduct(ab, ab);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, ab) / len2, 0.0, 1.0) : 0.0;
    const QPointF d = p - (a + ab * t);
    return std::hypot(d.x(), d.y());
}

// Distance in box units from p to a polyline, or to the outline of a glyph.
double distanceTo(QPointF p, const std::vector<QPointF>& line) {
    double best = segmentDistance(p, line.front(), line.front());
    for (std::size_t i = 0; i + 1 < line.size(); ++i)
        best = std::min(best, segmentDistance(p, line[i], line[i + 1]));
    return best;
}

// Answers "is this pixel within `limit` of the polyline?" for a whole raster quickly: each 16-pixel cell of
// the box lists the segments that come near it.
class NearPath {
public:
    NearPath(std::vector<QPointF> line, double limit)
        : m_line(std::move(line)), m_limit(limit), m_cells(static_cast<std::size_t>(kCells * kCells)) {
        if (m_line.size() == 1)
            m_line.push_back(m_line.front());
        for (std::size_t i = 0; i + 1 < m_line.size(); ++i) {
            const QRectF r =
                QRectF(m_line[i], m_line[i + 1]).normalized().adjusted(-limit, -limit, limit, limit);
            for (int cy = cell(r.top()); cy <= cell(r.bottom()); ++cy)
                for (int cx = cell(r.left()); cx <= cell(r.right()); ++cx)
                    m_cells[static_cast<std::size_t>(cy * kCells + cx)].push_back(i);
        }
    }
    bool near(QPointF p) const {
        for (std::size_t i : m_cells[static_cast<std::size_t>(cell(p.y()) * kCells + cell(p.x()))])
            if (segmentDistance(p, m_line[i], m_line[i + 1]) <= m_limit)
                return true;
        return false;
    }

private:
    static constexpr int kCell = 16, kCells = kBoxPx / kCell;
    static int cell(double v) { return std::clamp(static_cast<int>(v) / kCell, 0, kCells - 1); }
    std::vector<QPointF> m_line;
    double m_limit;
    std::vector<std::vector<std::size_t>> m_cells;
};

// Distance in box units from points to a glyph's ink (0 inside it).
class InkDistance {
public:
    explicit InkDistance(const QPainterPath& glyph) : m_glyph(glyph), m_outline(glyph.toSubpathPolygons()) {}
    double operator()(QPointF p) const {
        if (m_glyph.contains(p))
            return 0;
        double best = 1e9;
        for (const QPolygonF& poly : m_outline)
            for (int i = 0; i + 1 < poly.size(); ++i)
                best = std::min(best, segmentDistance(p, poly[i], poly[i + 1]));
        return best;
    }

private:
    const QPainterPath& m_glyph;
    QList<QPolygonF> m_outline;
};

void addRowPerCharacter() {
    QTest::addColumn<int>("position");
    for (int i = 0; i < catalogue::RSMaxNum; ++i) {
        const catalogue::Entry& e = catalogue::entryAt(i);
        QTest::newRow(catalogue::characterUtf8(e).c_str()) << i;
    }
}

const strokes::Character& characterAt(int position) {
    return library().character(catalogue::entryAt(position));
}

QByteArray name(const strokes::Character& c, int stroke = -1) {
    QByteArray n = QString(QChar(c.character())).toUtf8();
    if (stroke >= 0)
        n += " stroke " + QByteArray::number(stroke + 1);
    return n;
}

// A one-stroke character along `path`, its glyph a band of half-width 3 around it.
strokes::Character fixture(std::vector<QPointF> path, strokes::EndKind end = strokes::EndKind::Stop) {
    QPainterPath line(path.front());
    for (const QPointF& p : path)
        line.lineTo(p);
    QPainterPathStroker stroker;
    stroker.setWidth(6);
    stroker.setCapStyle(Qt::RoundCap);
    std::vector<strokes::Stroke> strokes;
    strokes.emplace_back(std::move(path), end, QPointF(5, 5));
    return strokes::Character(u'あ', stroker.createStroke(line), std::move(strokes), 3, true);
}

// A polyline with points every `step` units through the corners given.
std::vector<QPointF> through(std::initializer_list<QPointF> corners, double step = 0.5) {
    std::vector<QPointF> out;
    const std::vector<QPointF> c(corners);
    for (std::size_t i = 0; i + 1 < c.size(); ++i) {
        const QPointF d = c[i + 1] - c[i];
        const int n = std::max(1, static_cast<int>(std::hypot(d.x(), d.y()) / step));
        for (int k = 0; k < n; ++k)
            out.push_back(c[i] + d * (static_cast<double>(k) / n));
    }
    out.push_back(c.back());
    return out;
}

} // namespace

class TestStrokes : public QObject {
    Q_OBJECT

private slots:
    void builtIn_holdsEveryCatalogueCharacter() {
        QCOMPARE(static_cast<int>(library().characters().size()), catalogue::RSMaxNum);
        for (const catalogue::Entry& e : catalogue::entries()) {
            const strokes::Character& c = library().character(e);
            QCOMPARE(c.character(), e.character);
            QVERIFY2(c.strokeCount() >= 1 && c.strokeCount() <= 9, name(c));
            QVERIFY2(c.halfWidth() > 2 && c.halfWidth() < 6, name(c));
        }
        QVERIFY(library().find(u'ア') == nullptr);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, library().character(u'ア'));
    }

    void strokeFile_readsBackWhatWasWritten() {
        const QByteArray bytes = library().toBytes();

        const strokes::StrokeLibrary again = strokes::StrokeLibrary::fromBytes(bytes);

        QCOMPARE(again.toBytes(), bytes);
        const strokes::Character& a = again.character(u'あ');
        QCOMPARE(a.stroke(2).penPath(), library().character(u'あ').stroke(2).penPath());
        QCOMPARE(a.glyph().elementCount(), library().character(u'あ').glyph().elementCount());
    }

    // Coordinates are kept to 1/256 unit, so that what is added is what a reader gets back.
    void add_roundsToTheFilesPrecision() {
        strokes::StrokeLibrary made;
        made.add(fixture(through({{10.001, 20.3333}, {50, 20}})));

        const strokes::StrokeLibrary read = strokes::StrokeLibrary::fromBytes(made.toBytes());

        QCOMPARE(read.character(u'あ').stroke(0).start(), QPointF(10, 20.3320312500));
        QCOMPARE(read.character(u'あ').stroke(0).penPath(), made.character(u'あ').stroke(0).penPath());
    }

    void strokeFile_refusesWhatIsBroken_data() {
        QTest::addColumn<QByteArray>("bytes");
        strokes::StrokeLibrary one;
        one.add(fixture(through({{10, 20}, {50, 20}})));
        const QByteArray good = one.toBytes();
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("wrong magic") << QByteArray("KTSTROK2").append(good.mid(8));
        QTest::newRow("cut short") << good.left(good.size() - 1);
        QTest::newRow("bytes after the end") << QByteArray(good).append('\0');
        QByteArray badEnd = good;
        const int elements = static_cast<unsigned char>(good[16]) | static_cast<unsigned char>(good[17]) << 8;
        badEnd[18 + elements * 5] = 7; // the first stroke's end kind
        QTest::newRow("unknown stroke end") << badEnd;
    }
    void strokeFile_refusesWhatIsBroken() {
        QFETCH(QByteArray, bytes);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, strokes::StrokeLibrary::fromBytes(bytes));
    }

    // The finished character's ink is the glyph (or our digit) drawn alone in the same place.
    void finishedInk_matchesTheGlyph_data() { addRowPerCharacter(); }
    void finishedInk_matchesTheGlyph() {
        QFETCH(int, position);
        const strokes::Character& c = characterAt(position);

        const Mask ink(
            [&](QPainter& p) { strokes::drawCharacter(p, kTarget, c, strokes::finished(c), inkOnly()); });
        const Mask glyph([&](QPainter& p) {
            p.setTransform(strokes::boxToTarget(kTarget));
            p.fillPath(c.glyph(), Qt::white);
        });

        int both = 0, either = 0;
        for (int y = 0; y < kBoxPx; ++y)
            for (int x = 0; x < kBoxPx; ++x) {
                both += ink.at(x, y) && glyph.at(x, y);
                either += ink.at(x, y) || glyph.at(x, y);
            }
        const double iou = static_cast<double>(both) / either;
        QVERIFY2(iou >= 0.97, qPrintable(QString("IoU %1").arg(iou)));
    }

    // Every pixel of a stroke's share lies within the ink's half-width plus 4 pixels of that stroke's path.
    void shares_stayNearTheirOwnPenPath_data() { addRowPerCharacter(); }
    void shares_stayNearTheirOwnPenPath() {
        QFETCH(int, position);
        const strokes::Character& c = characterAt(position);
        const double limit = c.halfWidth() * kScale + 4;
        for (int k = 0; k < c.strokeCount(); ++k) {
            const Mask share([&](QPainter& p) { strokes::drawShare(p, kTarget, c, k, Qt::white); });
            std::vector<QPointF> path;
            for (const QPointF& q : c.stroke(k).penPath())
                path.push_back(q * kScale);
            const NearPath nearPath(path, limit);
            for (int y = 0; y < kBoxPx; ++y)
                for (int x = 0; x < kBoxPx; ++x)
                    if (share.at(x, y) && !nearPath.near(QPointF(x + 0.5, y + 0.5)))
                        QFAIL(name(c, k) +
                              qPrintable(QString(": (%1, %2) is %3 px from the path, more than %4 px")
                                             .arg(x)
                                             .arg(y)
                                             .arg(distanceTo(QPointF(x + 0.5, y + 0.5), path))
                                             .arg(limit)));
        }
    }

    // While a stroke is drawn, what it has revealed is one piece, reaching the pen tip and nothing beyond.
    void revealedPart_isOnePieceEndingAtThePen_data() { addRowPerCharacter(); }
    void revealedPart_isOnePieceEndingAtThePen() {
        QFETCH(int, position);
        const strokes::Character& c = characterAt(position);
        strokes::Style style = inkOnly();
        style.ink = Qt::transparent; // earlier strokes would hide part of the current one
        for (int k = 0; k < c.strokeCount(); ++k) {
            for (double fraction : {0.35, 0.7, 1.0}) {
                const strokes::Moment m = strokes::partway(c, k, fraction);
                const Mask revealed([&](QPainter& p) { strokes::drawCharacter(p, kTarget, c, m, style); });
                const QByteArray where = name(c, k) + " at " + QByteArray::number(fraction);

                QVERIFY2(revealed.pieces() == 1,
                         where + ": " + QByteArray::number(revealed.pieces()) + " pieces");
                const std::vector<QPointF> drawn = c.stroke(k).prefix(m.drawn);
                std::vector<QPointF> drawnPx;
                for (const QPointF& q : drawn)
                    drawnPx.push_back(q * kScale);
                const NearPath nearDrawn(drawnPx, c.revealRadius() * kScale + 1);
                for (int y = 0; y < kBoxPx; ++y)
                    for (int x = 0; x < kBoxPx; ++x)
                        if (revealed.at(x, y) && !nearDrawn.near(QPointF(x + 0.5, y + 0.5)))
                            QFAIL(where +
                                  qPrintable(
                                      QString(": revealed at (%1, %2), ahead of the pen").arg(x).arg(y)));
                const QPointF tip = c.stroke(k).pointAt(m.drawn) * kScale;
                bool atTip = false;
                for (int dy = -3; dy <= 3 && !atTip; ++dy)
                    for (int dx = -3; dx <= 3 && !atTip; ++dx)
                        atTip = revealed.at(static_cast<int>(tip.x()) + dx, static_cast<int>(tip.y()) + dy);
                QVERIFY2(atTip, where + ": nothing revealed at the pen tip");
            }
        }
    }

    // A thin stroke crossed by a thick one: while the thin one is drawn and after it, its ink stays within
    // its own edges (no stubs of the thick stroke's band above and below it); the thick one brings the rest.
    void crossing_thinStrokeShowsNoStubsOfTheThickOne_data() {
        QTest::addColumn<double>("fraction");
        QTest::newRow("pen before the crossing") << 0.4;
        QTest::newRow("pen past the crossing") << 0.7;
        QTest::newRow("stroke done") << 1.0;
    }
    void crossing_thinStrokeShowsNoStubsOfTheThickOne() {
        QFETCH(double, fraction);
        // In box units: a horizontal of half-width 1.5 along y = 53.5 and a vertical of half-width 4
        // along x = 54, which sets the character's half-width.
        const QRectF thin(20, 52, 70, 3), thick(50, 20, 8, 70);
        QPainterPath glyph;
        glyph.setFillRule(Qt::WindingFill);
        glyph.addRect(thin);
        glyph.addRect(thick);
        std::vector<strokes::Stroke> strokes;
        strokes.emplace_back(through({{20, 53.5}, {90, 53.5}}), strokes::EndKind::Stop, QPointF(14, 53.5));
        strokes.emplace_back(through({{54, 20}, {54, 90}}), strokes::EndKind::Stop, QPointF(54, 14));
        const strokes::Character c(u'十', glyph, std::move(strokes), 4, false);
        strokes::Style style = inkOnly();

        const Mask first([&](QPainter& p) {
            strokes::drawCharacter(p, kTarget, c, strokes::partway(c, 0, fraction), style);
        });
        const double top = (thin.top() - 0.3) * kScale, bottom = (thin.bottom() + 0.3) * kScale;
        int stubs = 0;
        for (int y = 0; y < kBoxPx; ++y)
            for (int x = 0; x < kBoxPx; ++x)
                stubs += first.at(x, y) && (y + 0.5 < top || y + 0.5 > bottom);
        QVERIFY2(stubs == 0, qPrintable(QString("%1 pixels above or below the thin stroke").arg(stubs)));
        QVERIFY(first.count() > fraction * thin.width() * thin.height() * kScale * kScale * 0.8);

        const Mask both(
            [&](QPainter& p) { strokes::drawCharacter(p, kTarget, c, strokes::finished(c), style); });
        const Mask whole([&](QPainter& p) {
            p.setTransform(strokes::boxToTarget(kTarget));
            p.fillPath(glyph, Qt::white);
        });
        int missing = 0;
        for (int y = 0; y < kBoxPx; ++y)
            for (int x = 0; x < kBoxPx; ++x)
                missing += whole.at(x, y) && !both.at(x, y);
        QCOMPARE(missing, 0);
    }

    // A hairpin whose legs nearly touch: whatever the pen has reached, nothing of the other leg or of its own
    // leg ahead of it shows (no tooth past the turn, no round end ahead of the pen).
    void reveal_showsNothingAheadOfThePenAtAHairpin_data() {
        QTest::addColumn<double>("drawn");
        QTest::newRow("short of the turn") << 55.0;
        QTest::newRow("at the turn") << 60.0;
        QTest::newRow("back along the second leg") << 90.0;
    }
    void reveal_showsNothingAheadOfThePenAtAHairpin() {
        QFETCH(double, drawn);
        // Legs along y = 30 and y = 37 (ink 27..33 and 34..40), the turn at x = 80, 7 units long.
        const strokes::Character c = fixture(through({{20, 30}, {80, 30}, {80, 37}, {20, 37}}));
        const strokes::Stroke& s = c.stroke(0);
        const QPointF pen = s.pointAt(drawn);

        const Mask shown([&](QPainter& p) {
            strokes::drawCharacter(p, kTarget, c, strokes::partwayLength(c, 0, drawn), inkOnly());
        });

        int ahead = 0;
        for (int y = 0; y < kBoxPx; ++y)
            for (int x = 0; x < kBoxPx; ++x) {
                if (!shown.at(x, y))
                    continue;
                const QPointF q = QPointF(x + 0.5, y + 0.5) / kScale;
                const bool secondLeg = q.y() > 33.5 && q.x() < 76;
                const bool past =
                    drawn < 60 ? q.x() > pen.x() + 0.3 || secondLeg : secondLeg && q.x() < pen.x() - 0.3;
                ahead += past;
            }
        QVERIFY2(ahead == 0, qPrintable(QString("%1 pixels ahead of the pen").arg(ahead)));
        QVERIFY(shown.count() >
                (std::min(drawn, 60.0) - 2) * 6 * kScale * kScale * 0.8); // the drawn part shows
    }

    // Every point of every pen path is on the ink or within 2 pixels of it.
    void penPaths_stayOnTheInk_data() { addRowPerCharacter(); }
    void penPaths_stayOnTheInk() {
        QFETCH(int, position);
        const strokes::Character& c = characterAt(position);
        const InkDistance distanceToInk(c.glyph());
        for (int k = 0; k < c.strokeCount(); ++k) {
            const strokes::Stroke& s = c.stroke(k);
            for (double at = 0; at <= s.length() + 1e-9; at += 0.25) {
                const double off = distanceToInk(s.pointAt(at)) * kScale;
                QVERIFY2(off <= 2,
                         name(c, k) + qPrintable(QString(": %1 px off the ink at %2").arg(off).arg(at)));
            }
        }
    }

    void taughtForms_hold_data() {
        QTest::addColumn<int>("form");
        for (std::size_t i = 0; i < strokes::taughtForms().size(); ++i)
            QTest::newRow(QString(QChar(strokes::taughtForms()[i].character)).toUtf8().constData())
                << static_cast<int>(i);
    }
    void taughtForms_hold() {
        QFETCH(int, form);
        const strokes::TaughtForm& f = strokes::taughtForms()[static_cast<std::size_t>(form)];

        const std::vector<std::string> faults = strokes::departuresFrom(f, library().character(f.character));

        QVERIFY2(faults.empty(), faults.empty() ? "" : faults.front().c_str());
    }

    // The table covers what children most often get wrong, and it would catch ８ written the other way.
    void taughtForms_catchAnEightDrawnBackwards() {
        const char16_t required[] =
            u"あおなぬねのはほまむめよるろわをんきさそふやゆり０１２３４５６７８９がぱ";
        for (const char16_t* c = required; *c; ++c)
            QVERIFY2(std::any_of(strokes::taughtForms().begin(), strokes::taughtForms().end(),
                                 [&](const strokes::TaughtForm& f) { return f.character == *c; }),
                     QString(QChar(*c)).toUtf8());
        const strokes::Character& eight = library().character(u'８');
        std::vector<QPointF> reversed(eight.stroke(0).penPath().rbegin(), eight.stroke(0).penPath().rend());
        std::vector<strokes::Stroke> strokes;
        strokes.emplace_back(reversed, strokes::EndKind::Stop, eight.stroke(0).numberAt());
        const strokes::Character backwards(u'８', eight.glyph(), std::move(strokes), eight.halfWidth(), true);
        const auto form = std::find_if(strokes::taughtForms().begin(), strokes::taughtForms().end(),
                                       [](const strokes::TaughtForm& f) { return f.character == u'８'; });

        QVERIFY(!strokes::departuresFrom(*form, backwards).empty());
    }

    // ゛: two ticks, the left one first, each from upper left to lower right.
    void dakuten_leftTickFirstBothDownToTheRight() {
        for (const catalogue::Entry& e : catalogue::entries()) {
            const std::u16string_view voiced = u"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
            if (voiced.find(e.character) == std::u16string_view::npos)
                continue;
            const strokes::Character& c = library().character(e);
            const strokes::Stroke& left = c.stroke(c.strokeCount() - 2);
            const strokes::Stroke& right = c.stroke(c.strokeCount() - 1);
            QVERIFY2(left.start().x() < right.start().x(), name(c));
            for (const strokes::Stroke* s : {&left, &right})
                QVERIFY2(s->end().x() > s->start().x() && s->end().y() > s->start().y(), name(c));
        }
    }

    // Numbers: at half size no two closer than a number's diameter plus 4 pixels, none on the ink, all in
    // the box.
    void numbers_keepApartAndOffTheInk_data() { addRowPerCharacter(); }
    void numbers_keepApartAndOffTheInk() {
        QFETCH(int, position);
        const strokes::Character& c = characterAt(position);
        const double halfSize = kScale / 2; // pixels per unit in the panel
        const InkDistance distanceToInk(c.glyph());
        for (int k = 0; k < c.strokeCount(); ++k) {
            const QPointF at = c.stroke(k).numberAt();
            for (int j = 0; j < k; ++j) {
                const QPointF other = c.stroke(j).numberAt();
                const double apart = std::hypot(at.x() - other.x(), at.y() - other.y()) * halfSize;
                QVERIFY2(apart >= 2 * strokes::kNumberRadius * halfSize + 4,
                         name(c, k) + qPrintable(QString(": %1 px from number %2").arg(apart).arg(j + 1)));
            }
            QVERIFY2(distanceToInk(at) >= strokes::kNumberRadius, name(c, k) + ": on the ink");
            const double r = strokes::kNumberRadius;
            QVERIFY2(at.x() >= r && at.y() >= r && at.x() <= strokes::kBoxSize - r &&
                         at.y() <= strokes::kBoxSize - r,
                     name(c, k) + ": outside the box");
        }
    }

    // A hand's rhythm: lead-in, a still moment after each number appears, the final hold, at most 9 s, and
    // about 90 units per second over all the strokes of all the characters.
    void timeline_pausesAndHoldsForEveryCharacter() {
        double length = 0, drawing = 0, longest = 0;
        for (const strokes::Character& c : library().characters()) {
            const strokes::Timeline t(c);
            QVERIFY2(t.strokeStart(0) >= strokes::Timeline::kLeadIn, name(c));
            QVERIFY2(t.numberAppears(0) > 0, name(c)); // the first picture shows no number
            for (int k = 0; k < c.strokeCount(); ++k) {
                const double still = t.strokeStart(k) - (t.numberAppears(k) + strokes::Timeline::kNumberPop);
                if (k > 0)
                    QVERIFY2(still >= 0.4 - 1e-9 && t.numberAppears(k) >= t.strokeEnd(k - 1), name(c, k));
                QVERIFY2(t.strokeEnd(k) > t.strokeStart(k), name(c, k));
                length += c.stroke(k).length();
                drawing += t.strokeEnd(k) - t.strokeStart(k);
            }
            QVERIFY2(t.duration() >= t.strokeEnd(c.strokeCount() - 1) + strokes::Timeline::kMinHold, name(c));
            QVERIFY2(t.duration() <= 9.0, name(c));
            longest = std::max(longest, t.duration());
        }
        const double average = length / drawing;
        QVERIFY2(average >= 80 && average <= 100, qPrintable(QString::number(average)));
        qInfo("average pen speed %.1f units/s, longest clip %.2f s", average, longest);
    }

    // Between a number's appearance and its stroke, the picture does not change.
    void pictureIsStill_beforeEachStroke() {
        const strokes::Character& c = library().character(u'ぽ');
        const strokes::Timeline t(c);
        auto frame = [&](double seconds) {
            QImage image(320, 320, QImage::Format_RGB32);
            image.fill(Qt::white);
            QPainter p(&image);
            strokes::drawCharacter(p, QRectF(0, 0, 320, 320), c, t.at(seconds));
            return image;
        };
        for (int k = 1; k < c.strokeCount(); ++k) {
            const double from = t.numberAppears(k) + strokes::Timeline::kNumberPop;
            QCOMPARE(frame(from), frame(t.strokeStart(k) - 1e-6));
            QVERIFY(frame(t.numberAppears(k) - 1e-6) != frame(from)); // the number did appear
        }
    }

    // The pen slows into a sharp turn and at a stop, and runs fastest on the straight.
    void pen_slowsIntoSharpTurnsAndAtTheStop() {
        const strokes::Character c = fixture(through({{10, 10}, {90, 10}, {90, 90}}));
        const strokes::Timeline t(c);
        auto speedAt = [&](double length) {
            // Seconds to cover 1 unit around `length`, found by bisection on drawnAfter.
            auto timeOf = [&](double s) {
                double lo = 0, hi = t.strokeEnd(0) - t.strokeStart(0);
                for (int i = 0; i < 60; ++i) {
                    const double mid = (lo + hi) / 2;
                    (t.drawnAfter(0, mid) < s ? lo : hi) = mid;
                }
                return lo;
            };
            return 1.0 / (timeOf(length + 0.5) - timeOf(length - 0.5));
        };

        const double straight = speedAt(40), corner = speedAt(80), end = speedAt(159);

        QVERIFY2(corner < straight / 3, qPrintable(QString("%1 vs %2").arg(corner).arg(straight)));
        QVERIFY2(end < straight / 3, qPrintable(QString("%1 vs %2").arg(end).arg(straight)));
    }

    // The renderer draws vectors: a PDF of a character holds paths and no picture, and the outlines make up
    // most of it (measured against the same page with the writing box alone).
    void drawing_intoPdf_staysVector() {
        const strokes::Character& c = library().character(u'あ');
        auto pdfOf = [](auto draw) {
            QBuffer buffer;
            buffer.open(QIODevice::WriteOnly);
            {
                QPdfWriter pdf(&buffer);
                pdf.setPdfVersion(QPagedPaintDevice::PdfVersion_1_6);
                QPainter p(&pdf);
                draw(p);
            }
            return buffer.data();
        };
        const QByteArray pdf = pdfOf([&](QPainter& p) {
            strokes::drawCharacter(p, QRectF(0, 0, 3000, 3000), c, strokes::partway(c, 2, 0.5));
            strokes::drawShare(p, QRectF(0, 3000, 3000, 3000), c, 1, Qt::red);
        });
        const QByteArray boxOnly =
            pdfOf([&](QPainter& p) { strokes::drawWritingBox(p, QRectF(0, 0, 3000, 3000)); });

        QVERIFY(pdf.startsWith("%PDF"));
        QVERIFY(!pdf.contains("/Subtype /Image"));
        QVERIFY2(pdf.size() > 2 * boxOnly.size(),
                 qPrintable(QString("%1 bytes, %2 with the box alone").arg(pdf.size()).arg(boxOnly.size())));
    }

    // Whatever the target, nothing is drawn outside the square fitted into it.
    void drawing_staysInsideTheTarget() {
        QImage image(400, 300, QImage::Format_RGB32);
        image.fill(Qt::black);
        {
            QPainter p(&image);
            const strokes::Character& c = library().character(u'ぽ');
            strokes::drawCharacter(p, QRectF(100, 50, 200, 250), c, strokes::finished(c));
        }
        // The square is 200 x 200 at (100, 75).
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (x < 100 || x >= 300 || y < 75 || y >= 275)
                    QVERIFY2(image.pixel(x, y) == qRgb(0, 0, 0),
                             qPrintable(QString("(%1, %2)").arg(x).arg(y)));
    }
};

QTEST_MAIN(TestStrokes)
#include "tst_strokes.moc"
