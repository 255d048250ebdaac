// The writing checker (かいてみる) over the stroke library's 220 strokes: seeded synthetic children write
// each character from memory, the whole character shifted up to 0.15 box and scaled 0.7-1.2, stroke by
// stroke as the round goes (later strokes judged against the model placed by the accepted ones). For each
// stroke and kind, 20 attempts: honest ones with the taught ending, each wrong ending, the stroke reversed,
// another stroke of the character in its place (any other, the next one: two swapped, the one after next: one
// skipped), and the time each judgement takes.
//
// Prints the figures as table rows (bench/measure); `--rows` prints the rows alone, `--misses` also lists
// the honest strokes refused, `--endings` the endings judged wrong, `--others [DIR]` every stroke offered in
// place of another that was not named right (with what its shape and place leave open, and the measures) and
// every reversed stroke not named so, drawing the first clearly told-apart misses into DIR.
//
// The checker's settings can be overridden for a run, to see how the figures trade against each other:
// `--first-margin=0.3`, `--other-share=0.6`, `--nearly-other=1.6`, `--nearly-share=0.6`, `--leeway-cost=0.7`,
// `--leeway=0.06`, `--leeway-per-size=0.6`, and the shape checker's limits `--start-per-size=`,
// `--start-ceiling=`, `--shape-per-size=`, `--shape-ceiling=`, `--end-per-size=`, `--end-ceiling=` (the
// tolerances of WritingOptions only; what passes for an honest attempt is judged with the defaults).

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>

#include "bench/support/Stats.h"
#include "practice/AttemptGenerator.h"
#include "practice/Curve.h"
#include "practice/WritingCheck.h"
#include "tests/support/PenPaths.h"

namespace {

constexpr int kAttemptsPerStroke = 20;

using practice::EndingFault;
using practice::EndKind;
using practice::Fault;

std::string percent(int hit, int total) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %% (%d of %d)", total ? 100.0 * hit / total : 0.0, hit, total);
    return text;
}

struct Tally {
    int hit = 0, total = 0;
    void add(bool h) {
        hit += h;
        ++total;
    }
};

std::vector<practice::ModelStroke> modelOf(const CharacterPaths& c) {
    std::vector<practice::ModelStroke> model;
    for (std::size_t s = 0; s < c.strokes.size(); ++s)
        model.push_back({c.strokes[s], static_cast<EndKind>(c.endKinds[s])});
    return model;
}

// The checker's measures against the expected stroke, as a line of text for the failure lists.
std::string measuresOf(const practice::Feedback& f) {
    const practice::Measures& m = f.check.measures;
    char text[200];
    std::snprintf(text, sizeof text,
                  "start %.3f/%.3f shape %.3f (reversed %.3f)/%.3f length x%.2f end %.3f/%.3f, placement "
                  "x%.2f %+.3f %+.3f",
                  m.startDistance, m.startTolerance, m.shapeDistance, m.reversedShapeDistance,
                  m.shapeTolerance, m.lengthRatio, m.endDistance, m.endTolerance, f.placement.scale,
                  f.placement.shift.x(), f.placement.shift.y());
    return text;
}

// Whether `drawn` would pass for an honest attempt at stroke `i` of `model`: under a placement the
// generator gives a whole character (shift up to 0.15 box, scale 0.7-1.2, and the stroke's own slip and
// resizing on top), fitted to the drawing alone when nothing is placed yet; else with the placement of the
// strokes placed so far, moved by at most the slip the generator gives a single stroke. An attempt at one
// stroke that passes for an honest attempt at another cannot be told from it by its shape and place.
bool passesAs(const std::vector<practice::ModelStroke>& model, int i,
              const std::vector<practice::StrokePair>& pairs, const std::vector<QPointF>& drawn) {
    constexpr double kSlip = 0.036;   // a stroke's own shift: up to 0.06 box at 60 % strength
    constexpr double kResize = 1.087; // and its own resizing: up to 1.15 at 60 % strength
    const std::vector<QPointF>& path = model[std::size_t(i)].path;
    if (pairs.empty()) {
        const practice::StrokePair own{path, drawn};
        const practice::Placement p = practice::fitPlacement(std::span(&own, 1));
        const double reach = std::hypot(p.shift.x(), p.shift.y());
        if (p.scale < 0.7 / kResize || p.scale > 1.2 * kResize || reach > 0.15 + kSlip)
            return false;
        return practice::checkStroke(p.map(path), drawn).accepted;
    }
    practice::Placement p = practice::fitPlacement(pairs);
    const std::vector<QPointF> placed = p.map(path);
    QPointF residual = practice::centroid(practice::resample(drawn, 24)) -
                       practice::centroid(practice::resample(placed, 24));
    const double slip = std::min(kSlip, 0.15 * practice::extentOf(placed));
    const double reach = std::hypot(residual.x(), residual.y());
    if (reach > slip)
        residual *= slip / reach;
    p.shift += residual;
    return practice::checkStroke(p.map(path), drawn).accepted;
}

// Another stroke offered in place of the expected one, by what its shape and place leave open and by
// what the checker made of it.
struct OfferClasses {
    enum Open { Clear, LikeExpected, LikeThird };
    enum Verdict { Named, Misnamed, Accepted };
    int counts[2][3][3] = {}; // [nothing placed / some placed][Open][Verdict]
    void add(bool nonePlaced, Open open, Verdict verdict) { ++counts[nonePlaced ? 0 : 1][open][verdict]; }
};

// A picture of one offer, for looking at what the checker got wrong: the character where the child put it
// (grey), the strokes accepted so far as drawn (black), the expected stroke where the checker's placement
// puts it (blue), and the attempt (red, a dot at its start).
void drawOffer(const QString& file, const std::vector<std::vector<QPointF>>& placedPaths,
               const std::vector<practice::StrokePair>& pairs, const std::vector<QPointF>& drawn,
               const std::vector<QPointF>& expectedModel, const practice::Feedback& feedback) {
    constexpr int kSide = 360;
    QImage image(kSide, kSide, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(kSide, kSide);
    const auto stroke = [&](std::span<const QPointF> points, QColor colour, double width) {
        painter.setPen(QPen(colour, width / kSide, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(points.data(), static_cast<int>(points.size()));
    };
    painter.setPen(QPen(QColor(230, 200, 200), 1.0 / kSide, Qt::DashLine));
    painter.drawLine(QPointF(0.5, 0), QPointF(0.5, 1));
    painter.drawLine(QPointF(0, 0.5), QPointF(1, 0.5));
    for (const auto& path : placedPaths)
        stroke(path, QColor(200, 200, 200), 8);
    for (const auto& pair : pairs)
        stroke(pair.drawn, Qt::black, 3);
    stroke(feedback.placement.map(expectedModel), QColor(60, 110, 230), 3);
    stroke(drawn, Qt::red, 3);
    painter.setBrush(Qt::red);
    painter.drawEllipse(drawn.front(), 5.0 / kSide, 5.0 / kSide);
    painter.end();
    image.save(file);
}

std::vector<practice::PenSample> reversedInPlace(const std::vector<practice::PenSample>& samples) {
    std::vector<practice::PenSample> out = samples;
    for (std::size_t i = 0; i < samples.size(); ++i)
        out[i].at = samples[samples.size() - 1 - i].at;
    return out;
}

// Sets the checker's setting named by `--NAME=VALUE` in `options`; false when `arg` names none.
bool overrideSetting(const char* arg, practice::WritingOptions& options) {
    practice::Tolerances& t = options.tolerances;
    const std::pair<const char*, double*> settings[] = {
        {"first-margin", &options.firstStrokeMargin},
        {"other-share", &options.otherStrokeShare},
        {"nearly-other", &options.nearlyOther},
        {"nearly-share", &options.nearlyShare},
        {"leeway-cost", &options.leewayCost},
        {"leeway", &options.placement.leeway},
        {"leeway-per-size", &options.placement.leewayPerSize},
        {"start-per-size", &t.startPerSize},
        {"start-ceiling", &t.startCeiling},
        {"shape-per-size", &t.shapePerSize},
        {"shape-ceiling", &t.shapeCeiling},
        {"end-per-size", &t.endPerSize},
        {"end-ceiling", &t.endCeiling},
    };
    if (std::strncmp(arg, "--", 2) != 0)
        return false;
    const char* equals = std::strchr(arg, '=');
    if (!equals)
        return false;
    const std::string name(arg + 2, equals);
    for (const auto& [settingName, value] : settings)
        if (name == settingName) {
            char* rest = nullptr;
            const double parsed = std::strtod(equals + 1, &rest);
            if (rest == equals + 1 || *rest != '\0' || !std::isfinite(parsed))
                return false;
            *value = parsed;
            return true;
        }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    bool rowsOnly = false, listMisses = false, listEndings = false, listOthers = false;
    // `--others DIR`: also draws the first clearly told-apart offers the checker got wrong into DIR.
    const char* pictures = nullptr;
    practice::WritingOptions options;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rows") == 0)
            rowsOnly = true;
        else if (std::strcmp(argv[i], "--misses") == 0)
            listMisses = true;
        else if (std::strcmp(argv[i], "--endings") == 0)
            listEndings = true;
        else if (std::strcmp(argv[i], "--others") == 0) {
            listOthers = true;
            if (i + 1 < argc && std::strncmp(argv[i + 1], "--", 2) != 0)
                pictures = argv[++i];
        } else if (!overrideSetting(argv[i], options)) {
            std::fprintf(stderr, "bench_writing: unknown option %s\n", argv[i]);
            return 2;
        }
    }
    int picturesLeft = 40;
    const auto& all = allPenPaths();
    int strokeCount = 0;
    for (const auto& c : all)
        strokeCount += static_cast<int>(c.strokes.size());
    if (!rowsOnly) {
        std::printf(
            "Writing checker over %zu characters, %d strokes; %d seeded attempts per stroke and kind, "
            "each character placed at random (shift up to 0.15 box, scale 0.7-1.2).\n\n",
            all.size(), strokeCount, kAttemptsPerStroke);
        std::printf("| Figure | Measured | Reference | Ratio | Goal |\n|---|---|---|---|---|\n");
    }

    Tally honest, honestFirst, honestLater, endingRight;
    std::map<std::pair<int, int>, Tally> wrongEnding; // (taught, drawn) -> caught
    std::map<std::pair<int, int>, int> wrongEndingRefused;
    std::map<int, Tally> honestEndingByKind;
    Tally reversedRefused, reversedNamed;
    Tally otherRefused, otherNamed, swappedRefused, swappedNamed, skippedRefused, skippedNamed;
    std::map<Fault, int> honestFaults;
    OfferClasses offers;
    std::vector<double> micros, cpuMicros;
    std::vector<std::string> misses;

    const auto judge = [&](const std::vector<practice::ModelStroke>& model, int k,
                           const std::vector<practice::StrokePair>& pairs,
                           const std::vector<practice::PenSample>& attempt) {
        timespec c0{}, c1{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c0);
        const auto t0 = std::chrono::steady_clock::now();
        const practice::Feedback f = practice::judgeWrittenStroke(model, k, pairs, attempt, options);
        const auto t1 = std::chrono::steady_clock::now();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &c1);
        micros.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
        cpuMicros.push_back((c1.tv_sec - c0.tv_sec) * 1e6 + (c1.tv_nsec - c0.tv_nsec) / 1e3);
        return f;
    };

    for (std::size_t ci = 0; ci < all.size(); ++ci) {
        const auto& c = all[ci];
        const std::vector<practice::ModelStroke> model = modelOf(c);
        const int n = static_cast<int>(model.size());
        for (int seed = 0; seed < kAttemptsPerStroke; ++seed) {
            practice::AttemptGenerator gen(ci * 7919 + static_cast<std::uint64_t>(seed) * 104729 + 3);
            const practice::Placement placed = gen.placement();
            const bool pen = seed % 2 == 1; // every other child writes with a pen that reports pressure
            std::vector<std::vector<QPointF>> placedPaths;
            for (const auto& s : model)
                placedPaths.push_back(placed.map(s.path));
            std::vector<practice::StrokePair> pairs;
            std::vector<std::vector<QPointF>> drawnKept(static_cast<std::size_t>(n));
            for (int k = 0; k < n; ++k) {
                const auto ks = static_cast<std::size_t>(k);
                const EndKind taught = model[ks].end;
                const auto attempt =
                    gen.timedAttempt(placedPaths[ks], taught, taught, practice::Distortion::Child, 1, pen);
                const practice::Feedback f = judge(model, k, pairs, attempt);
                honest.add(f.accepted);
                (k == 0 ? honestFirst : honestLater).add(f.accepted);
                if (!f.accepted) {
                    ++honestFaults[f.fault];
                    if (listMisses) {
                        char line[256];
                        std::snprintf(
                            line, sizeof line,
                            "  %s %d (seed %d): %s%s, start %.3f/%.3f shape %.3f/%.3f length x%.2f "
                            "end %.3f/%.3f, placement x%.2f",
                            c.name.c_str(), k + 1, seed, practice::faultName(f.fault),
                            f.matchedStroke >= 0 ? (" " + std::to_string(f.matchedStroke + 1)).c_str() : "",
                            f.check.measures.startDistance, f.check.measures.startTolerance,
                            f.check.measures.shapeDistance, f.check.measures.shapeTolerance,
                            f.check.measures.lengthRatio, f.check.measures.endDistance,
                            f.check.measures.endTolerance, f.placement.scale);
                        misses.push_back(line);
                    }
                } else {
                    endingRight.add(f.endingRight());
                    honestEndingByKind[int(taught)].add(f.endingRight());
                    if (listEndings && !f.endingRight())
                        std::printf("  honest %s %d %s judged %s: turn %+.0f share %.3f speed %.2f rest %.0f "
                                    "pressure %.2f\n",
                                    c.name.c_str(), k + 1, practice::endKindName(taught),
                                    practice::endKindName(f.ending.drawn), f.ending.measures.hookTurn,
                                    f.ending.measures.hookShare, f.ending.measures.endSpeedShare,
                                    f.ending.measures.restMs, f.ending.measures.pressureShare);
                }

                for (const EndKind drawn : {EndKind::Stop, EndKind::Flick, EndKind::Sweep}) {
                    if (drawn == taught)
                        continue;
                    const auto wrong =
                        gen.timedAttempt(placedPaths[ks], taught, drawn, practice::Distortion::Child, 1, pen);
                    const practice::Feedback w = judge(model, k, pairs, wrong);
                    const EndingFault want = practice::endingFault(taught, drawn);
                    wrongEnding[{int(taught), int(drawn)}].add(w.accepted && w.ending.fault == want);
                    wrongEndingRefused[{int(taught), int(drawn)}] += !w.accepted;
                    if (listEndings && w.accepted && w.ending.fault != want)
                        std::printf(
                            "  wrong %s %d %s as %s judged %s: turn %+.0f share %.3f speed %.2f rest %.0f "
                            "pressure %.2f\n",
                            c.name.c_str(), k + 1, practice::endKindName(taught),
                            practice::endKindName(drawn), practice::endKindName(w.ending.drawn),
                            w.ending.measures.hookTurn, w.ending.measures.hookShare,
                            w.ending.measures.endSpeedShare, w.ending.measures.restMs,
                            w.ending.measures.pressureShare);
                    if (listEndings && !w.accepted) {
                        const auto e = practice::judgeEnding(wrong, w.placement.map(model[ks].path), taught);
                        std::printf("  refused %s %d %s as %s: %s (judged %s turn %.0f share %.3f)\n",
                                    c.name.c_str(), k + 1, practice::endKindName(taught),
                                    practice::endKindName(drawn), practice::faultName(w.fault),
                                    practice::endKindName(e.drawn), e.measures.hookTurn,
                                    e.measures.hookShare);
                    }
                }

                const practice::Feedback r = judge(model, k, pairs, reversedInPlace(attempt));
                if (listOthers && r.fault != Fault::Reversed)
                    std::printf("  reversed %s %d (%zu placed, seed %d): %s %d; %s\n", c.name.c_str(), k + 1,
                                pairs.size(), seed, practice::faultName(r.fault), r.matchedStroke + 1,
                                measuresOf(r).c_str());
                reversedRefused.add(!r.accepted);
                reversedNamed.add(!r.accepted && r.fault == Fault::Reversed);

                if (n >= 2) {
                    // Any other stroke (cycling through them with the seed); two strokes swapped at k (the
                    // next drawn first); stroke k left out (the next drawn in its place, then the one after).
                    const int any = (k + 1 + seed % (n - 1)) % n;
                    const auto offer = [&](int j, Tally& refused, Tally& named) {
                        const auto other =
                            gen.timedAttempt(placedPaths[std::size_t(j)], model[std::size_t(j)].end,
                                             model[std::size_t(j)].end, practice::Distortion::Child, 1, pen);
                        const practice::Feedback o = judge(model, k, pairs, other);
                        refused.add(!o.accepted);
                        const bool rightName =
                            !o.accepted && o.fault == Fault::OtherStroke && o.matchedStroke == j;
                        named.add(rightName);
                        if (&refused == &otherRefused) {
                            const std::vector<QPointF> points = practice::positionsOf(other);
                            OfferClasses::Open open = OfferClasses::Clear;
                            if (passesAs(model, k, pairs, points))
                                open = OfferClasses::LikeExpected;
                            else
                                for (int i = 0; i < n && open == OfferClasses::Clear; ++i)
                                    if (i != j && i != k && passesAs(model, i, pairs, points))
                                        open = OfferClasses::LikeThird;
                            offers.add(pairs.empty(), open,
                                       o.accepted  ? OfferClasses::Accepted
                                       : rightName ? OfferClasses::Named
                                                   : OfferClasses::Misnamed);
                            if (listOthers && &refused == &otherRefused && !rightName) {
                                const char* openName[] = {"clear", "like the expected", "like a third"};
                                std::printf(
                                    "  other %s: %d drawn for %d (%zu placed, seed %d, %s): %s %s %d; %s\n",
                                    c.name.c_str(), j + 1, k + 1, pairs.size(), seed, openName[open],
                                    o.accepted ? "accepted" : "refused", practice::faultName(o.fault),
                                    o.matchedStroke + 1, measuresOf(o).c_str());
                                if (pictures && open == OfferClasses::Clear && picturesLeft-- > 0)
                                    drawOffer(QStringLiteral("%1/%2-%3for%4-seed%5.png")
                                                  .arg(pictures)
                                                  .arg(QString::fromStdString(c.name))
                                                  .arg(j + 1)
                                                  .arg(k + 1)
                                                  .arg(seed),
                                              placedPaths, pairs, points, model[std::size_t(k)].path, o);
                            }
                        }
                    };
                    offer(any, otherRefused, otherNamed);
                    if (k + 1 < n)
                        offer(gen.strokeOrder(n, practice::OrderMistake::Swapped, k)[std::size_t(k)],
                              swappedRefused, swappedNamed);
                    const std::vector<int> skipping = gen.strokeOrder(n, practice::OrderMistake::Skipped, k);
                    if (k + 1 < static_cast<int>(skipping.size()))
                        offer(skipping[std::size_t(k) + 1], skippedRefused, skippedNamed);
                }

                if (f.accepted) {
                    drawnKept[ks] = practice::positionsOf(attempt);
                    pairs.push_back({model[ks].path, drawnKept[ks], k});
                }
            }
        }
    }

    std::string faults;
    for (const auto& [fault, count] : honestFaults)
        faults += std::string(faults.empty() ? "" : ", ") + practice::faultName(fault) + " " +
                  std::to_string(count);
    bench::printRow("Writing: honest attempts accepted, character shifted and scaled",
                    percent(honest.hit, honest.total) + (faults.empty() ? "" : " (refused: " + faults + ")"),
                    {}, {}, "≥ 95 %");
    bench::printRow("Writing: honest first strokes accepted (nothing placed yet)",
                    percent(honestFirst.hit, honestFirst.total));
    bench::printRow("Writing: honest later strokes accepted (placed by the strokes before)",
                    percent(honestLater.hit, honestLater.total));
    bench::printRow("Writing: right endings judged right (accepted honest strokes)",
                    percent(endingRight.hit, endingRight.total), {}, {}, "≥ 95 %");
    const char* kinds[] = {"stop", "flick", "sweep"};
    for (const auto& [kind, tally] : honestEndingByKind)
        bench::printRow(std::string("Writing: right endings judged right, ") + kinds[kind],
                        percent(tally.hit, tally.total), {}, {}, "≥ 95 %");
    for (const auto& [key, tally] : wrongEnding) {
        const auto fault = practice::endingFault(EndKind(key.first), EndKind(key.second));
        bench::printRow(std::string("Writing: wrong ending caught, ") + kinds[key.first] + " drawn as " +
                            kinds[key.second] + " (" + practice::endingFaultName(fault) + ")",
                        percent(tally.hit, tally.total) +
                            " (stroke refused: " + std::to_string(wrongEndingRefused[key]) + ")",
                        {}, {}, "≥ 90 %");
    }
    bench::printRow("Writing: another stroke in place of the expected one, refused",
                    percent(otherRefused.hit, otherRefused.total), {}, {}, "100 %");
    bench::printRow("Writing: another stroke in place, named as the stroke it is",
                    percent(otherNamed.hit, otherNamed.total), {}, {}, "≥ 95 %");
    const char* placedNames[] = {"nothing placed yet", "strokes placed"};
    const char* openNames[] = {"told apart by shape and place",
                               "would pass as an honest attempt at the expected one",
                               "would pass as an honest attempt at a third stroke"};
    for (int placed = 0; placed < 2; ++placed)
        for (int open = 0; open < 3; ++open) {
            const int* c = offers.counts[placed][open];
            const int total = c[0] + c[1] + c[2];
            bench::printRow(std::string("Writing: another stroke in place, ") + placedNames[placed] + ", " +
                                openNames[open] + ": named / refused, named otherwise / accepted",
                            percent(c[OfferClasses::Named], total) + " / " +
                                std::to_string(c[OfferClasses::Misnamed]) + " / " +
                                std::to_string(c[OfferClasses::Accepted]));
        }
    bench::printRow("Writing: two strokes swapped (the next drawn first), refused / named",
                    percent(swappedRefused.hit, swappedRefused.total) + " / " +
                        percent(swappedNamed.hit, swappedNamed.total));
    bench::printRow("Writing: a stroke skipped (the one after next drawn), refused / named",
                    percent(skippedRefused.hit, skippedRefused.total) + " / " +
                        percent(skippedNamed.hit, skippedNamed.total));
    bench::printRow("Writing: reversed strokes refused", percent(reversedRefused.hit, reversedRefused.total),
                    {}, {}, "100 %");
    bench::printRow("Writing: reversed strokes named as reversed",
                    percent(reversedNamed.hit, reversedNamed.total), {}, {}, "100 %");
    bench::printRow("Writing: time per stroke judgement, median / 99th percentile (wall clock, " +
                        std::to_string(micros.size()) + " judgements)",
                    bench::format("%.1f us", bench::median(micros)) + " / " +
                        bench::format("%.1f us", bench::percentile(micros, 99)),
                    "2 ms (goal)", bench::format("%.4f", bench::percentile(micros, 99) / 2000.0), "< 2 ms");
    bench::printRow("Writing: CPU time per stroke judgement (the thread's own), median / 99th percentile",
                    bench::format("%.1f us", bench::median(cpuMicros)) + " / " +
                        bench::format("%.1f us", bench::percentile(cpuMicros, 99)),
                    "2 ms (goal)", bench::format("%.4f", bench::percentile(cpuMicros, 99) / 2000.0),
                    "< 2 ms");
    if (listMisses)
        for (const auto& line : misses)
            std::printf("%s\n", line.c_str());
    return 0;
}
