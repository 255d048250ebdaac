// Benchmark: playing clips through the program's real window, in one of these modes (one per process, so
// that one's instruments do not weigh on another's figures). Prints table rows only.
//
// timing [--busy]: press-to-first-frame latency over 20 presses, and frame timing of those plays. The
// pictures
//   the X server reports drawn over the video (ServerPictures.h) are timed by the server and identified by a
//   hash of what it shows, read back from it, against every frame of the clip decoded with
//   libavformat/libavcodec. With --busy the rows say that other processes keep the
//   cores busy meanwhile (bench/measure runs stress-ng around it) and carry that case's goals.
// first <runs>: the first press of a fresh run. Starts this program <runs> times (first-once) pressing at the
//   window's first paint, as many times pressing once playback is ready (and timing the first paint to
//   ready), and as many again with playback only preloaded, not warmed up, as the program did before.
// cpu: CPU time of whole plays (getrusage), against the same frames decoded and scaled in one process
//   (bench_clipframes --cpu) and against mpv playing the same clip. cpu --plays <n>: only n plays of each
//   clip, their figures on stderr (to compare variants of the program side by side).
// memory: resident and private dirty memory after start-up and during plays, and where the clips' bytes live.
//
// Runs in the current folder, where the window writes temp1.wmv and temp2.wmv. The reference frames come from
// bench_clipframes, next to this program, so that this process links no FFmpeg beyond what the window does.

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fcntl.h>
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
#include "bench/support/ServerPictures.h"
#include "bench/support/Stats.h"
#include "bench/support/XServerCpu.h"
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
constexpr int kReferenceRunsPerClip = 3;
constexpr int kMpvRunsPerClip = 3;
// The rest between two fresh runs of the first press, so that each starts on a quiet machine.
constexpr int kFirstPressPauseMs = 500;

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

// A picture of the video as the X server drew it (ServerPictures.h).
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
    std::string droppedFrames; // their indices, for the log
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
        // The first picture that shows a frame of the clip (what the panel showed before is no frame).
        if (std::isnan(timing.pressToFirstFrameMs)) {
            timing.pressToFirstFrameMs = static_cast<double>(paint.ns - play.pressNs) / 1e6;
            timing.firstPaintIsFirstFrame = index == 0;
        }
        if (shownNs[index] < 0)
            shownNs[index] = paint.ns;
        last = index;
    }
    double largest = -1e9;
    for (int i = 0; i < timing.frames; ++i) {
        if (shownNs[i] < 0) {
            ++timing.dropped;
            timing.droppedFrames += (timing.droppedFrames.empty() ? "" : ",") + std::to_string(i);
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

// Where the video shows, in the window's coordinates: the panel, which the video covers whole (it is at least
// as large), clipped by the video widget when there is one. Known before a press makes the widget, so that
// the X server's pictures can be read back there from the first one on.
QRect videoRegion(const bench::WindowDriver& driver) {
    const QWidget& window = driver.form();
    QRect region(driver.panel().mapTo(&window, QPoint(0, 0)), driver.panel().size());
    if (const QWidget* video = driver.videoWidget())
        region &= QRect(video->mapTo(&window, QPoint(0, 0)), video->size());
    return region;
}

// The pictures the X server reported drawn over region since the press, as paints of the video widget.
// receiptGapsMs gets how long after the server's stamp each report was received (0: timed on receipt).
std::vector<ShownPaint> shownSince(bench::ServerPictureWatch& watch, long long pressNs, QRect region,
                                   const QWidget& window, const QWidget& video,
                                   std::vector<double>& receiptGapsMs) {
    std::vector<ShownPaint> shown;
    const QRect visible = region.translated(-video.mapTo(&window, QPoint(0, 0)));
    for (const bench::ServerPicture& picture : watch.take())
        if (picture.ns >= pressNs && picture.damaged.intersects(region)) {
            shown.push_back({picture.ns, picture.hash, video.size(), visible});
            receiptGapsMs.push_back(static_cast<double>(picture.receivedNs - picture.ns) / 1e6);
        }
    return shown;
}

void runTiming(bench::WindowDriver& driver, bool busy) {
    QWidget* window = &driver.form();
    bench::ServerPictureWatch watch(static_cast<std::uint32_t>(window->winId()));

    std::vector<double> latencies, worstLateness, allLateness, receiptGapsMs;
    int frames = 0, dropped = 0, unmatched = 0, wrongFirst = 0, failed = 0;
    for (int i = 0; i < kTimingPresses; ++i) {
        const int position = (3 + 4 * i) % catalogue::RSMaxNum;
        const QRect region = videoRegion(driver);
        watch.setRegion(region);
        const bench::Play play = driver.play(position, kPlayTimeoutMs);
        bench::WindowDriver::settle(50); // the last picture's report on its way
        const QWidget* video = driver.videoWidget();
        if (video && videoRegion(driver) != region)
            std::fprintf(stderr, "play %2d: the video showed outside the region read back\n", i + 1);
        // What is shown before the press (the last play's picture repainted as its pictures stop) belongs to
        // no play.
        const std::vector<ShownPaint> shown =
            video ? shownSince(watch, play.pressNs, region, *window, *video, receiptGapsMs)
                  : std::vector<ShownPaint>();
        if (!play.notified || shown.empty()) {
            ++failed;
            continue;
        }
        // The frames as they should look at the size the play ended at; a paint at any other size is one
        // that shows no frame of the clip.
        const auto reference =
            referenceFrames(writeReferenceClip(position), shown.back().videoSize, shown.back().visible);
        if (shown.front().videoSize != shown.back().videoSize)
            std::fprintf(stderr, "play %2d: first paint at %dx%d, last at %dx%d\n", i + 1,
                         shown.front().videoSize.width(), shown.front().videoSize.height(),
                         shown.back().videoSize.width(), shown.back().videoSize.height());
        const PlayTiming timing = analyse(play, shown, reference);
        latencies.push_back(timing.pressToFirstFrameMs);
        worstLateness.push_back(timing.largestLatenessMs);
        allLateness.insert(allLateness.end(), timing.latenessMs.begin(), timing.latenessMs.end());
        frames += timing.frames;
        dropped += timing.dropped;
        unmatched += timing.unmatchedPaints;
        wrongFirst += timing.firstPaintIsFirstFrame ? 0 : 1;
        std::fprintf(
            stderr,
            "play %2d (position %2d): first frame %.2f ms, %d frames, %d dropped%s%s%s, %d paints unmatched, "
            "late ≤ %.2f ms\n",
            i + 1, position, timing.pressToFirstFrameMs, timing.frames, timing.dropped,
            timing.dropped ? " (" : "", timing.droppedFrames.c_str(), timing.dropped ? ")" : "",
            timing.unmatchedPaints, timing.largestLatenessMs);
    }

    std::fprintf(
        stderr,
        "the X server's reports came %.2f ms (median) / %.2f ms (largest) after its stamps; %d of %zu "
        "timed on receipt\n",
        bench::median(receiptGapsMs), bench::percentile(receiptGapsMs, 100),
        static_cast<int>(std::count(receiptGapsMs.begin(), receiptGapsMs.end(), 0.0)), receiptGapsMs.size());
    const std::string n = std::to_string(latencies.size());
    const std::string when = busy ? "With both cores busy (stress-ng --cpu 4): " : "";
    const std::string refresh = "16.7 ms (one 60 Hz refresh)";
    const double refreshMs = 1000.0 / 60.0;
    printRow(when + "Play: press → first frame drawn by the X server, warm presses, median of " + n,
             format("%.2f ms", bench::median(latencies)), refresh,
             format("%.2f", bench::median(latencies) / refreshMs),
             busy ? "median < 33 ms" : "median < 16 ms");
    printRow(when + "Play: press → first frame drawn by the X server, warm presses, 95th percentile",
             format("%.2f ms", bench::percentile(latencies, 95)), refresh,
             format("%.2f", bench::percentile(latencies, 95) / refreshMs));
    printRow(when + "Frame timing: largest lateness of a shown frame against its timestamp, worst of " + n +
                 " plays",
             format("%.2f ms", bench::percentile(worstLateness, 100)),
             format("%.2f ms (median of the plays' largest)", bench::median(worstLateness)), {},
             busy ? "< 50 ms" : "");
    printRow(when + "Frame timing: lateness of all shown frames, median / 95th percentile",
             format("%.2f ms", bench::median(allLateness)) + " / " +
                 format("%.2f ms", bench::percentile(allLateness, 95)));
    printRow(when + "Frame timing: frames dropped (never shown), " + n + " plays",
             std::to_string(dropped) + " of " + std::to_string(frames), {}, {}, busy ? "0" : "");
    if (unmatched + wrongFirst + failed > 0)
        printRow(
            when + "Frame timing: paints showing no frame of the clip / first paint not the first frame / "
                   "failed plays",
            std::to_string(unmatched) + " / " + std::to_string(wrongFirst) + " / " + std::to_string(failed));
}

// --- first press ----------------------------------------------------------------------------------------

// In a fresh process: one press, as soon as a person could make it after the window appeared (atFirstPaint:
// at the first paint, while playback may still be getting ready; else once it is ready); prints the time
// from the press to its first frame drawn by the X server and from the window's first picture on screen to
// ready, in milliseconds. watch has watched the window since before it was shown.
void runFirstPressOnce(bench::ServerPictureWatch& watch, bench::WindowDriver& driver, int position,
                       bool atFirstPaint) {
    const bench::Play play = driver.play(position, kPlayTimeoutMs, !atFirstPaint);
    bench::WindowDriver::settle(50); // the last picture's report on its way
    for (int waited = 0; driver.readyNs() < 0 && waited < kPlayTimeoutMs; waited += 10)
        bench::WindowDriver::settle(10);
    const QWidget* video = driver.videoWidget();
    if (!play.notified || !video || driver.readyNs() < 0)
        throw std::runtime_error("the first press showed no frame");
    const QRect region = videoRegion(driver);
    const std::vector<bench::ServerPicture> pictures = watch.take();
    // The window's first picture: the first one drawn that is not a cleared window.
    const auto first = std::find_if(pictures.begin(), pictures.end(),
                                    [](const bench::ServerPicture& picture) { return !picture.uniform; });
    std::set<std::uint64_t> frames;
    for (const bench::ReferenceFrame& frame :
         referenceFrames(writeReferenceClip(position), video->size(),
                         region.translated(-video->mapTo(&driver.form(), QPoint(0, 0)))))
        frames.insert(frame.hash);
    const auto shown =
        std::find_if(pictures.begin(), pictures.end(), [&](const bench::ServerPicture& picture) {
            return picture.ns >= play.pressNs && frames.count(picture.hash) > 0;
        });
    if (first == pictures.end() || shown == pictures.end())
        throw std::runtime_error("the X server drew no frame of the first press");
    std::printf("%.3f %.3f\n", static_cast<double>(shown->ns - play.pressNs) / 1e6,
                static_cast<double>(driver.readyNs() - first->ns) / 1e6);
}

// Runs this program's first-once mode runs times, one process after the other with a pause between them;
// the fresh runs' latencies.
// howToPress: "" (once ready), "--at-first-paint" or "--no-warmup"; readyMs gets each run's first paint to
// ready.
std::vector<double> freshRunLatencies(const char* self, int runs, const std::string& howToPress, int& failed,
                                      std::vector<double>* readyMs = nullptr) {
    std::vector<double> latencies;
    for (int i = 0; i < runs; ++i) {
        const int position = (5 + 7 * i) % catalogue::RSMaxNum;
        const std::string command = std::string("'") + self + "' first-once " + std::to_string(position) +
                                    (howToPress.empty() ? "" : " " + howToPress);
        FILE* output = ::popen(command.c_str(), "r");
        double ms = NAN;
        double ready = NAN;
        if (!output || std::fscanf(output, "%lf %lf", &ms, &ready) != 2)
            ms = NAN;
        if ((output && ::pclose(output) != 0) || std::isnan(ms)) {
            ++failed;
        } else {
            latencies.push_back(ms);
            if (readyMs)
                readyMs->push_back(ready);
            std::fprintf(stderr,
                         "fresh run %2d (position %2d %s): first press → first frame %.2f ms, first paint → "
                         "ready %.2f ms\n",
                         i + 1, position, howToPress.c_str(), ms, ready);
        }
        ::usleep(kFirstPressPauseMs * 1000);
    }
    return latencies;
}

int runFirstPress(const char* self, int runs) {
    int failed = 0;
    std::vector<double> readyMs;
    const std::vector<double> atFirstPaint = freshRunLatencies(self, runs, "--at-first-paint", failed);
    const std::vector<double> warmed = freshRunLatencies(self, runs, "", failed, &readyMs);
    const std::vector<double> cold = freshRunLatencies(self, runs, "--no-warmup", failed);
    if (warmed.empty() || cold.empty() || atFirstPaint.empty()) {
        std::fprintf(stderr, "bench_play first: no fresh run showed a frame\n");
        return 1;
    }
    const double refreshMs = 1000.0 / 60.0;
    printRow("Play: press → first frame drawn by the X server, the first press of a fresh run, median of " +
                 std::to_string(warmed.size()) + " runs",
             format("%.2f ms", bench::median(warmed)), "16.7 ms (one 60 Hz refresh)",
             format("%.2f", bench::median(warmed) / refreshMs), "median < 16 ms");
    printRow("Play: the first press of a fresh run, largest of those runs",
             format("%.2f ms", bench::percentile(warmed, 100)));
    printRow("Play: press → first frame drawn by the X server, the first press of a fresh run made at the "
             "window's first "
             "paint (playback still getting ready), median of " +
                 std::to_string(atFirstPaint.size()) + " runs / largest",
             format("%.2f ms", bench::median(atFirstPaint)) + " / " +
                 format("%.2f ms", bench::percentile(atFirstPaint, 100)),
             "16.7 ms (one 60 Hz refresh)", format("%.2f", bench::median(atFirstPaint) / refreshMs),
             "median < 16 ms");
    printRow("Play: the window's first picture drawn by the X server → playback ready (libraries loaded, "
             "warm-up done), median / largest of the runs that pressed once ready",
             format("%.2f ms", bench::median(readyMs)) + " / " +
                 format("%.2f ms", bench::percentile(readyMs, 100)));
    printRow("Play, for comparison: the first press of a fresh run with playback only preloaded, not warmed "
             "up, median of " +
                 std::to_string(cold.size()) + " runs / largest",
             format("%.2f ms", bench::median(cold)) + " / " +
                 format("%.2f ms", bench::percentile(cold, 100)));
    if (failed > 0)
        printRow("Play: fresh runs whose first press failed", std::to_string(failed));
    return 0;
}

// --- cpu ------------------------------------------------------------------------------------------------

// CPU seconds (user + system) of the reference: the clip's frames decoded in full and area-scaled to size in
// RGB in one process, its start-up and library loading not counted (bench_clipframes --cpu).
std::vector<double> referenceCpuSeconds(const std::string& clip, QSize size) {
    const std::string command = "'" + QCoreApplication::applicationDirPath().toStdString() +
                                "/bench_clipframes' --cpu " + std::to_string(kReferenceRunsPerClip) + " '" +
                                clip + "' " + std::to_string(size.width()) + " " +
                                std::to_string(size.height());
    FILE* output = ::popen(command.c_str(), "r");
    if (!output)
        throw std::runtime_error("cannot run bench_clipframes");
    std::vector<double> runs;
    for (double seconds = 0; std::fscanf(output, "%lf", &seconds) == 1;)
        runs.push_back(seconds);
    if (::pclose(output) != 0 || runs.empty())
        throw std::runtime_error("bench_clipframes --cpu failed on " + clip);
    return runs;
}

// Starts mpv playing the clip in a window of size on this X server, with no audio and no configuration of its
// own, its output thrown away; frames > 0 stops it after that many frames.
pid_t startMpv(const std::string& clip, QSize size, int frames) {
    const std::string geometry =
        "--geometry=" + std::to_string(size.width()) + "x" + std::to_string(size.height());
    const std::string limit = "--frames=" + std::to_string(frames);
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork failed");
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, STDIN_FILENO);
        ::dup2(null, STDOUT_FILENO);
        if (frames > 0)
            ::execlp("mpv", "mpv", "--no-config", "--vo=x11", "--no-audio", "--really-quiet",
                     geometry.c_str(), limit.c_str(), clip.c_str(), static_cast<char*>(nullptr));
        else
            ::execlp("mpv", "mpv", "--no-config", "--vo=x11", "--no-audio", "--really-quiet",
                     geometry.c_str(), clip.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    return child;
}

// CPU seconds (user + system, getrusage of the child, all its threads) of mpv playing the clip in a window of
// size on this X server, with no audio and no configuration of its own. frames limits the play to that many
// frames (0: the whole clip): a run of one frame is mpv's own start-up and ending, which a play in our
// running window does not pay, so it is taken off the whole run to compare the plays alone.
double mpvCpuSeconds(const std::string& clip, QSize size, int frames) {
    const pid_t child = startMpv(clip, size, frames);
    int status = 0;
    rusage usage{};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mpv failed on " + clip);
    return bench::cpuSeconds(usage);
}

// The list position of the clip with this key.
int positionOf(const char* key) {
    for (int position = 0; position < catalogue::RSMaxNum; ++position)
        if (catalogue::entryAt(position).key == std::string_view(key))
            return position;
    throw std::runtime_error(std::string("no list entry for ") + key);
}

// playsOnly > 0: that many plays of each clip and their figures on stderr, without the floor and mpv, so that
// variants of the program can be compared quickly, alternated.
void runCpu(bench::WindowDriver& driver, int playsOnly) {
    // か and ぼ: a short clip and a long one.
    const std::vector<int> clipsPlayed{positionOf("KAhira"), positionOf("BOhira")};
    const pid_t server = bench::xServerPid();
    const auto serverCpu = [server] { return server ? bench::processCpuSeconds(server) : NAN; };
    double playTotal = 0, serverTotal = 0, referenceTotal = 0, mpvPlayTotal = 0;
    std::vector<double> plays, references;
    std::string perClip;
    for (const int position : clipsPlayed) {
        std::vector<double> clipPlays, clipServer, clipMpvWhole, clipMpvStart, clipUi, clipOther, clipFaults;
        QSize size;
        for (int i = 0; i < (playsOnly > 0 ? playsOnly : kCpuPlaysPerClip); ++i) {
            const double serverBefore = serverCpu();
            const bench::Play play = driver.play(position, kPlayTimeoutMs);
            const double serverSeconds = serverCpu() - serverBefore;
            if (!play.notified)
                throw std::runtime_error("a play did not end");
            clipPlays.push_back(play.cpuSeconds + serverSeconds);
            clipServer.push_back(serverSeconds);
            clipUi.push_back(play.uiCpuSeconds);
            clipOther.push_back(play.otherCpuSeconds);
            clipFaults.push_back(static_cast<double>(play.minorFaults));
            if (const QWidget* video = driver.videoWidget())
                size = video->size();
        }
        std::fprintf(stderr,
                     "position %2d: play %.1f ms CPU with the X server's %.1f (UI thread %.1f, other threads "
                     "%.1f; %.0f page faults)",
                     position, bench::median(clipPlays) * 1e3, bench::median(clipServer) * 1e3,
                     bench::median(clipUi) * 1e3, bench::median(clipOther) * 1e3, bench::median(clipFaults));
        if (playsOnly > 0) {
            std::fprintf(stderr, ", medians of %d\n", playsOnly);
            continue;
        }
        const std::string clip = writeReferenceClip(position);
        const std::vector<double> clipReference = referenceCpuSeconds(clip, size);
        for (int i = 0; i < kMpvRunsPerClip; ++i) {
            for (const int frames : {0, 1}) {
                const double serverBefore = serverCpu();
                const double mpv = mpvCpuSeconds(clip, size, frames);
                (frames == 0 ? clipMpvWhole : clipMpvStart).push_back(mpv + serverCpu() - serverBefore);
            }
        }
        const double mpvPlay = bench::median(clipMpvWhole) - bench::median(clipMpvStart);
        playTotal += bench::median(clipPlays);
        serverTotal += bench::median(clipServer);
        referenceTotal += bench::median(clipReference);
        mpvPlayTotal += mpvPlay;
        plays.insert(plays.end(), clipPlays.begin(), clipPlays.end());
        references.insert(references.end(), clipReference.begin(), clipReference.end());
        char line[160];
        std::snprintf(line, sizeof line, "%s %.0f ms (X server %.0f), floor %.0f, mpv %.0f",
                      std::string(catalogue::entryAt(position).key).c_str(), bench::median(clipPlays) * 1e3,
                      bench::median(clipServer) * 1e3, bench::median(clipReference) * 1e3, mpvPlay * 1e3);
        perClip += (perClip.empty() ? "" : "; ") + std::string(line);
        std::fprintf(stderr,
                     ", floor %.1f ms, mpv %.1f ms whole, %.1f ms for one frame (X server included)\n",
                     bench::median(clipReference) * 1e3, bench::median(clipMpvWhole) * 1e3,
                     bench::median(clipMpvStart) * 1e3);
    }
    if (playsOnly > 0)
        return;
    const std::string sizeText = std::to_string(driver.videoWidget() ? driver.videoWidget()->width() : 0) +
                                 "×" +
                                 std::to_string(driver.videoWidget() ? driver.videoWidget()->height() : 0);
    const std::string sample = std::to_string(kCpuPlaysPerClip) + " plays each of か and ぼ";
    // The ratios are of the sums of the clips' medians, so that each clip weighs by its length.
    printRow(
        "Play: CPU of a whole play (press → notification), the program's and the X server's, against the "
        "floor: the same clip decoded as the player does (half size) and converted to " +
            sizeText + " RGB32 in one process, libraries loaded; sums of the medians of " + sample + " (" +
            perClip + ")",
        format("%.1f ms", playTotal * 1e3), format("%.1f ms (floor)", referenceTotal * 1e3),
        format("%.2f", playTotal / referenceTotal), "≤ 2 × floor");
    printRow(
        "Play: the same against mpv playing the same clip at " + sizeText +
            " (--vo=x11, no audio: it decodes every frame in full and scales it in software), mpv's and the "
            "X server's CPU, mpv's start-up and ending (a run of one frame) taken off",
        format("%.1f ms", playTotal * 1e3), format("%.1f ms (mpv)", mpvPlayTotal * 1e3),
        format("%.2f", playTotal / mpvPlayTotal), "≤ 0.25 × mpv");
    printRow("Play: the X server's CPU per play, sum of the medians of " + sample +
                 " (before only changed boxes were repainted: 80 ms, 30 + 50, bench_sink of 19 Dec)",
             format("%.1f ms", serverTotal * 1e3), "80 ms (before)", format("%.2f", serverTotal / 0.080),
             "≤ 0.3 × before");
}

// --- memory ---------------------------------------------------------------------------------------------

std::string mib(long kib) {
    return format("%.1f MiB", static_cast<double>(kib) / 1024.0);
}

// mpv playing the clip at size on this X server (as mpvCpuSeconds), its memory sampled every few
// milliseconds from /proc while it runs: the largest resident (the kernel's own peak, from wait4), private
// and proportional set sizes.
bench::MemoryFigures mpvPeakMemory(const std::string& clip, QSize size) {
    const pid_t child = startMpv(clip, size, 0);
    bench::MemoryFigures peak;
    int status = 0;
    rusage usage{};
    for (;;) {
        const pid_t ended = ::wait4(child, &status, WNOHANG, &usage);
        if (ended == child)
            break;
        if (ended < 0)
            throw std::runtime_error("mpv failed on " + clip);
        const bench::MemoryFigures now = bench::readMemory(child);
        peak.privateDirtyKiB = std::max(peak.privateDirtyKiB, now.privateDirtyKiB);
        peak.pssKiB = std::max(peak.pssKiB, now.pssKiB);
        ::usleep(5000);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("mpv failed on " + clip);
    peak.peakResidentKiB = usage.ru_maxrss;
    return peak;
}

void runMemory(bench::PaintClockApplication& application, bench::WindowDriver& driver,
               const bench::MemoryFigures& beforeWindow, const bench::MemoryFigures& afterWindow) {
    // A program linked a moment ago maps page-cache pages not yet written back, which count as its own
    // private dirty memory (2 MiB of this one) until the kernel writes them.
    ::sync();
    const bench::MemoryFigures started = bench::readMemory();

    long peakPrivateDirty = started.privateDirtyKiB;
    long peakPss = started.pssKiB;
    std::vector<bench::MemoryPart> peakParts = bench::privateDirtyByPart();
    application.watch([&](const QWidget* widget) { return driver.isVideoWidget(widget); },
                      [&](QWidget*, long long) {
                          const bench::MemoryFigures now = bench::readMemory();
                          // What the peak is made of: read again whenever it grows.
                          if (now.privateDirtyKiB > peakPrivateDirty)
                              peakParts = bench::privateDirtyByPart();
                          peakPrivateDirty = std::max(peakPrivateDirty, now.privateDirtyKiB);
                          peakPss = std::max(peakPss, now.pssKiB);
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
    std::string groupsText, groupsSizes;
    for (const bench::LibraryGroup& group : bench::residentByLibraryGroup(driver.librariesAtFirstPaint())) {
        groupsText += (groupsText.empty() ? "" : " / ") + group.name;
        groupsSizes += (groupsSizes.empty() ? "" : " / ") + mib(group.residentKiB) + " (" +
                       std::to_string(group.objects) + ")";
    }
    printRow("Memory: the libraries' resident memory after those plays by who needs them (shared objects): " +
                 groupsText,
             groupsSizes);
    printRow("Memory: peak private dirty during those plays (sampled at every frame shown)",
             mib(peakPrivateDirty));
    std::string partsText, partsSizes;
    for (const bench::MemoryPart& part : peakParts) {
        partsText += (partsText.empty() ? "" : " / ") + part.name;
        partsSizes += (partsSizes.empty() ? "" : " / ") + mib(part.kiB);
    }
    printRow("Memory: that peak by what holds it (smaps, Private_Dirty): " + partsText, partsSizes);
    std::string writtenText, writtenSizes;
    for (const bench::LibraryGroup& group :
         bench::residentByLibraryGroup(driver.librariesAtFirstPaint(), "Private_Dirty")) {
        writtenText += (writtenText.empty() ? "" : " / ") + group.name;
        writtenSizes += (writtenSizes.empty() ? "" : " / ") + mib(group.residentKiB);
    }
    printRow(
        "Memory: the shared objects' written data (private dirty) after those plays by who needs them: " +
            writtenText,
        writtenSizes);
    // FFmpeg's libraries, the decoder's and the picture's buffers; the clips' mapping is the row above.
    printRow("Memory: private dirty growth over those plays",
             format("%.0f KiB", static_cast<double>(played.privateDirtyKiB - started.privateDirtyKiB)));

    // mpv playing the longest of those clips, at the size the panel shows it.
    const QSize size = driver.videoWidget() ? driver.videoWidget()->size() : QSize(520, 360);
    const bench::MemoryFigures mpv = mpvPeakMemory(writeReferenceClip(kSampleClips.back()), size);
    const auto ratio = [](long ours, long theirs) {
        return format("%.2f", static_cast<double>(ours) / static_cast<double>(theirs));
    };
    printRow(
        "Memory against mpv playing ぶ at the same size (--vo=x11, no audio): peak resident, ours over the " +
            std::to_string(kSampleClips.size()) + " plays (VmHWM), mpv's from wait4",
        mib(played.peakResidentKiB), mib(mpv.peakResidentKiB) + " (mpv)",
        ratio(played.peakResidentKiB, mpv.peakResidentKiB), "≤ mpv's");
    // Private_Dirty, not all private pages: on a private X server no other process maps Qt's or FFmpeg's
    // libraries, so their clean pages would count as private to whichever program maps them.
    printRow("Memory against mpv: peak private dirty memory, ours at every frame shown, mpv's every 5 ms",
             mib(peakPrivateDirty), mib(mpv.privateDirtyKiB) + " (mpv)",
             ratio(peakPrivateDirty, mpv.privateDirtyKiB), "≤ 0.3 × mpv's");
    printRow("Memory against mpv: peak proportional set size (Pss), sampled the same way", mib(peakPss),
             mib(mpv.pssKiB) + " (mpv)", ratio(peakPss, mpv.pssKiB), "–");
}

} // namespace

int main(int argc, char* argv[]) {
    const std::string mode = argc > 1 ? argv[1] : "";
    const std::string option = argc > 2 ? argv[2] : "";
    if (mode == "first")
        return runFirstPress(argv[0], option.empty() ? 11 : std::atoi(option.c_str()));
    if (mode != "timing" && mode != "cpu" && mode != "memory" && mode != "first-once") {
        std::fprintf(stderr, "usage: %s timing [--busy] | first [<runs>] | cpu [--plays <n>] | memory\n",
                     argv[0]);
        return 2;
    }
    try {
        // first-once's ways to press: "--at-first-paint", or "--no-warmup" (the libraries only loaded).
        const std::string howToPress = mode == "first-once" && argc > 3 ? argv[3] : "";
        const bool warmUp = howToPress != "--no-warmup";
        const bool atFirstPaint = howToPress == "--at-first-paint";
        app::setUpBeforeQt();
        bench::PaintClockApplication application(argc, argv);
        app::setUpApplication();
        const bench::MemoryFigures beforeWindow = bench::readMemory();
        TForm1 form;
        const bench::MemoryFigures afterWindow = bench::readMemory(); // before the video libraries load
        bench::WindowDriver driver(form);
        std::optional<bench::ServerPictureWatch> watch;
        if (mode == "first-once") {
            watch.emplace(static_cast<std::uint32_t>(form.winId()));
            watch->setRegion(videoRegion(driver));
        }
        if (!driver.showAndWaitForFirstPaint(application, 30'000, warmUp, !atFirstPaint))
            throw std::runtime_error("the window was never painted");
        if (mode == "first-once") {
            runFirstPressOnce(*watch, driver, std::atoi(option.c_str()), atFirstPaint);
            return 0;
        }
        bench::WindowDriver::settle(500);
        if (mode == "timing")
            runTiming(driver, option == "--busy");
        else if (mode == "cpu")
            runCpu(driver, option == "--plays" && argc > 3 ? std::atoi(argv[3]) : 0);
        else
            runMemory(application, driver, beforeWindow, afterWindow);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_play %s: %s\n", mode.c_str(), error.what());
        return 1;
    }
    return 0;
}
