// The stroke checker on all 81 characters: how often it accepts synthetic child-like attempts (per kind of
// distortion), how often it refuses what it must refuse (reversed strokes, the character's other strokes,
// other characters' strokes, scribbles), which pairs of strokes it cannot tell apart, and its time per check.
//
// Prints figures only: a table, and the pairs of strokes of one character that pass for each other (with
// --pairs also the scribbles that pass). `bench_checker --rows` prints the table's rows alone
// (bench/measure).

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench/support/Stats.h"
#include "practice/AttemptGenerator.h"
#include "practice/StrokeCheck.h"
#include "tests/support/PenPaths.h"

namespace {

// Applies to each stroke for each kind and strength of distortion and each kind of scribble. The
// offers of another stroke of the character use a quarter of it, so 5 per ordered pair.
constexpr int kAttemptsPerStroke = 20;

// Multiplying by 100.0 first makes the division floating point: 19 of 20 gives "95.00 % (19 of
// 20)". The total must not be zero.
std::string percent(int hit, int total) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %% (%d of %d)", 100.0 * hit / total, hit, total);
    return text;
}

// How close a check came to the other verdict: the largest of each measure over its limit. Below 1 is
// accepted (unless backwards); a refusal's closeness shows how far inside the refused side it lies.
double closeness(const practice::CheckResult& r) {
    // Only the two length limits are read from these defaults; the other tolerances come with the
    // result, as they were applied to that stroke. The checks here pass no tolerances of their
    // own, so the defaults are the ones to compare with.
    const practice::Tolerances limits;
    const auto& m = r.measures;
    // Returned before the divisions below, which would otherwise divide by a zero tolerance. The
    // huge value sorts such an attempt to the far refused end of the percentiles.
    if (m.shapeTolerance <= 0)
        return 1e9; // a tap: no course at all
    // Too short and too long are folded onto one scale where above 1 is outside the limit. With a
    // shortestRatio of 0.5, a ratio of 0.4 would give 0.5 / 0.4 = 1.25. The 1e-9 floor keeps a
    // ratio of zero from dividing by zero.
    const double length = m.lengthRatio < 1 ? limits.shortestRatio / std::max(m.lengthRatio, 1e-9)
                                            : m.lengthRatio / limits.longestRatio;
    // The worst single measure decides, since one over its limit is enough to refuse. Direction is
    // not among them, so a stroke refused as backwards can still score below 1.
    return std::max({m.startDistance / m.startTolerance, m.shapeDistance / m.shapeTolerance, length,
                     m.endDistance / m.endTolerance});
}

// The interesting tail depends on the expected verdict: for attempts that should pass it is the
// high end, for those that should be refused the low end, where a value near 1 nearly got through.
std::string spread(const std::vector<double>& c, bool refusals) {
    return refusals ? "closest refusals: 1st percentile " + bench::format("%.2f", bench::percentile(c, 1)) +
                          ", least " + bench::format("%.2f", bench::percentile(c, 0.0001))
                    : "largest measure over limit: 99th percentile " +
                          bench::format("%.2f", bench::percentile(c, 99)) + ", most " +
                          bench::format("%.2f", bench::percentile(c, 100));
}

std::vector<QPointF> reversed(const std::vector<QPointF>& path) {
    return {path.rbegin(), path.rend()};
}

} // namespace

int main(int argc, char** argv) {
    // Only the first argument is looked at, so --pairs and --rows cannot be combined.
    const bool listPairs = argc > 1 && std::strcmp(argv[1], "--pairs") == 0;
    const bool rowsOnly = argc > 1 && std::strcmp(argv[1], "--rows") == 0;
    const auto& all = allPenPaths();
    int strokeCount = 0;
    for (const auto& c : all)
        strokeCount += static_cast<int>(c.strokes.size());
    if (!rowsOnly) {
        std::printf(
            "Stroke checker over %zu characters, %d strokes; %d synthetic attempts per stroke and kind.\n\n",
            all.size(), strokeCount, kAttemptsPerStroke);
        std::printf("| Figure | Measured | Reference | Ratio | Goal |\n|---|---|---|---|---|\n");
    }

    // Own paths.
    int own = 0;
    // The same path serves as model and attempt, so every distance should vanish and any refusal
    // points at the checker itself, not at the generator.
    for (const auto& c : all)
        for (const auto& s : c.strokes)
            own += practice::checkStroke(s, s).accepted;
    bench::printRow("Checker: each stroke's own pen path accepted", percent(own, strokeCount), {}, {},
                    "100 %");

    // Synthetic attempts, per kind; the misses' reasons are listed for the worst kinds.
    for (const practice::Distortion kind : practice::allDistortions()) {
        // Only strength 1 has a goal in the table; the stronger runs show how acceptance falls off
        // beyond it.
        for (const double strength : {1.0, 1.5, 2.0}) {
            int accepted = 0, total = 0;
            // Indexed by the numeric value of Miss, which must stay below 7. The row's note prints
            // slots 2 to 6 under fixed labels, so reordering that enum would mislabel the counts
            // without any error.
            int reasons[7] = {}; // by practice::Miss
            std::vector<double> close;
            for (std::size_t ci = 0; ci < all.size(); ++ci) {
                for (std::size_t si = 0; si < all[ci].strokes.size(); ++si) {
                    // The seed depends on character, stroke and kind but not on strength, so all
                    // three strengths start from the same random state. Character 2, stroke 3 of
                    // kind 1 gets 2000 + 30 + 100000 = 102030. With 81 characters the first two
                    // terms stay below 100000, which keeps the kinds apart.
                    practice::AttemptGenerator gen(ci * 1000 + si * 10 +
                                                   static_cast<std::uint64_t>(kind) * 100000);
                    for (int k = 0; k < kAttemptsPerStroke; ++k) {
                        const auto& s = all[ci].strokes[si];
                        const auto r = practice::checkStroke(s, gen.attempt(s, kind, strength));
                        accepted += r.accepted;
                        ++reasons[static_cast<int>(r.miss)];
                        // Refused attempts are included, so the "most" figure rises above 1 as
                        // soon as one is refused for a measure over its limit.
                        close.push_back(closeness(r));
                        ++total;
                    }
                }
            }
            const std::string note =
                " (missed for direction/start/shape/length/end: " + std::to_string(reasons[2]) + "/" +
                std::to_string(reasons[3]) + "/" + std::to_string(reasons[4]) + "/" +
                std::to_string(reasons[5]) + "/" + std::to_string(reasons[6]) + "; " + spread(close, false) +
                ")";
            bench::printRow(
                std::string("Checker: synthetic attempts accepted, ") + practice::distortionName(kind) +
                    (strength == 1 ? std::string() : bench::format(" at %.1fx strength", strength)),
                percent(accepted, total) + note, {}, {}, strength == 1 ? "≥ 95 %" : "");
        }
    }

    // Reversed: the exact path and child-like attempts at it, reversed.
    int refused = 0, refusedChild = 0, childTotal = 0;
    std::vector<double> reversedClose;
    for (std::size_t ci = 0; ci < all.size(); ++ci) {
        for (std::size_t si = 0; si < all[ci].strokes.size(); ++si) {
            const auto& s = all[ci].strokes[si];
            const auto r = practice::checkStroke(s, reversed(s));
            refused += !r.accepted;
            reversedClose.push_back(closeness(r));
            // The generator lives outside the attempt loop so that its random sequence runs on;
            // made anew inside, it would repeat the same attempt 20 times.
            practice::AttemptGenerator gen(7 + ci * 1000 + si);
            // Each attempt is distorted in the proper writing direction and only then turned
            // round, so the points are those of a plausible attempt and just their order is wrong.
            for (int k = 0; k < kAttemptsPerStroke; ++k, ++childTotal)
                refusedChild +=
                    !practice::checkStroke(s, reversed(gen.attempt(s, practice::Distortion::Child))).accepted;
        }
    }
    bench::printRow("Checker: reversed pen paths refused",
                    percent(refused, strokeCount) + " (" + spread(reversedClose, true) + ")", {}, {},
                    "100 %");
    bench::printRow("Checker: reversed child-like attempts refused", percent(refusedChild, childTotal));

    // The character's other strokes in place of the expected one.
    int pairs = 0, pairsRefused = 0, childPairs = 0, childPairsRefused = 0;
    std::vector<std::string> passing;
    std::vector<double> pairClose;
    for (std::size_t ci = 0; ci < all.size(); ++ci) {
        const auto& c = all[ci];
        // Pairs are ordered: a character of 3 strokes gives 6, because stroke 1 offered for stroke
        // 2 is a different check from stroke 2 offered for stroke 1. A character with one stroke
        // adds none.
        for (std::size_t want = 0; want < c.strokes.size(); ++want) {
            for (std::size_t got = 0; got < c.strokes.size(); ++got) {
                if (got == want)
                    continue;
                const auto r = practice::checkStroke(c.strokes[want], c.strokes[got]);
                ++pairs;
                pairsRefused += !r.accepted;
                pairClose.push_back(closeness(r));
                // Collected whatever the options are and printed after the last row, so that the
                // list does not break up the table. Stroke numbers are shown counting from 1.
                if (r.accepted) {
                    char line[256];
                    std::snprintf(
                        line, sizeof line,
                        "  %s: stroke %zu passes for stroke %zu (start %.3f of %.3f, shape %.3f of %.3f, "
                        "length x%.2f)",
                        c.name.c_str(), got + 1, want + 1, r.measures.startDistance,
                        r.measures.startTolerance, r.measures.shapeDistance, r.measures.shapeTolerance,
                        r.measures.lengthRatio);
                    passing.push_back(line);
                }
                practice::AttemptGenerator gen(11 + ci * 1000 + want * 10 + got);
                for (int k = 0; k < kAttemptsPerStroke / 4; ++k, ++childPairs)
                    childPairsRefused +=
                        !practice::checkStroke(c.strokes[want],
                                               gen.attempt(c.strokes[got], practice::Distortion::Child))
                             .accepted;
            }
        }
    }
    bench::printRow("Checker: the character's other strokes offered in place, refused",
                    percent(pairsRefused, pairs) + " (" + spread(pairClose, true) + ")", {}, {}, "≥ 98 %");
    bench::printRow("Checker: child-like attempts at another stroke of the character, refused",
                    percent(childPairsRefused, childPairs));

    // The same stroke number of every other character (some are truly alike, e.g. あ 1 and お 1).
    int others = 0, othersRefused = 0;
    // The test a != b sits in the innermost loop's condition, so a character is never compared
    // with itself. Strokes are matched by number up to the shorter character: with 3 and 2
    // strokes, numbers 1 and 2 are compared, once in each order.
    for (std::size_t a = 0; a < all.size(); ++a)
        for (std::size_t b = 0; b < all.size(); ++b)
            for (std::size_t s = 0; a != b && s < all[a].strokes.size() && s < all[b].strokes.size();
                 ++s, ++others)
                othersRefused += !practice::checkStroke(all[a].strokes[s], all[b].strokes[s]).accepted;
    // No goal is given, because strokes that are truly alike ought to pass.
    bench::printRow("Checker: the same stroke of another character, refused", percent(othersRefused, others));

    for (const practice::Scribble kind : practice::allScribbles()) {
        int scribbles = 0, scribblesRefused = 0;
        std::vector<double> scribbleClose;
        for (std::size_t ci = 0; ci < all.size(); ++ci) {
            for (std::size_t si = 0; si < all[ci].strokes.size(); ++si) {
                practice::AttemptGenerator gen(13 + ci * 1000 + si * 10 +
                                               static_cast<std::uint64_t>(kind) * 100000);
                for (int k = 0; k < kAttemptsPerStroke; ++k, ++scribbles) {
                    // The scribble is generated from the very stroke it is then checked against.
                    const auto r =
                        practice::checkStroke(all[ci].strokes[si], gen.scribble(all[ci].strokes[si], kind));
                    scribblesRefused += !r.accepted;
                    scribbleClose.push_back(closeness(r));
                    // Printed at once, ahead of the row for this kind of scribble, unlike the
                    // passing stroke pairs.
                    if (r.accepted && listPairs)
                        std::printf(
                            "  scribble %s passes for %s %zu: start %.3f/%.3f shape %.3f/%.3f length x%.2f\n",
                            practice::scribbleName(kind), all[ci].name.c_str(), si + 1,
                            r.measures.startDistance, r.measures.startTolerance, r.measures.shapeDistance,
                            r.measures.shapeTolerance, r.measures.lengthRatio);
                }
            }
        }
        bench::printRow(std::string("Checker: scribbles refused, ") + practice::scribbleName(kind),
                        percent(scribblesRefused, scribbles) + " (" + spread(scribbleClose, true) + ")", {},
                        {}, "100 %");
    }

    // Time per check: child-like attempts at every stroke, each check timed on its own.
    std::vector<std::vector<QPointF>> attempts;
    // Runs parallel to attempts, index by index. The pointers refer into the list of all
    // characters, which must stay unchanged until the timing is done.
    std::vector<const std::vector<QPointF>*> expected;
    for (std::size_t ci = 0; ci < all.size(); ++ci) {
        for (std::size_t si = 0; si < all[ci].strokes.size(); ++si) {
            // All attempts are made before the clock starts, so the generator's own cost stays out
            // of the figures.
            practice::AttemptGenerator gen(17 + ci * 1000 + si);
            for (int k = 0; k < 5; ++k) {
                attempts.push_back(gen.attempt(all[ci].strokes[si], practice::Distortion::Child));
                expected.push_back(&all[ci].strokes[si]);
            }
        }
    }
    std::vector<double> micros, cpuMicros;
    std::size_t points = 0;
    // Summing the verdicts and using the sum in the return value keeps the compiler from dropping
    // the timed checks as unused work.
    int sink = 0;
    for (int round = 0; round < 5; ++round) {
        for (std::size_t i = 0; i < attempts.size(); ++i) {
            timespec c0{}, c1{};
            // The CPU clock is read outside the wall clock, so wall time covers the check alone
            // while CPU time also includes the two steady_clock reads. CPU time leaves out the
            // moments when the thread was preempted.
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
            const auto t0 = std::chrono::steady_clock::now();
            sink += practice::checkStroke(*expected[i], attempts[i]).accepted;
            const auto t1 = std::chrono::steady_clock::now();
            clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
            micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
            // The nanosecond difference may be negative when a second rolls over, and the seconds
            // term makes up for it: from 1 s 999999000 ns to 2 s 4000 ns is 1000000 - 999995 = 5
            // us.
            cpuMicros.push_back((c1.tv_sec - c0.tv_sec) * 1e6 + (c1.tv_nsec - c0.tv_nsec) / 1e3);
            points += attempts[i].size();
        }
    }
    // Points and timings both grow with every round, so the quotient is the average per attempt,
    // rounded down. Dividing the median by 2000 us gives its share of the 2 ms goal: 100 us would
    // show as 0.0500.
    bench::printRow("Checker: time per stroke check, median (" + std::to_string(points / micros.size()) +
                        " points per attempt on average)",
                    bench::format("%.1f us", bench::median(micros)), "2 ms (goal)",
                    bench::format("%.4f", bench::median(micros) / 2000.0), "< 2 ms");
    bench::printRow("Checker: time per stroke check, 99th percentile / largest (wall clock; a busy machine "
                    "preempts)",
                    bench::format("%.1f us", bench::percentile(micros, 99)) + " / " +
                        bench::format("%.1f us", bench::percentile(micros, 100)));
    // The ratio here is taken from the 99th percentile, whereas the wall clock row uses the
    // median.
    bench::printRow("Checker: CPU time per stroke check (the thread's own), median / 99th percentile",
                    bench::format("%.1f us", bench::median(cpuMicros)) + " / " +
                        bench::format("%.1f us", bench::percentile(cpuMicros, 99)),
                    "2 ms (goal)", bench::format("%.4f", bench::percentile(cpuMicros, 99) / 2000.0),
                    "< 2 ms");

    // With --pairs the heading appears even when the list is empty, showing a count of 0; with
    // --rows nothing follows the table.
    if (!rowsOnly && (listPairs || !passing.empty())) {
        std::printf("\nPairs of strokes of one character that pass for each other (%zu):\n", passing.size());
        for (const auto& line : passing)
            std::printf("%s\n", line.c_str());
    }
    // The sum of verdicts cannot be negative, so the exit status is 0 however many checks failed
    // their goal.
    return sink < 0;
}
