#pragma once
// The record as a small JSON document a person can read, with a format name and a version:
//
//   {"format": "kanatrace50h-progress", "version": 1,
//    "characters": {"か": {"watched": {"count": 3, "first": "2026-12-18", "last": "2026-12-19"},
//                          "traced": {"count": 1, ..., "unhelped": 1, "fewestHelped": 0},
//                          "written": {"count": 1, ..., "allStrokesRight": 1, "endingsRight": 0}}}}
//
// Characters and parts with nothing to say are left out. Dates are the local calendar day (ISO 8601).

#include <stdexcept>

#include <QByteArray>

#include "progress/Record.h"

namespace progress {

inline constexpr int kRecordVersion = 1;

// The document could not be taken as a record of this version; what() says why (for the log of a test).
class UnreadableRecord : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

QByteArray toJson(const Record& record);

// Reads a document written by toJson(). Anything else (not JSON, another format, another version, a
// character outside the catalogue, a count or date that does not hold together) throws UnreadableRecord:
// never a record that is partly right.
Record fromJson(const QByteArray& document);

} // namespace progress
