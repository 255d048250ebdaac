#pragma once
// The strokes of all 81 catalogue characters, read from the compact stroke file that the clip generator
// writes (strokes/data/strokes.bin, embedded in the program).
//
// Usage:
//     const strokes::StrokeLibrary& library = strokes::StrokeLibrary::builtIn();
//     const strokes::Character& a = library.character(u'あ');   // or library.character(entry)
//     for (const strokes::Stroke& s : a.strokes()) { s.penPath(); s.length(); s.endKind(); s.start(); }
//
// Reading the file only indexes it; a character's outlines are decoded when it is first looked up, so the
// program pays for the characters it shows.
//
// The stroke file: little-endian, "KTSTROK1", a 16-bit count of characters, then each character: its UTF-16
// code, flags (bit 0: drawn with our own pen), stroke count, half-width, the glyph as path elements, and each
// stroke's end kind, number position and pen path. Coordinates are 16-bit in 1/256 box units, so a character
// read back is the same to the bit on every machine.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QByteArrayView>

#include "catalogue/Catalogue.h"
#include "strokes/Character.h"

namespace strokes {

class StrokeLibrary {
public:
    // The library embedded in the program, read in place from the program's image: its index is read once,
    // on first use, and each character is decoded when it is first asked for (thread-safe), then kept.
    static const StrokeLibrary& builtIn();

    // Reads a stroke file (copied). Throws std::runtime_error naming the fault if it is malformed or
    // truncated.
    static StrokeLibrary fromBytes(QByteArrayView bytes);

    // An empty library, to be filled by add() (the generator).
    StrokeLibrary();
    ~StrokeLibrary();
    StrokeLibrary(StrokeLibrary&&) noexcept;
    StrokeLibrary& operator=(StrokeLibrary&&) noexcept;

    // Adds or replaces a character. Its coordinates are rounded to the file's precision, so that what is
    // added equals what toBytes() gives back after fromBytes().
    void add(const Character& character);

    // The stroke file of every character, in order.
    QByteArray toBytes() const;

    // The character, or nullptr if the library has none. References stay valid as long as the library.
    const Character* find(char16_t character) const;
    // The character. Throws std::out_of_range naming it if the library has none.
    const Character& character(char16_t character) const;
    const Character& character(const catalogue::Entry& entry) const { return character(entry.character); }

    // How many characters the library holds, and all of them in order (each decoded if it was not yet).
    int size() const;
    std::vector<std::reference_wrapper<const Character>> characters() const;

private:
    struct Data;
    static StrokeLibrary read(QByteArray bytes);
    const Character& decoded(std::size_t index) const;

    std::unique_ptr<Data> m_data;
};

} // namespace strokes
