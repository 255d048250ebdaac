/*
 * Keeps the character table as a compile-time constant and answers lookups in it, by list position
 * counted from 0 or by clip index counted from 1. Both kinds of number are checked before they
 * index the table, and a bad one throws. References and keys handed out stay valid for the whole
 * run, since the table has static storage.
 */
#include "catalogue/Catalogue.h"

#include <stdexcept>

namespace catalogue {

namespace {

// Keys follow Nihon-shiki (SI, TI, TU, HU, ZI, DI, DU, WO), the digits their ASCII digit.
constexpr std::array<Entry, RSMaxNum> kEntries{{
    {u'あ', "Ahira"},  {u'い', "Ihira"},  {u'う', "Uhira"},  {u'え', "Ehira"},  {u'お', "Ohira"},
    {u'か', "KAhira"}, {u'き', "KIhira"}, {u'く', "KUhira"}, {u'け', "KEhira"}, {u'こ', "KOhira"},
    {u'さ', "SAhira"}, {u'し', "SIhira"}, {u'す', "SUhira"}, {u'せ', "SEhira"}, {u'そ', "SOhira"},
    {u'た', "TAhira"}, {u'ち', "TIhira"}, {u'つ', "TUhira"}, {u'て', "TEhira"}, {u'と', "TOhira"},
    {u'な', "NAhira"}, {u'に', "NIhira"}, {u'ぬ', "NUhira"}, {u'ね', "NEhira"}, {u'の', "NOhira"},
    {u'は', "HAhira"}, {u'ひ', "HIhira"}, {u'ふ', "HUhira"}, {u'へ', "HEhira"}, {u'ほ', "HOhira"},
    {u'ま', "MAhira"}, {u'み', "MIhira"}, {u'む', "MUhira"}, {u'め', "MEhira"}, {u'も', "MOhira"},
    {u'や', "YAhira"}, {u'ゆ', "YUhira"}, {u'よ', "YOhira"}, {u'ら', "RAhira"}, {u'り', "RIhira"},
    {u'る', "RUhira"}, {u'れ', "REhira"}, {u'ろ', "ROhira"}, {u'わ', "WAhira"}, {u'を', "WOhira"},
    {u'ん', "Nhira"},  {u'０', "0hira"},  {u'１', "1hira"},  {u'２', "2hira"},  {u'３', "3hira"},
    {u'４', "4hira"},  {u'５', "5hira"},  {u'６', "6hira"},  {u'７', "7hira"},  {u'８', "8hira"},
    {u'９', "9hira"},  {u'が', "GAhira"}, {u'ぎ', "GIhira"}, {u'ぐ', "GUhira"}, {u'げ', "GEhira"},
    {u'ご', "GOhira"}, {u'ざ', "ZAhira"}, {u'じ', "ZIhira"}, {u'ず', "ZUhira"}, {u'ぜ', "ZEhira"},
    {u'ぞ', "ZOhira"}, {u'だ', "DAhira"}, {u'ぢ', "DIhira"}, {u'づ', "DUhira"}, {u'で', "DEhira"},
    {u'ど', "DOhira"}, {u'ば', "BAhira"}, {u'び', "BIhira"}, {u'ぶ', "BUhira"}, {u'べ', "BEhira"},
    {u'ぼ', "BOhira"}, {u'ぱ', "PAhira"}, {u'ぴ', "PIhira"}, {u'ぷ', "PUhira"}, {u'ぺ', "PEhira"},
    {u'ぽ', "POhira"},
}};

} // namespace

const std::array<Entry, RSMaxNum>& entries() {
    return kEntries;
}

// The check comes before the cast to an unsigned type, which would turn -1 into a huge index.
const Entry& entryAt(int position) {
    if (position < 0 || position >= RSMaxNum)
        throw std::out_of_range("list position out of range: " + std::to_string(position));
    return kEntries[static_cast<std::size_t>(position)];
}

// Throws like entryAt() for a bad position, as the character comes from there.
std::u16string listLabel(int position) {
    return std::u16string(u"\u3000\u3000") + entryAt(position).character;
}

std::string_view clipKey(int clipIndex) {
    if (clipIndex < 1 || clipIndex > RSMaxNum)
        throw std::out_of_range("clip index out of range: " + std::to_string(clipIndex));
    // Index 1 gives the first entry's "Ahira" and 81 the last one's "POhira"; 0 has been refused
    // above, so the subtraction cannot go negative.
    return kEntries[static_cast<std::size_t>(clipIndex - 1)].key;
}

std::string characterUtf8(const Entry& entry) {
    // Every catalogue character lies in the BMP above U+0800: three UTF-8 bytes.
    const char32_t c = entry.character;
    // The 16 bits are split 4, 6 and 6: あ is U+3042 and becomes E3 81 82, while the full-width
    // zero, U+FF10, becomes EF BC 90. A character below U+0800 would come out as an invalid,
    // overlong sequence.
    return {static_cast<char>(0xE0 | (c >> 12)), static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
            static_cast<char>(0x80 | (c & 0x3F))};
}

} // namespace catalogue
