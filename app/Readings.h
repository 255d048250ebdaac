#pragma once
// How the window names a character to a screen reader: the character itself, with its reading for a
// grown-up who does not read kana yet ("あ（a）", "し（shi）", "０（ぜろ）"). Pure functions, any thread.

#include <QString>

#include "catalogue/Catalogue.h"

namespace app {

// The reading: Hepburn romaji for a kana (the clip keys are Nihon-shiki), the number word for a digit.
QString readingOf(const catalogue::Entry& entry);
// The name of a list item: "あ（a）".
QString accessibleName(const catalogue::Entry& entry);

} // namespace app
