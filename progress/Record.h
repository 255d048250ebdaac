#pragma once
// The learner's record: what each of the catalogue's characters has earned, with counts and dates.
//
// Plain values (QtCore only), copied freely; no I/O, no thread of its own. A Record holds either what is
// known (read from disk and merged) or what has happened since the last save (the events still to be
// written): merging the two adds the counts and keeps the earliest first date, the latest last date and the
// best results, so that two copies of the program that each add their own events lose none of them.

#include <array>
#include <cstdint>

#include <QDate>

#include "catalogue/Catalogue.h"

namespace progress {

// How often something was done, and on which days first and last. An empty tally has count 0 and null dates.
struct Tally {
    std::int64_t count = 0;
    QDate first;
    QDate last;

    void add(const QDate& day);
    void merge(const Tally& other);
    bool operator==(const Tally&) const = default;
};

// One character's part of the record. Counts add up when merged; fewestHelped keeps the better of the two.
struct CharacterRecord {
    Tally watched; // clips played to their end
    Tally traced;  // tracing rounds finished (なぞってみる)
    std::int64_t tracedUnhelped = 0;
    int fewestHelped = -1; // the fewest strokes shown or drawn for the child in one round; -1: no round
    Tally written;         // characters written from memory (かいてみる)
    std::int64_t writtenAllStrokesRight = 0; // ... with every stroke right at the first try
    std::int64_t writtenEndingsRight = 0;    // ... and every ending (とめ, はね, はらい) right as well

    bool empty() const { return watched.count == 0 && traced.count == 0 && written.count == 0; }
    void merge(const CharacterRecord& other);
    bool operator==(const CharacterRecord&) const = default;
};

// What the list and the record page show for a character: each level includes the ones before it.
enum class Mark {
    None,
    Watched,           // a dot
    Traced,            // one star
    Written,           // two stars
    WrittenWithEndings // three stars
};

Mark markOf(const CharacterRecord& record);

class Record {
public:
    // One entry per list position, in catalogue order.
    using Entries = std::array<CharacterRecord, catalogue::RSMaxNum>;

    const CharacterRecord& at(int position) const;
    CharacterRecord& at(int position);
    const Entries& entries() const { return m_entries; }
    bool empty() const;

    // The events of one character on `day`. Positions outside the catalogue throw std::out_of_range.
    void addWatched(int position, const QDate& day);
    // helpedStrokes: strokes that showed themselves or were drawn for the child in this round.
    void addTraced(int position, int helpedStrokes, const QDate& day);
    void addWritten(int position, bool allStrokesRight, bool endingsRight, const QDate& day);

    void merge(const Record& other);
    bool operator==(const Record&) const = default;

private:
    Entries m_entries{};
};

} // namespace progress
