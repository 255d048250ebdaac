#include "tools/clipgen/StrokeData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QXmlStreamReader>

namespace clipgen {

namespace {

// The cubics as a path; a line raised to a cubic stays a line.
QPainterPath curveThrough(const std::vector<Cubic>& cubics) {
    QPainterPath out(cubics.front().p0);
    for (const Cubic& c : cubics) {
        const QPointF d = c.p1 - c.p0;
        auto offLine = [&](QPointF q) {
            const double length = std::hypot(d.x(), d.y());
            const QPointF e = q - c.p0;
            return length > 0 ? std::abs(d.x() * e.y() - d.y() * e.x()) / length : std::hypot(e.x(), e.y());
        };
        if (offLine(c.c1) < 1e-6 && offLine(c.c2) < 1e-6)
            out.lineTo(c.p1);
        else
            out.cubicTo(c.c1, c.c2, c.p1);
    }
    return out;
}

// Digits as taught in first-grade arithmetic, where KanjiVG draws another form. Paths are in KanjiVG's box.
struct DigitOverride {
    char16_t character;
    std::vector<const char*> strokes;
};

const std::vector<DigitOverride>& digitOverrides() {
    static const std::vector<DigitOverride> table{
        // 1 is one straight downward line; KanjiVG adds a flag at the top.
        {u'１', {"M54.5,15.5V92.5"}},
        // 4: the slanted line and the bar in one stroke, then the upright from the top; the top stays open.
        {u'４', {"M51,16L24.5,73H85", "M70,16V92.5"}},
        // 3: two bowls meeting in a point; KanjiVG's middle runs out into a short bar and back.
        {u'３',
         {"M32.23,28.07C35.84,20.84 45.96,15.68 55.6,15.68C70.96,15.68 78.76,22.46 78.76,31.56C78.76,40.52 "
          "75.15,50.17 55.78,49.89C76.59,49.02 83.24,58.42 83.24,70.7C83.24,82.69 70.38,92.38 "
          "56.51,92.38C42.64,"
          "92.38 32.13,86.71 27.5,79.2"}},
        // 7 is one stroke, the bar then the slant; KanjiVG adds a left tick as a stroke of its own.
        {u'７', {"M26.5,17.5H80.3C72.2,35.9 50.9,84.7 47.8,92.6"}},
        // 8: from the upper right, left over the top, down through the centre to the lower right, round the
        // bottom to the lower left and back up through the centre to the start. KanjiVG goes the other way.
        {u'８',
         {"M74,27C70,19.5 62.5,15.5 54.5,15.5C42,15.5 33.5,22 33.5,31C33.5,41 45,46.5 56,51.5C71,58.5 "
          "81,64 81,75.5C81,86.5 70,93 55,93C39.5,93 28.5,86 28.5,75C28.5,63.5 40,57.5 53,51.5C66,45.5 "
          "75.5,40.5 75.5,31.5C75.5,29.5 75,28 74,27"}},
        // 9: round the loop from the top right, close it, then straight down; KanjiVG's tail doubles back.
        {u'９',
         {"M76,30C74,20 65,15.5 54,15.5C39.5,15.5 29,25.5 29,37C29,48.5 38,55.5 50,55.5C62.5,55.5 "
          "73.5,48 76,36L76,30C75.5,50 74,75 72.5,92.5"}},
    };
    return table;
}

// Sweeping strokes (harai), by plain character and stroke number (1-based). Voiced forms share their base's
// strokes, which KanjiVG draws first. Kept to clear sweeps: a loop, a stop or a hook is not one.
struct Taper {
    char16_t character;
    int stroke;
};
constexpr Taper kTapers[] = {
    {u'あ', 3}, {u'う', 2}, {u'お', 2}, {u'か', 2}, {u'け', 3}, {u'し', 1}, {u'す', 2},
    {u'そ', 1}, {u'た', 2}, {u'ち', 2}, {u'つ', 1}, {u'な', 2}, {u'の', 1}, {u'へ', 1},
    {u'み', 2}, {u'め', 2}, {u'ゆ', 2}, {u'ら', 2}, {u'り', 2}, {u'ろ', 1}, {u'ん', 1},
};

// The plain character under a voiced one: が..ぽ sit one (dakuten) or two (handakuten) code points above it.
char16_t plainForm(char16_t c) {
    constexpr char16_t kVoicedAfterOne[] = u"がぎぐげござじずぜぞだぢづでどばびぶべぼ";
    constexpr char16_t kVoicedAfterTwo[] = u"ぱぴぷぺぽ";
    if (std::u16string_view(kVoicedAfterOne).find(c) != std::u16string_view::npos)
        return static_cast<char16_t>(c - 1);
    if (std::u16string_view(kVoicedAfterTwo).find(c) != std::u16string_view::npos)
        return static_cast<char16_t>(c - 2);
    return c;
}

// Where a flick begins: KanjiVG draws a hane as a short last piece that turns sharply back from the stroke's
// direction. Returns the arc length of the turn, or the stroke's length if the end runs on without one.
double flickStart(const strokes::Polyline& line) {
    constexpr double kLongestFlick = 22;
    constexpr double kShortestFlick = 2.5;
    const double length = line.length();
    const QPointF endDirection = line.tangentAt(length - 0.25);
    for (double s = length - kShortestFlick; s > std::max(0.0, length - kLongestFlick); s -= 0.25) {
        // More than about 110 degrees away from the final direction: the pen is still on its way in. A flick
        // turns there within a few units (a cusp or a tight hairpin); the far side of a round loop does not.
        if (QPointF::dotProduct(line.tangentAt(s), endDirection) < -0.35)
            return QPointF::dotProduct(line.tangentAt(s - 2), line.tangentAt(s + 4)) < -0.2 ? s : length;
    }
    return length;
}

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("Cannot read stroke data " + file.string() +
                                 ". Run \"npm ci\" in tools/clipgen to install the KanjiVG package.");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> pathData(const std::string& svg, const std::filesystem::path& file) {
    std::vector<std::string> paths;
    QXmlStreamReader xml(QByteArray::fromStdString(svg));
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == u"path")
            paths.push_back(xml.attributes().value(QStringLiteral("d")).toString().toStdString());
    }
    if (xml.hasError())
        throw std::runtime_error("Stroke data " + file.string() +
                                 " is not valid XML: " + xml.errorString().toStdString());
    if (paths.empty())
        throw std::runtime_error("Stroke data " + file.string() + " holds no strokes.");
    return paths;
}

std::vector<QPointF> startPoints(const std::string& json, const std::filesystem::path& file) {
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
    if (!doc.isArray())
        throw std::runtime_error("Stroke start list " + file.string() + " is not a JSON array.");
    std::vector<QPointF> points;
    for (const QJsonValue& v : doc.array()) {
        const QJsonObject start = v.toObject().value(u"start").toObject();
        points.emplace_back(start.value(u"x").toDouble(), start.value(u"y").toDouble());
    }
    return points;
}

} // namespace

std::vector<Stroke> loadStrokes(const std::filesystem::path& kanjivg, char16_t character) {
    char name[8];
    std::snprintf(name, sizeof name, "%05x", static_cast<unsigned>(character));
    const std::filesystem::path svgFile = kanjivg / "dist" / "main" / (std::string(name) + ".svg");
    const std::filesystem::path jsonFile = kanjivg / "dist" / "main" / (std::string(name) + ".json");

    // The package is read even where we override, so that a missing package is always reported.
    std::vector<std::string> paths = pathData(readFile(svgFile), svgFile);
    const auto override = std::find_if(digitOverrides().begin(), digitOverrides().end(),
                                       [&](const DigitOverride& o) { return o.character == character; });
    if (override != digitOverrides().end()) {
        paths.assign(override->strokes.begin(), override->strokes.end());
    } else {
        // A stroke that starts elsewhere than the package's own list says points at a parsing fault.
        const std::vector<QPointF> starts = startPoints(readFile(jsonFile), jsonFile);
        if (starts.size() != paths.size())
            throw std::runtime_error("Stroke data " + svgFile.string() +
                                     " and its start list disagree on the "
                                     "number of strokes.");
        for (std::size_t i = 0; i < paths.size(); ++i) {
            const QPointF p = toPolyline(parsePathData(paths[i])).start();
            if (std::hypot(p.x() - starts[i].x(), p.y() - starts[i].y()) > 0.01)
                throw std::runtime_error("Stroke " + std::to_string(i + 1) + " of " + svgFile.string() +
                                         " does not begin at its listed start point.");
        }
    }

    std::vector<Stroke> strokes;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::vector<Cubic> cubics = parsePathData(paths[i]);
        Stroke s{toPolyline(cubics), curveThrough(cubics)};
        const bool sweep = std::any_of(std::begin(kTapers), std::end(kTapers), [&](const Taper& t) {
            return t.character == plainForm(character) && t.stroke == static_cast<int>(i) + 1;
        });
        s.endKind = sweep                                              ? strokes::EndKind::Sweep
                    : flickStart(s.centreLine) < s.centreLine.length() ? strokes::EndKind::Flick
                                                                       : strokes::EndKind::Stop;
        strokes.push_back(std::move(s));
    }
    return strokes;
}

} // namespace clipgen
