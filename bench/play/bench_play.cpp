// Benchmark: playing clips through the program's real window, in one of three modes (one per process, so
// that one's instruments do not weigh on another's figures). Prints table rows only.
//
//   bench_play timing   press-to-first-frame latency over 20 presses, and frame timing of those plays: the
//   paints
//                       of the panel's video widget are timed and identified by a hash of the picture shown,
//                       against every frame of the clip decoded here with libavformat/libavcodec.
//   bench_play cpu      CPU time of whole plays (getrusage), against `ffmpeg` decoding and scaling the same
//   clip. bench_play memory   resident and private dirty memory after start-up and during plays, and where
//   the
//                       clips' bytes live.
//
// Runs in the current folder, where the window writes temp1.wmv and temp2.wmv. The reference frames come from
// bench_clipframes, next to this program, so that this process links no FFmpeg beyond what the window does.

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QBackingStore>
#include <QCoreApplication>
#include <QFrame>
#include <QImage>

#include "app/Application.h"
#include "app/Fmain.h"
#include "bench/play/PaintClock.h"
#include "bench/play/WindowDriver.h"
#include "bench/support/ClipReference.h"
#include "bench/support/PictureHash.h"
#include "bench/support/ProcessMemory.h"
#include "bench/support/Stats.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"

namespace {

using bench::format;
using bench::printRow;

constexpr int kPlayTimeoutMs = 30'000;
constexpr int kTimingPresses = 20;
// List positions whose clips the CPU and memory modes play: spread over the list (あ, ぬ, ま, ２, ぶ).
const std::vector<int> kSampleClips{0, 20, 40, 60, 72};
constexpr int kCpuPlaysPerClip = 3;
constexpr int kFfmpegRunsPerClip = 3;

std::span<const std::byte> clipBytes(int position) {
    const auto bytes = clips::embeddedClips().find(catalogue::clipKey(catalogue::clipIndexOf(position)));
    if (!bytes)
        throw std::runtime_error("no embedded clip for list position " + std::to_string(position));
    return *bytes;
}

// The clip at list position, as a file of its own for the reference decoders.
std::string writeReferenceClip(int position) {
    const std::string path = "reference.wmv";
    const auto bytes = clipBytes(position);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

// The clip's reference frames for a picture of size, hashed over visible: bench_clipframes' output.
std::vector<bench::ReferenceFrame> referenceFrames(const std::string& clip, QSize size, QRect visible) {
    // Quoted for the shell; neither the build folder nor the clip's name holds a quote.
    std::string command = "'";
    command.append(QCoreApplication::applicationDirPath().toStdString()).append("/bench_clipframes' '");
    command.append(clip).append("'");
    for (const int value :
         {size.width(), size.height(), visible.x(), visible.y(), visible.width(), visible.height()})
        command.append(" ").append(std::to_string(value));
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        throw std::runtime_error("cannot run bench_clipframes");
    std::vector<bench::ReferenceFrame> frames;
    bench::ReferenceFrame frame;
    while (std::fscanf(output, "%lf %" SCNu64, &frame.time, &frame.hash) == 2)
        frames.push_back(frame);
    if (::pclose(output) != 0 || frames.empty())
        throw std::runtime_error("bench_clipframes failed on " + clip);
    return frames;
}

// The part of the video widget that can be seen: its rectangle clipped by the panel, in the widget's
// coordinates.
QRect visibleVideoRect(const QWidget& video, const QWidget& panel) {
    return QRect(QPoint(0, 0), video.size()) & QRect(video.mapFrom(&panel, QPoint(0, 0)), panel.size());
}

// A paint of the video widget as it reached the screen.
struct ShownPaint {
    long long ns = 0;
    std::uint64_t hash = 0;
    QSize videoSize;
    QRect visible; // in the video widget's coordinates
};

// --- timing ---------------------------------------------------------------------------------------------

struct PlayTiming {
    double pressToFirstFrameMs = NAN;
    bool firstPaintIsFirstFrame = false;
    double largestLatenessMs = NAN;
    std::vector<double> latenessMs; // of every shown frame
    int frames = 0;
    int dropped = 0;
    int unmatchedPaints = 0;
};

// Which frame each paint showed, found by hash in clip order, and how late each frame was shown.
PlayTiming analyse(const bench::Play& play, const std::vector<ShownPaint>& paints,
                   const std::vector<bench::ReferenceFrame>& frames) {
    PlayTiming timing;
    timing.frames = static_cast<int>(frames.size());
    std::multimap<std::uint64_t, int> byHash;
    for (int i = 0; i < timing.frames; ++i)
        byHash.emplace(frames[i].hash, i);
    std::vector<long long> shownNs(frames.size(), -1);
    int last = 0;
    for (const ShownPaint& paint : paints) {
        int index = -1;
        for (auto [it, end] = byHash.equal_range(paint.hash); it != end; ++it)
            if (it->second >= last && (index < 0 || it->second < index))
                index = it->second;
        if (index < 0) {
            ++timing.unmatchedPaints;
            continue;
        }
        if (shownNs[index] < 0)
            shownNs[index] = paint.ns;
        last = index;
    }
    if (!paints.empty()) {
        timing.pressToFirstFrameMs = static_cast<double>(paints.front().ns - play.pressNs) / 1e6;
        timing.firstPaintIsFirstFrame = !frames.empty() && paints.front().hash == frames.front().hash;
    }
    double largest = -1e9;
    for (int i = 0; i < timing.frames; ++i) {
        if (shownNs[i] < 0) {
            ++timing.dropped;
            continue;
        }
        // Frame i is due frames[i].time after playing starts, which is when the press handler returns.
        const double due = static_cast<double>(play.handledNs) + frames[i].time * 1e9;
        timing.latenessMs.push_back((static_cast<double>(shownNs[i]) - due) / 1e6);
        largest = std::max(largest, timing.latenessMs.back());
    }
    if (largest > -1e9)
        timing.largestLatenessMs = largest;
    return timing;
}

void runTiming(bench::PaintClockApplication& application, bench::WindowDriver& driver) {
    std::vector<ShownPaint> paints;
    QWidget* window = &driver.form();
    application.watch(
        [&](const QWidget* widget) { return widget->parentWidget() == &driver.panel(); },
        [&](QWidget* video, long long ns) {
            const QImage* store = nullptr;
            if (QBackingStore* backingStore = window->backingStore())
                if (QPaintDevice* device = backingStore->paintDevice();
                    device && device->devType() == QInternal::Image)
                    store = static_cast<const QImage*>(device);
            const QRect visible = visibleVideoRect(*video, driver.panel());
            const QRect inWindow = visible.translated(video->mapTo(window, QPoint(0, 0)));
            const qreal ratio = store ? store->devicePixelRatio() : 1.0;
            const QRect inStore(inWindow.topLeft() * ratio, inWindow.size() * ratio);
            paints.push_back({ns, store ? bench::pictureHash(*store, inStore) : 0, video->size(), visible});
        });

    std::vector<double> latencies, worstLateness, allLateness;
    int frames = 0, dropped = 0, unmatched = 0, wrongFirst = 0, failed = 0;
    for (int i = 0; i < kTimingPresses; ++i) {
        const int position = (3 + 4 * i) % catalogue::RSMaxNum;
        paints.clear();
        const bench::Play play = driver.play(position, kPlayTimeoutMs);
        const std::vector<ShownPaint> shown = paints;
        if (!play.notified || shown.empty()) {
            ++failed;
            continue;
        }
        const auto reference =
            referenceFrames(writeReferenceClip(position), shown.front().videoSize, shown.front().visible);
        const PlayTiming timing = analyse(play, shown, reference);
        latencies.push_back(timing.pressToFirstFrameMs);
        worstLateness.push_back(timing.largestLatenessMs);
        allLateness.insert(allLateness.end(), timing.latenessMs.begin(), timing.latenessMs.end());
        frames += timing.frames;
        dropped += timing.dropped;
        unmatched += timing.unmatchedPaints;
        wrongFirst += timing.firstPaintIsFirstFrame ? 0 : 1;
        std::fprintf(stderr,
                     "play %2d (position %2d): first frame %.2f ms, %d frames, %d dropped, late ≤ %.2f ms\n",
                     i + 1, position, timing.pressToFirstFrameMs, timing.frames, timing.dropped,
                     timing.largestLatenessMs);
    }
    application.watch({}, {});

    const std::string n = std::to_string(latencies.size());
    printRow("Play: press → first frame on screen, median of " + n + " presses",
             format("%.2f ms", bench::median(latencies)), "16.7 ms (one 60 Hz refresh)",
             format("%.2f", bench::median(latencies) / (1000.0 / 60.0)), "median < 16 ms");
    printRow("Play: press → first frame on screen, 95th percentile",
             format("%.2f ms", bench::percentile(latencies, 95)), "16.7 ms (one 60 Hz refresh)",
             format("%.2f", bench::percentile(latencies, 95) / (1000.0 / 60.0)));
    printRow("Frame timing: largest lateness of a shown frame against its timestamp, worst of " + n +
                 " plays",
             format("%.2f ms", bench::percentile(worstLateness, 100)),
             format("%.2f ms (median of the plays' largest)", bench::median(worstLateness)));
    printRow("Frame timing: lateness of all shown frames, median / 95th percentile",
             format("%.2f ms", bench::median(allLateness)) + " / " +
                 format("%.2f ms", bench::percentile(allLateness, 95)));
    printRow("Frame timing: frames dropped (never shown), all plays",
             std::to_string(dropped) + " of " + std::to_string(frames));
    if (unmatched + wrongFirst + failed > 0)
        printRow("Frame timing: paints showing no frame of the clip / first paint not the first frame / "
                 "failed plays",
                 std::to_string(unmatched) + " / " + std::to_string(wrongFirst) + " / " +
                     std::to_string(failed));
}

// --- cpu ------------------------------------------------------------------------------------------------

// CPU seconds (user + system) of `ffmpeg` decoding the clip and scaling it to size, from getrusage of the
// child.
double ffmpegCpuSeconds(const std::string& clip, QSize size) {
    const std::string filter =
        "scale=" + std::to_string(size.width()) + ":" + std::to_string(size.height()) + ":flags=area";
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        ::execlp("ffmpeg", "ffmpeg", "-nostdin", "-v", "error", "-i", clip.c_str(), "-vf", filter.c_str(),
                 "-f", "null", "-", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("ffmpeg failed on " + clip);
    return bench::cpuSeconds(usage);
}

void runCpu(bench::WindowDriver& driver) {
    double playTotal = 0, ffmpegTotal = 0;
    std::vector<double> plays, ffmpegs;
    for (const int position : kSampleClips) {
        std::vector<double> clipPlays, clipFfmpeg;
        QSize size;
        for (int i = 0; i < kCpuPlaysPerClip; ++i) {
            const bench::Play play = driver.play(position, kPlayTimeoutMs);
            if (!play.notified)
                throw std::runtime_error("a play did not end");
            clipPlays.push_back(play.cpuSeconds);
            if (const QWidget* video = driver.videoWidget())
                size = video->size();
        }
        const std::string clip = writeReferenceClip(position);
        for (int i = 0; i < kFfmpegRunsPerClip; ++i)
            clipFfmpeg.push_back(ffmpegCpuSeconds(clip, size));
        playTotal += bench::median(clipPlays);
        ffmpegTotal += bench::median(clipFfmpeg);
        plays.insert(plays.end(), clipPlays.begin(), clipPlays.end());
        ffmpegs.insert(ffmpegs.end(), clipFfmpeg.begin(), clipFfmpeg.end());
        std::fprintf(stderr, "position %2d: play %.1f ms CPU, ffmpeg %.1f ms CPU\n", position,
                     bench::median(clipPlays) * 1e3, bench::median(clipFfmpeg) * 1e3);
    }
    printRow("Play: CPU time of one whole play (press → notification), median of " +
                 std::to_string(plays.size()) + " plays of " + std::to_string(kSampleClips.size()) + " clips",
             format("%.1f ms", bench::median(plays) * 1e3),
             format("%.1f ms (ffmpeg decode + scale, median)", bench::median(ffmpegs) * 1e3),
             format("%.2f", playTotal / ffmpegTotal), "≤ 1.2 × ffmpeg");
}

// --- memory ---------------------------------------------------------------------------------------------

std::string mib(long kib) {
    return format("%.1f MiB", static_cast<double>(kib) / 1024.0);
}

void runMemory(bench::PaintClockApplication& application, bench::WindowDriver& driver,
               const bench::MemoryFigures& beforeWindow, const bench::MemoryFigures& afterWindow) {
    const bench::MemoryFigures started = bench::readMemory();

    long peakPrivateDirty = started.privateDirtyKiB;
    application.watch([&](const QWidget* widget) { return widget->parentWidget() == &driver.panel(); },
                      [&](QWidget*, long long) {
                          peakPrivateDirty = std::max(peakPrivateDirty, bench::readMemory().privateDirtyKiB);
                      });
    for (const int position : kSampleClips)
        if (!driver.play(position, kPlayTimeoutMs).notified)
            throw std::runtime_error("a play did not end");
    application.watch({}, {});
    bench::WindowDriver::settle(300);
    const bench::MemoryFigures played = bench::readMemory();
    const bench::ResidentByKind kinds = bench::residentByKind();

    // Every mapping that holds clip bytes, now that five clips have been written out, and how many bytes the
    // clips are.
    std::map<std::uintptr_t, bench::Mapping> clipMappings;
    std::size_t clipTotal = 0;
    for (const clips::Resource& resource : clips::embeddedClips().resources()) {
        clipTotal += resource.bytes.size();
        for (const std::byte* at : {resource.bytes.data(), resource.bytes.data() + resource.bytes.size() - 1})
            if (auto mapping = bench::mappingContaining(at))
                clipMappings.emplace(mapping->start, *mapping);
    }

    printRow("Memory after start-up (in-process, window painted, video libraries preloaded): resident / "
             "private dirty",
             mib(started.residentKiB) + " / " + mib(started.privateDirtyKiB));
    printRow(
        "Memory: private dirty growth from building the window (FormCreate opens all 81 clips)",
        format("%.0f KiB", static_cast<double>(afterWindow.privateDirtyKiB - beforeWindow.privateDirtyKiB)),
        format("%.1f MB of clips", static_cast<double>(clipTotal) / 1e6),
        format("%.3f", static_cast<double>(afterWindow.privateDirtyKiB - beforeWindow.privateDirtyKiB) *
                           1024.0 / static_cast<double>(clipTotal)),
        "far below 1");
    for (const auto& [start, mapping] : clipMappings)
        printRow("Memory: the mapping holding the clips (" + mapping.permissions + " " +
                     mapping.name.substr(mapping.name.rfind('/') + 1) + ", " +
                     format("%.1f MiB", static_cast<double>(mapping.end - mapping.start) / 1048576.0) +
                     "), after those plays: private dirty / resident",
                 format("%.0f KiB", static_cast<double>(mapping.privateDirtyKiB)) + " / " +
                     mib(mapping.residentKiB));
    printRow("Memory: peak resident (VmHWM) after " + std::to_string(kSampleClips.size()) + " plays",
             mib(played.peakResidentKiB), {}, {}, "< 60 MiB");
    printRow(
        "Memory: resident after those plays by kind: anonymous / libraries / fonts / program image / other",
        mib(kinds.anonymousKiB) + " / " + mib(kinds.librariesKiB) + " / " + mib(kinds.fontsKiB) + " / " +
            mib(kinds.programKiB) + " / " + mib(kinds.otherKiB));
    printRow("Memory: peak private dirty during those plays (sampled at every frame shown)",
             mib(peakPrivateDirty));
    // FFmpeg's libraries, the decoder's and the picture's buffers; the clips' mapping is the row above.
    printRow("Memory: private dirty growth over those plays",
             format("%.0f KiB", static_cast<double>(played.privateDirtyKiB - started.privateDirtyKiB)));
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "timing" && mode != "cpu" && mode != "memory") {
        std::fprintf(stderr, "usage: %s timing|cpu|memory\n", argv[0]);
        return 2;
    }
    try {
        bench::PaintClockApplication application(argc, argv);
        app::setUpApplication(application);
        const bench::MemoryFigures beforeWindow = bench::readMemory();
        TForm1 form;
        const bench::MemoryFigures afterWindow = bench::readMemory(); // before the video libraries load
        bench::WindowDriver driver(form);
        if (!driver.showAndWaitForFirstPaint(application, 30'000))
            throw std::runtime_error("the window was never painted");
        bench::WindowDriver::settle(500);
        if (mode == "timing")
            runTiming(application, driver);
        else if (mode == "cpu")
            runCpu(driver);
        else
            runMemory(application, driver, beforeWindow, afterWindow);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_play %s: %s\n", mode.c_str(), error.what());
        return 1;
    }
    return 0;
}
