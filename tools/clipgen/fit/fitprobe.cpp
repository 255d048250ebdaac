// fitprobe: lays KanjiVG's centre-lines onto Klee One for the kana, prints the fit figures per character and
// writes a picture per character (glyph in grey, each stroke's share in its pale colour, uncovered ink red,
// pen paths in strong colours from a numbered start) and a contact sheet of them all.
//
// Usage: fitprobe <kanjivg package folder> <output folder> [--regular] [--no-pictures] [characters]

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>

#include "catalogue/Catalogue.h"
#include "tools/clipgen/StrokeData.h"
#include "tools/clipgen/fit/FitMetrics.h"
#include "tools/clipgen/fit/GlyphFit.h"

namespace {

constexpr double kBoxPx = 640;
// Pixels per box unit, about 5.87: multiply to go from box units to picture pixels, divide to give
// a pen a width in pixels.
constexpr double kScale = kBoxPx / 109;

// Strokes take these by index modulo 8, so a ninth stroke has the first one's colour again.
const QColor kStrong[] = {QColor(220, 50, 47),   QColor(38, 139, 210), QColor(133, 153, 0),
                          QColor(211, 54, 130),  QColor(181, 137, 0),  QColor(42, 161, 152),
                          QColor(108, 113, 196), QColor(203, 75, 22)};

// Mixes one part colour with two parts white: red 220 becomes (220 + 510) / 3 = 243.
QColor pale(const QColor& c) {
    return QColor((c.red() + 2 * 255) / 3, (c.green() + 2 * 255) / 3, (c.blue() + 2 * 255) / 3);
}

// Works in two passes: first each ink pixel is coloured by the stroke that covers it, then
// outline, centre-lines and pen paths are drawn on top in box units. `margin` is in pixels, and
// each pen path needs at least one point.
QImage picture(const clipgen::fit::FittedCharacter& fit, const std::vector<std::vector<QPointF>>& centreLines,
               double margin) {
    const int size = int(kBoxPx);
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The disc radius in pixels. A half-width of 4 units with a margin of 4 gives 4 * 5.87 + 4,
    // about 27.5.
    const double reveal = fit.halfWidth95 * kScale + margin;
    // Shares: the first stroke whose disc holds the pixel.
    QImage glyph(size, size, QImage::Format_Grayscale8);
    glyph.fill(0);
    {
        QPainter p(&glyph);
        p.scale(kScale, kScale);
        p.fillPath(fit.glyph, Qt::white);
    }
    // Each stroke's discs, as the renderer sweeps them.
    std::vector<QImage> discs;
    for (const auto& path : fit.penPaths) {
        QImage mask(size, size, QImage::Format_Grayscale8);
        mask.fill(0);
        QPainter p(&mask);
        // Without smoothing a mask pixel is either black or white, so the test further down has no
        // half-covered edge to judge.
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(Qt::white, 2 * reveal, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        std::vector<QPointF> px;
        for (const QPointF& q : path)
            px.push_back(q * kScale);
        // A polyline needs two points, so a path of a single point is doubled.
        if (px.size() == 1)
            px.push_back(px[0]);
        p.drawPolyline(px.data(), int(px.size()));
        p.end();
        discs.push_back(mask);
    }
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            if (qGray(glyph.pixel(x, y)) < 128)
                continue;
            // Red stays wherever no stroke's mask reaches the ink. Where masks overlap, the
            // earlier stroke wins because the search stops at its first hit.
            QColor colour(255, 0, 0);
            for (std::size_t s = 0; s < discs.size(); ++s)
                if (qGray(discs[s].pixel(x, y)) > 127) {
                    colour = pale(kStrong[s % 8]);
                    break;
                }
            image.setPixelColor(x, y, colour);
        }
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // From here on coordinates are box units, hence the pen widths divided by kScale.
    p.scale(kScale, kScale);
    p.setPen(QPen(QColor(90, 90, 90), 1.0 / kScale));
    p.drawPath(fit.glyph);
    for (const auto& line : centreLines) {
        QPen pen(QColor(0, 0, 0, 110), 1.2 / kScale, Qt::DashLine);
        p.setPen(pen);
        p.drawPolyline(line.data(), int(line.size()));
    }
    QFont font;
    // The size is scaled like the rest: 4 units come out about 23 pixels high.
    font.setPixelSize(4);
    font.setBold(true);
    p.setFont(font);
    for (std::size_t s = 0; s < fit.penPaths.size(); ++s) {
        const auto& path = fit.penPaths[s];
        p.setPen(QPen(kStrong[s % 8], 3 / kScale, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPolyline(path.data(), int(path.size()));
        // Arrowheads every 8 units show the way the pen goes.
        double along = 0;
        for (std::size_t k = 1; k < path.size(); ++k) {
            along += std::hypot(path[k].x() - path[k - 1].x(), path[k].y() - path[k - 1].y());
            if (along < 8)
                continue;
            // The count restarts at this point and drops any excess, so arrowheads sit on path
            // points and are at least 8 units apart.
            along = 0;
            const QPointF d = path[k] - path[k - 1];
            const double n = std::hypot(d.x(), d.y());
            if (n <= 0)
                continue;
            // u points along the pen's way and v is u turned a quarter; the two barbs run 1.6 back
            // from the tip and 1 to either side.
            const QPointF u = d / n, v(-u.y(), u.x());
            p.drawLine(path[k], path[k] - u * 1.6 + v * 1.0);
            p.drawLine(path[k], path[k] - u * 1.6 - v * 1.0);
        }
        // No outline for the dots: the large coloured one marks the start, the small black one the
        // end. The next stroke sets its own pen again.
        p.setPen(Qt::NoPen);
        p.setBrush(kStrong[s % 8]);
        p.drawEllipse(path.front(), 1.3, 1.3);
        p.setBrush(Qt::black);
        p.drawEllipse(path.back(), 0.6, 0.6);
        p.setPen(Qt::black);
        p.drawText(path.front() + QPointF(1.5, -1.5), QString::number(s + 1));
    }
    return image;
}

// Total signed turning of a line in degrees, over points about 3 units apart (small wiggles ignored).
double turning(const std::vector<QPointF>& line) {
    // The line must not be empty. A last point closer than 3 units to the one kept before it is
    // left out.
    std::vector<QPointF> coarse{line.front()};
    for (const QPointF& p : line)
        if (std::hypot(p.x() - coarse.back().x(), p.y() - coarse.back().y()) >= 3)
            coarse.push_back(p);
    double total = 0;
    for (std::size_t k = 2; k < coarse.size(); ++k) {
        const QPointF a = coarse[k - 1] - coarse[k - 2], b = coarse[k] - coarse[k - 1];
        // atan2 of cross and dot product gives the signed angle between two steps. With y pointing
        // down, a step (3, 0) followed by (0, 3) gives cross 9 and dot 0, so +90 degrees,
        // clockwise on screen. Fewer than three kept points give 0.
        total += std::atan2(a.x() * b.y() - a.y() * b.x(), a.x() * b.x() + a.y() * b.y());
    }
    return total * 180 / M_PI;
}

} // namespace

int main(int argc, char** argv) {
    // Qt needs the application object before fonts are loaded or text is drawn.
    QGuiApplication app(argc, argv);
    if (argc < 3) {
        std::cerr << "Usage: fitprobe <kanjivg package folder> <output folder> [--regular] [--no-pictures] "
                     "[characters]\n";
        return 2;
    }
    const std::filesystem::path kanjivg = argv[1];
    const std::filesystem::path out = argv[2];
    std::filesystem::create_directories(out);
    bool semiBold = true;
    bool pictures = true;
    QString only;
    // Whatever is not an option is added to the characters, so they may be spread over several
    // arguments.
    for (int i = 3; i < argc; ++i) {
        if (std::string(argv[i]) == "--regular")
            semiBold = false;
        else if (std::string(argv[i]) == "--no-pictures")
            pictures = false;
        else
            only += QString::fromUtf8(argv[i]);
    }
    const QRawFont font = clipgen::fit::loadKleeOne(semiBold);
    // In pixels at kScale. The measuring, the pictures and the pass limit for reach all use this
    // one value, so they agree.
    const double margin = 4;
    std::vector<QImage> sheet;
    std::printf("char  hw95px  outside(a)px  reach(b)px  IoU(c)   overlapPx  uncovered  fit time  shares\n");
    for (const catalogue::Entry& e : catalogue::entries()) {
        if (e.character >= u'０' && e.character <= u'９')
            continue;
        // With no characters named, the whole catalogue but its digits is fitted.
        if (!only.isEmpty() && !only.contains(QChar(e.character)))
            continue;
        std::vector<std::vector<QPointF>> lines;
        for (const clipgen::Stroke& s : clipgen::loadStrokes(kanjivg, e.character))
            lines.emplace_back(s.centreLine.points().begin(), s.centreLine.points().end());
        // Times the fit alone; loading the strokes and measuring the result are outside it.
        QElapsedTimer timer;
        timer.start();
        const clipgen::fit::FittedCharacter fit = clipgen::fit::fitToGlyph(e.character, lines, font);
        const qint64 ms = timer.elapsed();
        const clipgen::fit::FitFigures f = clipgen::fit::measureFit(fit, kScale, margin);
        // The stroke whose path turns most differently from its centre-line (a loop the wrong way round).
        QString turns;
        double worstTurn = 0;
        // Paths and centre-lines are paired by index, so the fit has to return a path for each
        // stroke, in the same order. A loop drawn as -300 instead of +300 differs by 600 and
        // stands out. If no stroke differs, the text stays empty.
        for (std::size_t i = 0; i < lines.size(); ++i) {
            const double d = turning(fit.penPaths[i]) - turning(lines[i]);
            if (std::abs(d) > std::abs(worstTurn)) {
                worstTurn = d;
                turns = QString("turn %1: %2 vs %3")
                            .arg(i + 1)
                            .arg(turning(fit.penPaths[i]), 0, 'f', 0)
                            .arg(turning(lines[i]), 0, 'f', 0);
            }
        }
        QString shares;
        for (const int s : f.shares)
            shares += QString::number(s) + " ";
        // Only marks the printed line with FAIL; the run goes on and the exit code is still 0.
        const bool bad = f.outsidePx > 2 || f.reachPx > margin || f.iou < 0.97;
        std::printf("%s  %6.1f  %12.2f  %10.2f (%3.0f,%3.0f)  %.4f  %9.1f  %9d  %4lld ms  %s%s\n",
                    QString(QChar(e.character)).toUtf8().constData(), f.halfWidthPx, f.outsidePx, f.reachPx,
                    f.farthestPixel.x() * kScale, f.farthestPixel.y() * kScale, f.iou, f.overlapPx,
                    f.uncovered, ms, shares.toUtf8().constData(), bad ? "  FAIL" : "");
        std::printf("      %s\n", turns.toUtf8().constData());
        // Shows each result at once, even through a pipe, while the next character is being
        // fitted.
        std::fflush(stdout);
        if (!pictures)
            continue;
        QImage image = picture(fit, lines, margin);
        image.save(QString::fromStdString((out / (std::string(e.key) + ".png")).string()));
        // Pictures of 213 pixels in cells of 215 leave a two-pixel gap of the dark background.
        sheet.push_back(image.scaled(213, 213, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    // A single picture needs no sheet, and with --no-pictures the list is empty.
    if (sheet.size() > 1) {
        const int columns = 10;
        // Rounds up, so a part-filled last row still gets its space: 46 pictures give 55 / 10 = 5
        // rows.
        const int rows = int((sheet.size() + columns - 1) / columns);
        QImage contact(columns * 215, rows * 215, QImage::Format_RGB32);
        contact.fill(Qt::darkGray);
        QPainter p(&contact);
        for (std::size_t i = 0; i < sheet.size(); ++i)
            p.drawImage(int(i % columns) * 215, int(i / columns) * 215, sheet[i]);
        p.end();
        contact.save(QString::fromStdString((out / "sheet.png").string()));
    }
    return 0;
}
