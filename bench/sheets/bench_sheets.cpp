// Benchmark: how long the window goes without answering while all 81 practice sheets are made into a PDF
// file (the goal: under 100 ms), and how long making them takes. Prints figures only.
//
// The window is a plain shown widget; a 10 ms timer on the UI thread stands for the window's events: the
// gap between two of its ticks is how long an event waited.
#include <algorithm>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include "app/Application.h"
#include "app/SheetPrinting.h"
#include "sheets/KanaRows.h"

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    app::setUpApplication();
    constexpr int kRuns = 3;
    QWidget window;
    window.resize(643, 567);
    window.show();
    QTemporaryDir folder;
    std::vector<double> longestGapsMs;
    std::vector<double> totalsMs;
    for (int run = 0; run < kRuns; ++run) {
        QPrinter printer(QPrinter::HighResolution);
        app::prepareSheetPrinter(printer, sheets::allPositions(), false);
        printer.setOutputFileName(folder.filePath(QStringLiteral("run%1.pdf").arg(run)));
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        QElapsedTimer total;
        total.start();
        sinceTick.start();
        ticker.start(10);
        app::makeSheets(&window, printer, sheets::allPositions());
        ticker.stop();
        longestGap = std::max(longestGap, sinceTick.nsecsElapsed());
        totalsMs.push_back(total.nsecsElapsed() / 1e6);
        longestGapsMs.push_back(longestGap / 1e6);
    }
    std::ranges::sort(longestGapsMs);
    std::ranges::sort(totalsMs);
    std::printf("| Sheets: the window's longest wait for an event while all 81 pages are made, worst of %d | "
                "%.1f ms | – "
                "| – | < 100 ms |\n",
                kRuns, longestGapsMs.back());
    std::printf("| Sheets: all 81 pages made into a PDF file, median of %d | %.0f ms | – | – | – |\n", kRuns,
                totalsMs[totalsMs.size() / 2]);
    return 0;
}
