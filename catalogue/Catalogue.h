#pragma once
// The fixed, ordered set of characters whose stroke order the program shows.
//
// An entry's list position p (0..RSMaxNum-1) is its row in the window's list; its clip index is p + 1
// (1..RSMaxNum), its slot in the clip table. The catalogue is compiled in and never changes.
// Plain C++ only: the clip generator and the clip store use it without any widget code.

#include <array>
#include <string>
#include <string_view>

namespace catalogue {

inline constexpr int RSMaxNum = 81;

struct Entry {
    char16_t character;   // one UTF-16 code unit: a hiragana or a full-width digit
    std::string_view key; // the name of its embedded clip, e.g. "KAhira" (Nihon-shiki romanisation)
};

// All entries in list order: あ..ん, ０..９, が..ぼ, ぱ..ぽ.
const std::array<Entry, RSMaxNum>& entries();

// The entry at list position p. Throws std::out_of_range outside 0..RSMaxNum-1.
const Entry& entryAt(int position);

// The text the list shows for position p: two ideographic spaces and the character, e.g. u"　　あ".
std::u16string listLabel(int position);

// The clip key of clip index i (1..RSMaxNum). Throws std::out_of_range outside that range.
std::string_view clipKey(int clipIndex);

// The clip index that belongs to list position p.
constexpr int clipIndexOf(int position) {
    return position + 1;
}

// The character as UTF-8, for file names, logs and the generator.
std::string characterUtf8(const Entry& entry);

} // namespace catalogue
