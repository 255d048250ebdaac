// Benchmark: the learner's controls. Prints table rows only.
//
//   Stroke starts: the three longest clips are played through once by the media device, into a window of
//   the panel's size (which keeps the stroke-start pictures); then, paused, the device steps back one
//   stroke at a time from the end to the first stroke (previousStroke), each step timed up to a synchronous
//   repaint of the picture. For comparison, a seek to a time that is not a stroke start (the decoder goes
//   back to the clip's one key frame and decodes forward), and what going on after a step back costs (the
//   decoder catches up). Clips that carry no markers get them here, at the stroke start times of the clip
//   generator's animation, in a copy of the clip (stream copy, same frames); the row says so.
//
//   Paused: the real window plays a clip, a click on the panel pauses it, and for five seconds the play
//   timer's wakeups and the process's CPU time are counted.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/mem.h>
}

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/Application.h"
#include "app/Fmain.h"
#include "base/FFmpegOwners.h"
#include "bench/support/Stats.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/MediaDevice.h"
#include "playback/MediaPlayer.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/Timeline.h"

namespace {

using bench::format;
using bench::printRow;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void check(int result, const char* what) {
    if (result < 0)
        throw std::runtime_error(std::string("remux: ") + what);
}

int markerCount(const QString& path) {
    AVFormatContext* opened = nullptr;
    check(avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr), "open");
    const base::AVFormatContextUPtr input(opened);
    return int(input->nb_chapters);
}

// Copies the clip at `from` to `to` with markers at `starts` (seconds); the frames are copied unchanged.
void remuxWithMarkers(const QString& from, const QString& to, const std::vector<double>& starts) {
    AVFormatContext* opened = nullptr;
    check(avformat_open_input(&opened, QFile::encodeName(from).constData(), nullptr, nullptr), "open");
    const base::AVFormatContextUPtr input(opened);
    check(avformat_find_stream_info(input.get(), nullptr), "stream info");
    AVFormatContext* made = nullptr;
    check(avformat_alloc_output_context2(&made, nullptr, "asf", nullptr), "muxer");
    const base::AVOutputContextUPtr output(made);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(output.get(), nullptr);
        if (!stream)
            throw std::runtime_error("remux: stream");
        check(avcodec_parameters_copy(stream->codecpar, input->streams[i]->codecpar), "parameters");
        stream->codecpar->codec_tag = 0;
        stream->time_base = input->streams[i]->time_base;
    }
    output->chapters = static_cast<AVChapter**>(av_calloc(starts.size(), sizeof(AVChapter*)));
    for (size_t i = 0; i < starts.size(); ++i) {
        auto* chapter = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
        if (!output->chapters || !chapter)
            throw std::runtime_error("remux: out of memory");
        output->chapters[output->nb_chapters++] = chapter;
        chapter->id = int64_t(i);
        chapter->time_base = AVRational{1, 1000};
        chapter->start = int64_t(starts[i] * 1000.0 + 0.5);
        chapter->end = chapter->start + 1;
    }
    check(avio_open(&output->pb, QFile::encodeName(to).constData(), AVIO_FLAG_WRITE), "create");
    check(avformat_write_header(output.get(), nullptr), "header");
    const base::AVPacketUPtr packet(av_packet_alloc());
    while (av_read_frame(input.get(), packet.get()) >= 0) {
        av_packet_rescale_ts(packet.get(), input->streams[packet->stream_index]->time_base,
                             output->streams[packet->stream_index]->time_base);
        check(av_interleaved_write_frame(output.get(), packet.get()), "write");
    }
    check(av_write_trailer(output.get()), "trailer");
}

// Runs the event loop until `done` or for at most timeoutMs.
template <typename Done> bool spin(Done done, int timeoutMs) {
    const auto start = Clock::now();
    while (!done()) {
        if (msSince(start) > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
    }
    return true;
}

struct StrokeFigures {
    std::vector<double> keptMs, decodedMs, catchUpMs, readyMs;
    int strokes = 0;
    int mostStrokes = 0;
    std::vector<std::string> clipNotes;
};

void measureClip(const QString& folder, const catalogue::Entry& entry, StrokeFigures& figures) {
    const auto bytes = clips::embeddedClips().find(entry.key).value();
    const QString original = folder + "/original.wmv";
    QFile file(original);
    if (!file.open(QIODevice::WriteOnly) ||
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size()))
        throw std::runtime_error("cannot write the clip");
    file.close();
    QString path = original;
    std::string note = std::string(entry.key) + " (" + std::to_string(bytes.size() / 1024) + " KiB";
    if (markerCount(original) == 0) {
        std::vector<double> starts;
        const strokes::Timeline timeline(strokes::StrokeLibrary::builtIn().character(entry));
        for (int k = 0; k < timeline.strokeCount(); ++k)
            starts.push_back(timeline.strokeStart(k));
        path = folder + "/marked.wmv";
        remuxWithMarkers(original, path, starts);
        note += ", markers added here";
    }
    note += ")";
    figures.clipNotes.push_back(note);

    QWidget window; // stands for the panel: 512 x 360, the picture at 520 x 360
    window.resize(512, 360);
    window.show();
    playback::MediaDevice device;
    device.open(path);
    device.setDisplayWindow(&window);
    const QRect frame = device.where();
    device.put(QRect(0, 0, frame.width() / 2, frame.height() / 2));
    const std::vector<double> starts = device.strokeStarts();
    figures.strokes += int(starts.size());
    figures.mostStrokes = std::max(figures.mostStrokes, int(starts.size()));

    // The first pass, as a child watches it.
    device.play();
    if (!spin([&] { return !device.isPlaying(); }, 30'000))
        throw std::runtime_error("the first play did not end");

    // Paused near the end, then back one stroke at a time; each time, going on costs a catch-up.
    device.seekToStart();
    device.play();
    device.pause();
    device.seek(starts.back() + 0.2);
    for (size_t i = starts.size(); i-- > 0;) {
        auto start = Clock::now();
        device.previousStroke();
        window.repaint();
        figures.keptMs.push_back(msSince(start));
        start = Clock::now();
        device.resume();
        figures.catchUpMs.push_back(msSince(start));
        device.pause();
        device.seek(starts[i]); // exactly back at the start: the next step goes one further
    }
    // The same steps back, each followed by a moment's look before going on: the decoder catches up
    // meanwhile, from the event loop.
    device.seek(starts.back() + 0.2);
    for (size_t i = starts.size(); i-- > 0;) {
        device.previousStroke();
        QEventLoop look;
        QTimer::singleShot(300, &look, &QEventLoop::quit);
        look.exec();
        const auto start = Clock::now();
        device.resume();
        figures.readyMs.push_back(msSince(start));
        device.pause();
        device.seek(starts[i]);
    }
    // Times that are not stroke starts, from the end backwards: each decodes from the clip's start.
    for (size_t i = starts.size(); i-- > 0;) {
        const auto start = Clock::now();
        device.seek(starts[i] + 0.05);
        window.repaint();
        figures.decodedMs.push_back(msSince(start));
        device.seek(starts.back() + 0.2);
    }
    device.stop();
    device.close();
}

void strokeRows() {
    // The three longest clips.
    std::vector<std::pair<double, int>> lengths;
    QTemporaryDir folder;
    for (int position = 0; position < catalogue::RSMaxNum; ++position) {
        const catalogue::Entry& entry = catalogue::entryAt(position);
        const auto bytes = clips::embeddedClips().find(entry.key).value();
        const QString path = folder.filePath("probe.wmv");
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size()));
        file.close();
        AVFormatContext* opened = nullptr;
        check(avformat_open_input(&opened, QFile::encodeName(path).constData(), nullptr, nullptr), "open");
        const base::AVFormatContextUPtr input(opened);
        check(avformat_find_stream_info(input.get(), nullptr), "stream info");
        lengths.push_back({double(input->duration) + double(bytes.size()) * 1e-9, position});
    }
    std::sort(lengths.rbegin(), lengths.rend());
    StrokeFigures figures;
    for (int i = 0; i < 3; ++i)
        measureClip(folder.path(), catalogue::entryAt(lengths[size_t(i)].second), figures);
    std::string clips;
    for (const std::string& note : figures.clipNotes)
        clips += (clips.empty() ? "" : ", ") + note;
    const std::string over = "over the " + std::to_string(figures.strokes) + " strokes of " + clips;
    printRow("Stroke by stroke: a stroke start shown (previousStroke, kept picture, with repaint), median / "
             "worst, " +
                 over,
             format("%.2f ms", bench::median(figures.keptMs)) + " / " +
                 format("%.2f ms", *std::max_element(figures.keptMs.begin(), figures.keptMs.end())),
             format("%.1f ms (decoding from the start, median)", bench::median(figures.decodedMs)), {},
             "median < 50 ms");
    const double pictureKiB = 520.0 * 360.0 * 4.0 / 1024.0;
    printRow(
        "Stroke by stroke: memory of the kept pictures unpacked (one 520 x 360 picture per stroke), the clip "
        "with the most strokes; they are kept packed in runs of one colour, a sixth of that or less (the "
        "picture buffers' row of bench_play memory)",
        format("%.0f KiB", pictureKiB * figures.mostStrokes),
        std::to_string(figures.mostStrokes) + " x " + format("%.0f KiB", pictureKiB));
    printRow(
        "Stroke by stroke, for comparison: a time that is no stroke start (decoded from the clip's start), "
        "median / worst",
        format("%.1f ms", bench::median(figures.decodedMs)) + " / " +
            format("%.1f ms", *std::max_element(figures.decodedMs.begin(), figures.decodedMs.end())));
    printRow(
        "Stroke by stroke: going on at once after a step back (the decoder catches up first), median / worst",
        format("%.1f ms", bench::median(figures.catchUpMs)) + " / " +
            format("%.1f ms", *std::max_element(figures.catchUpMs.begin(), figures.catchUpMs.end())));
    printRow("Stroke by stroke: going on 0.3 s after a step back (caught up meanwhile), median / worst",
             format("%.2f ms", bench::median(figures.readyMs)) + " / " +
                 format("%.2f ms", *std::max_element(figures.readyMs.begin(), figures.readyMs.end())));
}

void pausedRows() {
    TForm1 form;
    form.show();
    QTest::qWaitForWindowExposed(&form);
    auto* player = form.findChild<playback::MediaPlayer*>("MediaPlayer1");
    auto* panel = form.findChild<QWidget*>("Panel1");
    auto* button = form.findChild<QPushButton*>("Button1");
    if (!player || !panel || !button)
        throw std::runtime_error("a control is missing");
    QTest::mouseClick(button, Qt::LeftButton);
    auto* timer = player->findChild<QTimer*>("playTimer");
    if (!timer)
        throw std::runtime_error("no play timer");
    int wakeups = 0;
    QObject::connect(timer, &QTimer::timeout, [&] { ++wakeups; });
    QTest::qWait(1000);
    const int wakeupsPlaying = wakeups;
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rect().center());
    if (!player->isPaused())
        throw std::runtime_error("the click did not pause");
    wakeups = 0;
    // A plain event loop, so that the benchmark itself sleeps as the program does.
    QEventLoop idle;
    QTimer::singleShot(5000, &idle, &QEventLoop::quit);
    const double cpuBefore = cpuSeconds();
    idle.exec();
    const double cpu = cpuSeconds() - cpuBefore;
    printRow("Paused (a click on the panel, 1 s into a play): play timer wakeups over 5 s",
             std::to_string(wakeups), std::to_string(wakeupsPlaying) + " (in the second of playing before)",
             {}, "0");
    printRow("Paused: CPU time of the whole process over those 5 s", format("%.1f ms", cpu * 1000.0));
    QTest::mouseClick(panel, Qt::LeftButton, {}, panel->rect().center());
    QSignalSpy notified(player, &playback::MediaPlayer::notify);
    notified.wait(30'000);
    form.close();
}

} // namespace

int main(int argc, char* argv[]) {
    app::setUpBeforeQt();
    QApplication application(argc, argv);
    app::setUpApplication();
    try {
        strokeRows();
        pausedRows();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_stepping: %s\n", error.what());
        return 1;
    }
    return 0;
}
