// Benchmark: reading the built-in stroke library (all 81 characters from the embedded stroke file), the
// first time in a fresh process and again and again, and drawing one frame of a clip with it. Prints figures
// only; the goal for the read is well under 1 ms.

#include <chrono>
#include <cstdio>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include "bench/support/Stats.h"
#include "strokes/Renderer.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/Timeline.h"

int main(int argc, char** argv) {
    using Clock = std::chrono::steady_clock;
    auto micros = [](Clock::time_point from) {
        return std::chrono::duration<double, std::micro>(Clock::now() - from).count();
    };

    // The first read in a fresh process is the one the program waits for.
    const auto start = Clock::now();
    const strokes::StrokeLibrary& library = strokes::StrokeLibrary::builtIn();
    const double firstMicros = micros(start);

    const QByteArray bytes = library.toBytes();
    std::vector<double> reads;
    for (int i = 0; i < 1000; ++i) {
        const auto t0 = Clock::now();
        const strokes::StrokeLibrary again = strokes::StrokeLibrary::fromBytes(bytes);
        reads.push_back(micros(t0));
    }

    std::vector<double> decodeOne, decodeAll;
    for (int i = 0; i < 200; ++i) {
        const strokes::StrokeLibrary again = strokes::StrokeLibrary::fromBytes(bytes);
        const auto t0 = Clock::now();
        again.character(u'あ');
        decodeOne.push_back(micros(t0));
        const auto t1 = Clock::now();
        again.characters();
        decodeAll.push_back(micros(t1));
    }

    QGuiApplication app(argc, argv);
    const strokes::Character& c = library.character(u'あ');
    const strokes::Timeline timeline(c);
    QImage frame(1040, 720, QImage::Format_RGB32);
    std::vector<double> frames;
    for (int i = 0; i < 60; ++i) {
        const double t = timeline.duration() * i / 60;
        const auto t0 = Clock::now();
        frame.fill(Qt::white);
        QPainter p(&frame);
        strokes::drawCharacter(p, QRectF(192, 40, 640, 640), c, timeline.at(t));
        p.end();
        frames.push_back(micros(t0));
    }

    std::printf("Stroke file: %lld bytes, %zu characters\n", static_cast<long long>(bytes.size()),
                library.characters().size());
    bench::printRow("Stroke library: first read of the built-in stroke file (81 characters)",
                    bench::format("%.1f us", firstMicros), {}, {}, "well under 1 ms");
    bench::printRow("Stroke library: read of the stroke file, median of 1000",
                    bench::format("%.1f us", bench::median(reads)) +
                        bench::format(" (p95 %.1f us)", bench::percentile(reads, 95)),
                    {}, {}, "well under 1 ms");
    bench::printRow("Stroke library: first look-up of a character (あ decoded), median of 200",
                    bench::format("%.1f us", bench::median(decodeOne)));
    bench::printRow("Stroke library: decoding the other 80 characters, median of 200",
                    bench::format("%.1f us", bench::median(decodeAll)));
    bench::printRow("Stroke library: one 1040 x 720 frame of あ, median of 60",
                    bench::format("%.2f ms", bench::median(frames) / 1000));
    return 0;
}
