/*
 * Splits the catalogue into rows by looking for the characters that begin one, and gives a
 * character's name; the rows rest on catalogue order alone.
 */
#include "sheets/KanaRows.h"

#include <array>
#include <numeric>

#include "catalogue/Catalogue.h"

namespace sheets {

namespace {

constexpr std::u16string_view kRowStarts = u"あかさたなはまやらわ０がざだばぱ";

// The numbers children say, not the formal readings (れい, し, しち, く).
constexpr std::array<std::u16string_view, 10> kDigitNames{u"ぜろ", u"いち", u"に",   u"さん", u"よん",
                                                          u"ご",   u"ろく", u"なな", u"はち", u"きゅう"};

bool startsRow(int position) {
    return kRowStarts.find(catalogue::entryAt(position).character) != std::u16string_view::npos;
}

} // namespace

std::vector<int> rowOf(int position) {
    catalogue::entryAt(position); // range check
    // The walk back ends at position 0 at the latest, because あ begins a row. From ん at 45 it goes
    // to わ at 43; the loop below then stops at ０, giving 43, 44, 45.
    int first = position;
    while (!startsRow(first))
        --first;
    std::vector<int> row{first};
    for (int p = first + 1; p < catalogue::RSMaxNum && !startsRow(p); ++p)
        row.push_back(p);
    return row;
}

std::vector<int> allPositions() {
    std::vector<int> all(catalogue::RSMaxNum);
    std::iota(all.begin(), all.end(), 0);
    return all;
}

std::u16string characterName(int position) {
    const char16_t c = catalogue::entryAt(position).character;
    // The full-width digits follow one another in Unicode, so ５ minus ０ gives index 5, ご.
    if (c >= u'０' && c <= u'９')
        return std::u16string(kDigitNames[static_cast<std::size_t>(c - u'０')]);
    return std::u16string(1, c);
}

} // namespace sheets
