// The pencil's delay in the practice view: from the moment a pointer move is handed to the window to the end
// of the paint that shows it, and to the moment the painted picture has been flushed to the display. Runs
// the real window (practice on あ, its three strokes traced point by point, 4 pixels apart, as a mouse at
// 60 Hz reports them), ten rounds. Prints table rows only; run under X (bench/measure uses Xvfb).

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QTest>

#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "app/Practice.h"
#include "app/PracticeView.h"
#include "bench/support/Stats.h"
#include "catalogue/Catalogue.h"
#include "practice/Curve.h"
#include "strokes/Renderer.h"

namespace {

double nowMs() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::vector<QPoint> track(const PracticeView& view, int k) {
    const QTransform toView = strokes::boxToTarget(PracticeView::kWritingBox);
    std::vector<QPointF> path;
    for (const QPointF& p : view.character()->stroke(k).penPath())
        path.push_back(toView.map(p));
    std::vector<QPoint> points;
    for (const QPointF& p : practice::resample(path, std::max(3, int(practice::pathLength(path) / 4) + 1)))
        points.push_back(p.toPoint());
    return points;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 1;
    form.findChild<HiraListBox*>("lbHira")->setCurrentRow(0); // あ
    form.findChild<QAction*>("practiceAction")->trigger();
    PracticeView& view = form.practice().view();

    double paintedAt = -1;
    QObject::connect(&view, &PracticeView::pencilPainted, [&] { paintedAt = nowMs(); });
    std::vector<double> toPaint, toFlush;
    for (int round = 0; round < 10; ++round) {
        for (int k = 0; k < view.character()->strokeCount(); ++k) {
            const std::vector<QPoint> points = track(view, k);
            QTest::mousePress(&view, Qt::LeftButton, {}, points.front());
            QApplication::processEvents();
            for (std::size_t i = 1; i < points.size(); ++i) {
                paintedAt = -1;
                const double sent = nowMs();
                QTest::mouseMove(&view, points[i]);
                // The paint is requested by the move and done when the event loop next runs.
                while (paintedAt < 0)
                    QApplication::processEvents(QEventLoop::AllEvents);
                const double flushed = nowMs(); // processEvents returns after the backing store's flush
                toPaint.push_back(paintedAt - sent);
                toFlush.push_back(flushed - sent);
                QTest::qWait(16 - std::min(15, int(flushed - sent)));
            }
            QTest::mouseRelease(&view, Qt::LeftButton, {}, points.back());
            QTest::qWait(50);
        }
        QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(20, 20)); // start again
    }

    const std::string n = std::to_string(toPaint.size());
    bench::printRow("Practice: pencil delay, pointer move → end of its paint, median / 95th percentile (" +
                        n + " moves)",
                    bench::format("%.2f ms", bench::median(toPaint)) + " / " +
                        bench::format("%.2f ms", bench::percentile(toPaint, 95)),
                    "16.7 ms (one 60 Hz frame)", bench::format("%.2f", bench::percentile(toPaint, 95) / 16.7),
                    "< 16.7 ms");
    bench::printRow("Practice: pencil delay, pointer move → painted picture flushed to X, median / 95th "
                    "percentile / largest",
                    bench::format("%.2f ms", bench::median(toFlush)) + " / " +
                        bench::format("%.2f ms", bench::percentile(toFlush, 95)) + " / " +
                        bench::format("%.2f ms", bench::percentile(toFlush, 100)),
                    "16.7 ms (one 60 Hz frame)", bench::format("%.2f", bench::percentile(toFlush, 95) / 16.7),
                    "< 16.7 ms");
    return 0;
}
