// The learner's record: what a save costs (on the worker thread), what reading a record of all 81
// characters costs at start-up, and what recording an event costs the UI thread.
//
//   bench_progress [<folder>]   the record is written in a new folder inside <folder> (default: the working
//                               folder, so that saves sync a real disk rather than /tmp's memory)
#include <chrono>
#include <cstdio>
#include <vector>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "bench/support/Stats.h"
#include "catalogue/Catalogue.h"
#include "progress/RecordFile.h"
#include "progress/RecordJson.h"
#include "progress/Recorder.h"

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

progress::Record fullRecord() {
    progress::Record record;
    const QDate day = QDate::currentDate();
    for (int p = 0; p < catalogue::RSMaxNum; ++p)
        for (int i = 0; i < 3; ++i) {
            record.addWatched(p, day.addDays(-i));
            record.addTraced(p, i, day.addDays(-i));
            record.addWritten(p, i > 0, i > 1, day.addDays(-i));
        }
    return record;
}

void row(const char* figure, const std::vector<double>& ms, const char* goal) {
    bench::printRow(figure,
                    bench::format("%.3f ms", bench::median(ms)) + " median, " +
                        bench::format("%.3f ms", bench::percentile(ms, 95)) + " p95",
                    {}, {}, goal);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QString parent = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath();
    QTemporaryDir dir(parent + QStringLiteral("/bench-progress-XXXXXX"));
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a folder in %s\n", qPrintable(parent));
        return 1;
    }
    progress::RecordFile file(dir.path());
    file.save(fullRecord());
    const QByteArray bytes = progress::toJson(fullRecord());

    std::vector<double> saves;
    progress::Record one;
    one.addWatched(40, QDate::currentDate());
    for (int i = 0; i < 200; ++i) {
        const auto start = Clock::now();
        file.save(one);
        saves.push_back(msSince(start));
    }

    std::vector<double> loads;
    std::vector<double> parses;
    for (int i = 0; i < 1000; ++i) {
        auto start = Clock::now();
        const progress::RecordFile::Loaded loaded = file.load();
        loads.push_back(msSince(start));
        start = Clock::now();
        const progress::Record parsed = progress::fromJson(bytes);
        parses.push_back(msSince(start));
        if (loaded.record.at(0).watched.count != 3 || parsed.at(80).written.count != 3)
            return 1;
    }

    // What the UI thread pays per event: the record in memory and a save handed to the worker.
    std::vector<double> events;
    {
        progress::Recorder recorder(dir.path());
        while (!recorder.isLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        for (int i = 0; i < 1000; ++i) {
            const auto start = Clock::now();
            recorder.recordWatched(i % catalogue::RSMaxNum);
            events.push_back(msSince(start));
            if (i % 10 == 0)
                QCoreApplication::processEvents();
        }
    }

    std::printf("Record of all 81 characters: %lld bytes, in %s\n", static_cast<long long>(bytes.size()),
                qPrintable(dir.path()));
    row("Record: a save (lock, read, merge, write, fsync, rename; worker thread), 200 saves", saves,
        "< 5 ms median");
    row("Record: start-up read of all 81 characters (read, parse), 1000 reads", loads, "< 1 ms");
    row("Record: parsing alone, 1000 parses", parses, "–");
    row("Record: an event recorded, on the UI thread, 1000 events", events, "< 1 frame (16.7 ms)");
    return 0;
}
