#pragma once
// The rows of the kana table (あいうえお, かきくけこ, …, わをん, the digits, がぎぐげご, …, ぱぴぷぺぽ) and
// the name a sheet gives each character, in hiragana.
//
// A row begins at each of あ か さ た な は ま や ら わ ０ が ざ だ ば ぱ and runs, in catalogue order, up to
// the next row's first character: so や row is やゆよ, わ row is わをん and the digits ０..９ are one row.

#include <string>
#include <vector>

namespace sheets {

// The list positions of the row that holds list position `position`, in catalogue order.
// Throws std::out_of_range outside 0..RSMaxNum-1.
std::vector<int> rowOf(int position);

// Every list position, in catalogue order: the set for "all 81".
std::vector<int> allPositions();

// The character's name in hiragana: the kana itself ("あ"), or how a first-grader reads a digit aloud
// ("ぜろ", "いち", "に", "さん", "よん", "ご", "ろく", "なな", "はち", "きゅう").
// Throws std::out_of_range outside 0..RSMaxNum-1.
std::u16string characterName(int position);

} // namespace sheets
