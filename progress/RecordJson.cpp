/*
 * Turns a Record into JSON text and back. Writing leaves out whatever is empty, and reading takes
 * what is left out as empty again. Reading is strict: the first value that does not fit throws
 * UnreadableRecord, so a caller gets a whole record or none, and RecordFile then treats the file
 * as unreadable. Characters are keyed by the character itself, not by list position, so the file
 * does not depend on the order of the catalogue.
 */
#include "progress/RecordJson.h"

#include <cmath>
#include <optional>

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace progress {

namespace {

// Written by toJson() and compared by fromJson(): with another text here, files already on disk
// would no longer be read.
const QString kFormat = QStringLiteral("kanatrace50h-progress");

// Meant for tallies with a count above 0: a null date would be written as an empty string, which
// dateFrom() refuses. Counts go out as doubles, the number type of JSON, exact up to 2^53.
QJsonObject tallyToJson(const Tally& tally) {
    return {{QStringLiteral("count"), static_cast<double>(tally.count)},
            {QStringLiteral("first"), tally.first.toString(Qt::ISODate)},
            {QStringLiteral("last"), tally.last.toString(Qt::ISODate)}};
}

// A missing key is 0, but a present one must be a whole number from 0 to 2^53: 3 passes, while
// 2.5, -1 and the string "3" throw. The check comes before the cast because casting a double
// outside the range of int64 is undefined.
std::int64_t countFrom(const QJsonObject& object, const QString& key, const char* what) {
    const QJsonValue value = object.value(key);
    if (value.isUndefined())
        return 0;
    const double number = value.toDouble(-1);
    // Exact integers only: a JSON number beyond 2^53 has lost its last digits.
    if (!value.isDouble() || number < 0 || number > 9007199254740992.0 || std::floor(number) != number)
        throw UnreadableRecord(std::string("not a count: ") + what);
    return static_cast<std::int64_t>(number);
}

// A missing key or a value that is not a string becomes an empty string here, which is no valid
// date and so throws as well.
QDate dateFrom(const QJsonObject& object, const QString& key) {
    const QDate day = QDate::fromString(object.value(key).toString(), Qt::ISODate);
    if (!day.isValid())
        throw UnreadableRecord("not a date: " + key.toStdString());
    return day;
}

Tally tallyFrom(const QJsonValue& value, const char* what) {
    if (value.isUndefined())
        return {};
    if (!value.isObject())
        throw UnreadableRecord(std::string("not an object: ") + what);
    const QJsonObject object = value.toObject();
    Tally tally;
    tally.count = countFrom(object, QStringLiteral("count"), what);
    // A count of 0 returns before the dates are read, so an empty tally has null dates whatever
    // the file says.
    if (tally.count == 0)
        return {};
    tally.first = dateFrom(object, QStringLiteral("first"));
    tally.last = dateFrom(object, QStringLiteral("last"));
    if (tally.first > tally.last)
        throw UnreadableRecord(std::string("first date after last: ") + what);
    return tally;
}

// Gives the list position that Record::at() takes. Keys must be a single UTF-16 unit, as the
// catalogue's characters are compared as one.
std::optional<int> positionOf(const QString& key) {
    if (key.size() != 1)
        return std::nullopt;
    const auto& all = catalogue::entries();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].character == key.front().unicode())
            return static_cast<int>(i);
    return std::nullopt;
}

CharacterRecord characterFrom(const QJsonObject& object) {
    CharacterRecord entry;
    entry.watched = tallyFrom(object.value(QStringLiteral("watched")), "watched");
    entry.traced = tallyFrom(object.value(QStringLiteral("traced")), "traced");
    entry.written = tallyFrom(object.value(QStringLiteral("written")), "written");
    // toObject() gives an empty object for anything else, but tallyFrom() has already refused a
    // value that is present and not an object. Only a missing one gets here, and its counts read
    // as 0.
    const QJsonObject traced = object.value(QStringLiteral("traced")).toObject();
    const QJsonObject written = object.value(QStringLiteral("written")).toObject();
    entry.tracedUnhelped = countFrom(traced, QStringLiteral("unhelped"), "unhelped");
    entry.writtenAllStrokesRight = countFrom(written, QStringLiteral("allStrokesRight"), "allStrokesRight");
    entry.writtenEndingsRight = countFrom(written, QStringLiteral("endingsRight"), "endingsRight");
    // Without a finished round the value stays at -1, the sign for no round, instead of the 0 that
    // countFrom() would give for a missing key.
    if (entry.traced.count > 0) {
        const std::int64_t fewest = countFrom(traced, QStringLiteral("fewestHelped"), "fewestHelped");
        // Bounded before the cast, so the value fits an int.
        if (fewest > 100)
            throw UnreadableRecord("more strokes helped than a character has");
        entry.fewestHelped = static_cast<int>(fewest);
    }
    // These are the relations that addTraced() and addWritten() keep. Written 4, all strokes right
    // 3 and endings right 2 passes; endings right 4 would throw. A round without help means a
    // fewest of 0, so unhelped 2 with fewestHelped 1 throws too.
    if (entry.tracedUnhelped > entry.traced.count || (entry.tracedUnhelped > 0 && entry.fewestHelped != 0) ||
        entry.writtenAllStrokesRight > entry.written.count ||
        entry.writtenEndingsRight > entry.writtenAllStrokesRight)
        throw UnreadableRecord("counts that do not hold together");
    return entry;
}

} // namespace

QByteArray toJson(const Record& record) {
    QJsonObject characters;
    const auto& all = catalogue::entries();
    for (int position = 0; position < catalogue::RSMaxNum; ++position) {
        const CharacterRecord& entry = record.at(position);
        if (entry.empty())
            continue;
        QJsonObject object;
        if (entry.watched.count > 0)
            object.insert(QStringLiteral("watched"), tallyToJson(entry.watched));
        if (entry.traced.count > 0) {
            QJsonObject traced = tallyToJson(entry.traced);
            traced.insert(QStringLiteral("unhelped"), static_cast<double>(entry.tracedUnhelped));
            traced.insert(QStringLiteral("fewestHelped"), entry.fewestHelped);
            object.insert(QStringLiteral("traced"), traced);
        }
        if (entry.written.count > 0) {
            QJsonObject written = tallyToJson(entry.written);
            written.insert(QStringLiteral("allStrokesRight"),
                           static_cast<double>(entry.writtenAllStrokesRight));
            written.insert(QStringLiteral("endingsRight"), static_cast<double>(entry.writtenEndingsRight));
            object.insert(QStringLiteral("written"), written);
        }
        // QJsonObject keeps its keys sorted, so the lines come out in key order and not in list
        // order.
        characters.insert(QString(QChar(all[static_cast<std::size_t>(position)].character)), object);
    }
    // One line per character: small to read at start-up, and still easy to read for a person.
    QByteArray out = "{\n    \"format\": \"" + kFormat.toUtf8() +
                     "\",\n    \"version\": " + QByteArray::number(kRecordVersion) +
                     ",\n    \"characters\": {";
    bool firstLine = true;
    for (auto it = characters.begin(); it != characters.end(); ++it) {
        // The separator goes before each line but the first, so no comma is left after the last
        // one, which JSON would not allow.
        out += firstLine ? "\n" : ",\n";
        firstLine = false;
        out += "        \"" + it.key().toUtf8() +
               "\": " + QJsonDocument(it.value().toObject()).toJson(QJsonDocument::Compact);
    }
    // With no characters the brace closes on the same line, giving {}; otherwise it goes on a line
    // of its own.
    out += firstLine ? "}\n}\n" : "\n    }\n}\n";
    return out;
}

// The format and the version are checked before any character is read, so a file of another kind
// or version is refused as such and not for some detail in it.
Record fromJson(const QByteArray& document) {
    QJsonParseError error{};
    const QJsonDocument parsed = QJsonDocument::fromJson(document, &error);
    if (error.error != QJsonParseError::NoError)
        throw UnreadableRecord("not JSON: " + error.errorString().toStdString());
    if (!parsed.isObject())
        throw UnreadableRecord("not a JSON object");
    const QJsonObject root = parsed.object();
    if (root.value(QStringLiteral("format")).toString() != kFormat)
        throw UnreadableRecord("not a progress record");
    const QJsonValue version = root.value(QStringLiteral("version"));
    if (!version.isDouble() || version.toDouble() != kRecordVersion)
        throw UnreadableRecord("a version this program does not know");
    const QJsonValue characters = root.value(QStringLiteral("characters"));
    if (!characters.isObject())
        throw UnreadableRecord("no characters");
    // Starts with every entry empty, which is what characters absent from the file keep.
    Record record;
    const QJsonObject byCharacter = characters.toObject();
    for (auto it = byCharacter.begin(); it != byCharacter.end(); ++it) {
        const std::optional<int> position = positionOf(it.key());
        // An unknown key refuses the whole document: if it were skipped, the next save would write
        // the record back without it.
        if (!position)
            throw UnreadableRecord("not a character of the list: " + it.key().toStdString());
        if (!it.value().isObject())
            throw UnreadableRecord("not an object: " + it.key().toStdString());
        record.at(*position) = characterFrom(it.value().toObject());
    }
    return record;
}

} // namespace progress
