/*
 * Compares the strokes of a character with a table of taught forms and reports the differences as
 * text. departuresFrom() pairs strokes by index and judges where each one starts and ends, which
 * cells it passes and how far it turns. Positions become cells through cellOf() and are looked up
 * in strings of digits, while turning() adds up the changes of direction along the pen path. The
 * caller has to pass a form and a character that belong together, since only their strokes are
 * compared.
 */
#include "strokes/TaughtForms.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace strokes {

namespace {

using T = Turn;

std::string utf8(char16_t c) {
    return QString(QChar(c)).toStdString();
}

// The total signed turning of a path in degrees; positive is clockwise on the page (y points down). Where the
// pen doubles back on itself (a zigzag's cusp) the sense of the turn means nothing, so it is left out.
double turning(const Stroke& s) {
    double total = 0;
    QPointF previous;
    bool have = false;
    constexpr double kStep = 1.0;
    // Only whole steps of one box unit are measured: a remainder shorter than that is not counted,
    // and a stroke under one unit long gives 0.
    for (double at = 0; at + kStep <= s.length(); at += kStep) {
        const QPointF d = s.pointAt(at + kStep) - s.pointAt(at);
        // A step that hardly moves has no usable direction. It is skipped with previous left
        // alone, so the next real step is compared with the last real direction.
        if (std::hypot(d.x(), d.y()) < 1e-6)
            continue;
        // The signed angle from the cross and dot products. Going right (1, 0) and then down (0,
        // 1) gives a cross product of 1 and a dot product of 0, so +90 degrees, which is clockwise
        // with y pointing down.
        const double turn =
            std::atan2(previous.x() * d.y() - previous.y() * d.x(), QPointF::dotProduct(previous, d));
        // The limit is 170 degrees. The first step has no direction before it, so it only fills
        // previous.
        if (have && std::abs(turn) < std::numbers::pi * 17 / 18)
            total += turn;
        // Updated even after a turn that was left out, so that the path after a cusp is measured
        // from its new direction.
        previous = d;
        have = true;
    }
    return total * 180 / std::numbers::pi;
}

// Whether a cell's digit occurs in the set. Cells must be 1..9, one digit each; an empty set holds
// none of them.
bool inCells(const char* cells, int cell) {
    return std::strchr(cells, '0' + cell) != nullptr;
}

} // namespace

// Rows count down and columns count right, both from 0: row 1, column 2 gives 1 * 3 + 2 + 1 = 6.
// The clamp puts a point on or beyond the box's edge into the nearest outer cell.
int cellOf(QPointF point) {
    const auto third = [](double v) { return std::clamp(static_cast<int>(v / (kBoxSize / 3)), 0, 2); };
    return third(point.y()) * 3 + third(point.x()) + 1;
}

std::vector<std::string> departuresFrom(const TaughtForm& form, const Character& character) {
    std::vector<std::string> faults;
    const std::string name = utf8(form.character);
    if (character.strokeCount() != static_cast<int>(form.strokes.size())) {
        faults.push_back(name + ": " + std::to_string(character.strokeCount()) + " strokes, taught " +
                         std::to_string(form.strokes.size()));
        // Strokes are matched by index, so with differing counts any further comparison would pair
        // the wrong ones.
        return faults;
    }
    for (int k = 0; k < character.strokeCount(); ++k) {
        const Stroke& s = character.stroke(k);
        const TaughtStroke& t = form.strokes[static_cast<std::size_t>(k)];
        const std::string where = name + " stroke " + std::to_string(k + 1) + ": ";
        if (!inCells(t.starts, cellOf(s.start())))
            faults.push_back(where + "starts in cell " + std::to_string(cellOf(s.start())) + ", taught " +
                             t.starts);
        if (!inCells(t.ends, cellOf(s.end())))
            faults.push_back(where + "ends in cell " + std::to_string(cellOf(s.end())) + ", taught " +
                             t.ends);
        // The cells to pass, in order: each one must be reached after the one before.
        double from = 0;
        // Walks along the path in half units, looking for each cell from where the previous one
        // was found. For "76" the pen must reach 7 and then, at that point or later, 6; a visit to
        // 6 before 7 does not count. An empty string skips the loop.
        for (const char* c = t.passes; *c; ++c) {
            const int cell = *c - '0';
            double at = from;
            while (at <= s.length() && cellOf(s.pointAt(at)) != cell)
                at += 0.5;
            if (at > s.length()) {
                faults.push_back(where + "does not pass cell " + std::string(1, *c) +
                                 " after the cells before it");
                // Leaves only the search for cells, as later ones have no place to start from. The
                // turning of this stroke is still checked.
                break;
            }
            from = at;
        }
        // The sum is signed, so bends in opposite senses cancel out. A total of -300 degrees
        // satisfies Anticlockwise and Loop but not Clockwise; Any accepts every total.
        const double turned = turning(s);
        if (t.turn == Turn::Clockwise && turned < 270)
            faults.push_back(where + "turns " + std::to_string(std::lround(turned)) +
                             " degrees, taught clockwise");
        if (t.turn == Turn::Loop && std::abs(turned) < 270)
            faults.push_back(where + "turns " + std::to_string(std::lround(turned)) +
                             " degrees, taught a loop");
        if (t.turn == Turn::Anticlockwise && turned > -270)
            faults.push_back(where + "turns " + std::to_string(std::lround(turned)) +
                             " degrees, taught anticlockwise");
    }
    return faults;
}

// Each row lists its strokes in drawing order as starts, ends, passes and turn. The third stroke
// of あ, {"25", "89", "76", Clockwise}, starts in 2 or 5, ends in 8 or 9, passes 7 and then 6, and
// turns at least 270 degrees clockwise. The order of digits matters in passes only. The table is
// built on the first call and lives until the program ends, so references to it stay valid.
const std::vector<TaughtForm>& taughtForms() {
    // Cells:  1 2 3 / 4 5 6 / 7 8 9.
    static const std::vector<TaughtForm> table{
        {u'あ', {{"1", "23", "", T::Any}, {"2", "8", "5", T::Any}, {"25", "89", "76", T::Clockwise}}},
        {u'お', {{"4", "25", "", T::Any}, {"12", "8", "769", T::Clockwise}, {"23", "36", "", T::Any}}},
        {u'き',
         {{"4", "23", "", T::Any},
          {"4", "56", "", T::Any},
          {"2", "5", "6", T::Any},
          {"47", "8", "", T::Any}}},
        {u'さ', {{"4", "3", "", T::Any}, {"2", "5", "", T::Any}, {"47", "8", "", T::Any}}},
        {u'そ', {{"1", "89", "246", T::Any}}},
        {u'な',
         {{"1", "2", "", T::Any},
          {"2", "47", "", T::Any},
          {"3", "36", "", T::Any},
          {"5", "9", "8", T::Clockwise}}},
        {u'ぬ', {{"1", "78", "", T::Any}, {"2", "9", "76", T::Clockwise}}},
        {u'ね', {{"12", "78", "", T::Any}, {"4", "9", "76", T::Clockwise}}},
        {u'の', {{"25", "78", "46", T::Clockwise}}},
        {u'は', {{"1", "47", "", T::Any}, {"45", "36", "", T::Any}, {"23", "9", "8", T::Clockwise}}},
        {u'ふ',
         {{"2", "25", "", T::Any}, {"5", "78", "", T::Any}, {"7", "7", "", T::Any}, {"6", "9", "", T::Any}}},
        {u'ほ',
         {{"1", "47", "", T::Any},
          {"12", "3", "", T::Any},
          {"5", "6", "", T::Any},
          {"23", "9", "8", T::Clockwise}}},
        {u'ま', {{"14", "3", "", T::Any}, {"4", "6", "", T::Any}, {"2", "9", "8", T::Clockwise}}},
        {u'む', {{"4", "25", "", T::Any}, {"12", "69", "48", T::Any}, {"3", "36", "", T::Any}}},
        {u'め', {{"1", "78", "", T::Any}, {"2", "89", "76", T::Clockwise}}},
        {u'や', {{"4", "5", "3", T::Any}, {"2", "25", "", T::Any}, {"1", "8", "", T::Any}}},
        {u'ゆ', {{"1", "58", "76", T::Any}, {"2", "8", "", T::Any}}},
        {u'よ', {{"5", "6", "", T::Any}, {"2", "9", "8", T::Clockwise}}},
        {u'り', {{"12", "45", "", T::Any}, {"23", "78", "", T::Any}}},
        {u'る', {{"1", "8", "467", T::Clockwise}}},
        {u'ろ', {{"1", "78", "469", T::Clockwise}}},
        // わ doubles back down its zigzag, so its loop's sense is told by the cells it passes: right, down,
        // left.
        {u'わ', {{"1", "7", "", T::Any}, {"4", "89", "75698", T::Any}}},
        {u'を', {{"1", "23", "", T::Any}, {"2", "58", "4", T::Any}, {"6", "89", "5", T::Any}}},
        {u'ん', {{"2", "69", "78", T::Any}}},
        {u'０', {{"2", "2", "486", T::Anticlockwise}}},
        {u'１', {{"2", "8", "5", T::Any}}},
        {u'２', {{"14", "9", "37", T::Any}}},
        {u'３', {{"1", "7", "359", T::Any}}},
        {u'４', {{"2", "69", "4", T::Any}, {"23", "89", "", T::Any}}},
        {u'５', {{"1", "7", "469", T::Any}, {"1", "3", "2", T::Any}}},
        {u'６', {{"23", "45", "79", T::Anticlockwise}}},
        {u'７', {{"1", "8", "3", T::Any}}},
        // From the upper right, left over the top, down through the centre to the lower right, round the
        // bottom to the lower left and back up through the centre to the start.
        {u'８', {{"3", "3", "259875", T::Any}}},
        {u'９', {{"3", "8", "149", T::Anticlockwise}}},
        // The voicing marks: the two ticks of ゛ from upper left to lower right, the left one first; ゜ a
        // ring.
        {u'が',
         {{"4", "78", "", T::Any},
          {"2", "47", "", T::Any},
          {"6", "69", "", T::Any},
          {"3", "36", "", T::Any},
          {"3", "3", "", T::Any}}},
        {u'ぱ',
         {{"1", "47", "", T::Any},
          {"45", "36", "", T::Any},
          {"23", "9", "8", T::Clockwise},
          {"3", "3", "", T::Loop}}},
    };
    return table;
}

} // namespace strokes
