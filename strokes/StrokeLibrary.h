#pragma once
// The strokes of all 81 catalogue characters, read from the compact stroke file that the clip generator
// writes (strokes/data/strokes.bin, embedded in the program).
//
// Usage:
//     const strokes::StrokeLibrary& library = strokes::StrokeLibrary::builtIn();
//     const strokes::Character& a = library.character(u'あ');   // or library.character(entry)
//     for (const strokes::Stroke& s : a.strokes()) { s.penPath(); s.length(); s.endKind(); s.start(); }
//
// The stroke file: little-endian, "KTSTROK1", a 16-bit count of characters, then each character: its UTF-16
// code, flags (bit 0: drawn with our own pen), stroke count, half-width, the glyph as path elements, and each
// stroke's end kind, number position and pen path. Coordinates are 16-bit in 1/256 box units, so a character
// read back is the same to the bit on every machine.

#include <cstdint>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

#include "catalogue/Catalogue.h"
#include "strokes/Character.h"

namespace strokes {

class StrokeLibrary {
public:
    // The library embedded in the program: parsed once, on first use (thread-safe), and kept for the run.
    static const StrokeLibrary& builtIn();

    // Parses a stroke file. Throws std::runtime_error naming the fault if it is malformed or truncated.
    static StrokeLibrary fromBytes(QByteArrayView bytes);

    // An empty library, to be filled by add() (the generator).
    StrokeLibrary() = default;

    // Adds or replaces a character. Its coordinates are rounded to the file's precision, so that what is
    // added equals what toBytes() gives back after fromBytes().
    void add(const Character& character);

    // The stroke file of every character, in the order they were added.
    QByteArray toBytes() const;

    // The character, or nullptr if the library has none.
    const Character* find(char16_t character) const;
    // The character. Throws std::out_of_range naming it if the library has none.
    const Character& character(char16_t character) const;
    const Character& character(const catalogue::Entry& entry) const { return character(entry.character); }

    const std::vector<Character>& characters() const { return m_characters; }

private:
    std::vector<Character> m_characters;
};

} // namespace strokes
