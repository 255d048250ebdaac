/*
 * Keeps the counts, dates and best results of each character, as events come in one by one or as
 * whole records are merged. The add methods keep the counts of a character consistent with each
 * other, and fromJson() refuses a file where they are not.
 */
#include "progress/Record.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace progress {

namespace {

// A null QDate sorts before every valid one, so a plain std::min would let an empty tally wipe out
// a known first date. Two null dates give null.
QDate earlier(const QDate& a, const QDate& b) {
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return std::min(a, b);
}

QDate later(const QDate& a, const QDate& b) {
    if (!a.isValid())
        return b;
    if (!b.isValid())
        return a;
    return std::max(a, b);
}

} // namespace

// Days may come in any order: adding the 5th and then the 3rd gives first = 3rd, last = 5th.
void Tally::add(const QDate& day) {
    ++count;
    first = earlier(first, day);
    last = later(last, day);
}

void Tally::merge(const Tally& other) {
    count += other.count;
    first = earlier(first, other.first);
    last = later(last, other.last);
}

void CharacterRecord::merge(const CharacterRecord& other) {
    watched.merge(other.watched);
    traced.merge(other.traced);
    tracedUnhelped += other.tracedUnhelped;
    // -1 means no round and must not win as the smallest: -1 merged with 2 gives 2, 3 with 1 gives
    // 1, and 3 with -1 stays 3.
    if (other.fewestHelped >= 0)
        fewestHelped = fewestHelped < 0 ? other.fewestHelped : std::min(fewestHelped, other.fewestHelped);
    written.merge(other.written);
    writtenAllStrokesRight += other.writtenAllStrokesRight;
    writtenEndingsRight += other.writtenEndingsRight;
}

// Tested from the highest level down, so a character written but never traced still counts as
// Written.
Mark markOf(const CharacterRecord& record) {
    if (record.writtenEndingsRight > 0)
        return Mark::WrittenWithEndings;
    if (record.written.count > 0)
        return Mark::Written;
    if (record.traced.count > 0)
        return Mark::Traced;
    if (record.watched.count > 0)
        return Mark::Watched;
    return Mark::None;
}

const CharacterRecord& Record::at(int position) const {
    if (position < 0 || position >= catalogue::RSMaxNum)
        throw std::out_of_range("no character at list position " + std::to_string(position));
    return m_entries[static_cast<std::size_t>(position)];
}

CharacterRecord& Record::at(int position) {
    // Shares the range check of the const overload. Casting const away is sound because this
    // object is not const here.
    return const_cast<CharacterRecord&>(std::as_const(*this).at(position));
}

bool Record::empty() const {
    return std::all_of(m_entries.begin(), m_entries.end(), [](const auto& e) { return e.empty(); });
}

void Record::addWatched(int position, const QDate& day) {
    at(position).watched.add(day);
}

void Record::addTraced(int position, int helpedStrokes, const QDate& day) {
    CharacterRecord& entry = at(position);
    entry.traced.add(day);
    const int helped = std::max(0, helpedStrokes);
    if (helped == 0)
        ++entry.tracedUnhelped;
    // Rounds with 3, 1 and 2 helped strokes leave 3, 1 and 1 here. The value is 0 exactly when
    // tracedUnhelped is above 0.
    entry.fewestHelped = entry.fewestHelped < 0 ? helped : std::min(entry.fewestHelped, helped);
}

void Record::addWritten(int position, bool allStrokesRight, bool endingsRight, const QDate& day) {
    CharacterRecord& entry = at(position);
    entry.written.add(day);
    // The nesting keeps writtenEndingsRight <= writtenAllStrokesRight <= written.count.
    if (allStrokesRight) {
        ++entry.writtenAllStrokesRight;
        // Endings are only right on strokes that are right.
        if (endingsRight)
            ++entry.writtenEndingsRight;
    }
}

void Record::merge(const Record& other) {
    for (std::size_t i = 0; i < m_entries.size(); ++i)
        m_entries[i].merge(other.m_entries[i]);
}

} // namespace progress
