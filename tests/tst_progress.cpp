// The learner's record: merging, its JSON file, and keeping it safe on disk (restarts, two copies at once,
// a save killed half-way, damaged files, folders that cannot be written).
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "catalogue/Catalogue.h"
#include "progress/RecordFile.h"
#include "progress/RecordJson.h"
#include "progress/Recorder.h"

using progress::Mark;
using progress::Record;
using progress::Recorder;
using progress::RecordFile;

// The data table of the mark test stores its values by meta-type; this lets addColumn<Mark> and
// QFETCH hold a Mark.
Q_DECLARE_METATYPE(progress::Mark)

namespace {

// Two neighbouring days, so that a test can tell the earliest date from the latest. The JSON tests
// search for this first date as the text "2026-12-14", so changing it means changing those strings
// too.
const QDate kMonday(2026, 12, 14);
const QDate kTuesday(2026, 12, 15);

// Gives the index that Record uses for a character, or -1 when the catalogue lacks it. Callers
// pass the result straight on, so they must name characters that are in the catalogue.
int positionOf(char16_t character) {
    const auto& all = catalogue::entries();
    for (std::size_t i = 0; i < all.size(); ++i)
        if (all[i].character == character)
            return static_cast<int>(i);
    return -1;
}

// A file that cannot be opened and an empty file both give empty bytes, so comparing with expected
// non-empty content also proves that the file is there.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Creates the file or replaces all of its content; the tests also use it to damage a record that
// has already been saved.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// Hidden and system entries are listed as well, so a leftover lock, half-made file or fifo cannot
// escape a comparison with the one expected name.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

// A record with something of every kind, on several characters and days.
Record sampleRecord() {
    Record record;
    // The two watchings of か matter elsewhere: the JSON rows edit a "count":2, a second save of
    // this record must give 4, and three more events in a child process must show 5.
    record.addWatched(positionOf(u'か'), kMonday);
    record.addWatched(positionOf(u'か'), kTuesday);
    record.addTraced(positionOf(u'か'), 2, kMonday);
    record.addTraced(positionOf(u'か'), 0, kTuesday);
    // The later day is added first here, so the dates have to come from comparing days and not
    // from the order of the calls.
    record.addWritten(positionOf(u'ぽ'), true, true, kTuesday);
    record.addWritten(positionOf(u'ぽ'), true, false, kMonday);
    record.addWritten(positionOf(u'８'), false, false, kMonday);
    record.addWatched(positionOf(u'ん'), kTuesday);
    return record;
}

// Every character with something of every kind: the largest record there is in practice.
Record fullRecord() {
    Record record;
    // The remainders vary the content: character 0 has strokes and endings right, 2 has only the
    // strokes right, and odd ones have neither. Endings are never right without the strokes,
    // because a multiple of 4 is even.
    for (int p = 0; p < catalogue::RSMaxNum; ++p) {
        record.addWatched(p, kMonday);
        record.addTraced(p, p % 3, kTuesday);
        record.addWritten(p, p % 2 == 0, p % 4 == 0, kTuesday);
    }
    return record;
}

// Events are processed between the looks at the condition, so signals queued for this thread can
// arrive meanwhile. After 20 seconds the check fails.
void waitFor(const std::function<bool()>& done) {
    QTRY_VERIFY_WITH_TIMEOUT(done(), 20000);
}

// The build must define this macro as a string literal holding the path of the helper program that
// the process tests start.
QString processPath() {
    return QStringLiteral(KT_PROGRESS_PROCESS);
}

// A folder an ordinary user (65534, when the test runs as root) may use.
void openToEveryone(const QString& folder) {
    // A temporary folder is made for its owner alone, so a child running as another user could
    // neither enter it nor write there without this.
    QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0777), 0);
}

// What is left of a finished child. The exit code has a meaning only when the status is a normal
// exit, which is why the kill test looks at the status instead.
struct Run {
    QProcess::ExitStatus status;
    int exitCode;
    QStringList lines;
};

// Runs the helper to its end, waiting up to two minutes, and gathers what it printed.
Run runProcess(const QStringList& arguments) {
    QProcess process;
    // Errors go straight to the test's own error output, where they can be read, and stay out of
    // the lines that the tests compare.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(processPath(), arguments);
    process.waitForFinished(120000);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // Skipping empty parts drops the piece after the final newline: "shown 100\n" gives one line,
    // not two.
    return {process.exitStatus(), process.exitCode(), out.split(u'\n', Qt::SkipEmptyParts)};
}

} // namespace

// The slots run in the order they are declared, so the grouping below decides what runs first. A
// slot ending in _data is not a test of its own: it fills the table for the slot of the same name,
// which then runs once for each row.
class TestProgress : public QObject {
    Q_OBJECT

private slots:
    void merge_addsCountsAndKeepsWidestDates();
    void mark_growsWithWhatWasDone_data();
    void mark_growsWithWhatWasDone();
    void json_roundTripsEveryPart();
    void json_refusesWhatIsNotARecord_data();
    void json_refusesWhatIsNotARecord();

    // In this process: the ones that start threads come before the first child process, which
    // ThreadSanitizer does not allow threads after.
    void record_survivesARestart();
    void recorder_keepsEventsThatArriveDuringASave();
    void recorder_survivesARestart();
    void damagedRecord_isSaidOnceInARun();
    void folderThatCannotBeMade_programRunsAndSaysSoOnce();
    void clear_putsTheRecordAsideAndStartsEmpty();

    // With processes of their own.
    void twoProcesses_inTurn_loseNothing();
    void twoProcesses_atOnce_loseNothing();
    void killedSave_leavesOldOrNewRecord_data();
    void killedSave_leavesOldOrNewRecord();
    void damagedRecord_isPutAsideAndStartsEmpty_data();
    void damagedRecord_isPutAsideAndStartsEmpty();
    void readOnlyFolder_programRunsAndSaysSoOnce();
};

void TestProgress::merge_addsCountsAndKeepsWidestDates() {
    Record a;
    a.addWatched(0, kTuesday);
    a.addTraced(0, 3, kTuesday);
    Record b;
    b.addWatched(0, kMonday);
    b.addWatched(0, kMonday);
    // Fewer strokes helped than in the other record, 1 against 3, so the merged minimum must come
    // from this side.
    b.addTraced(0, 1, kMonday);
    b.addWatched(5, kMonday);

    a.merge(b);

    // Watchings add up, 1 + 2 = 3, and the dates widen to Monday through Tuesday. Tracings add up
    // as well, 1 + 1 = 2, but the fewest helped is the smaller of 3 and 1. Neither tracing was
    // without help, so that count stays 0.
    const progress::CharacterRecord& entry = a.at(0);
    QCOMPARE(entry.watched.count, 3);
    QCOMPARE(entry.watched.first, kMonday);
    QCOMPARE(entry.watched.last, kTuesday);
    QCOMPARE(entry.traced.count, 2);
    QCOMPARE(entry.fewestHelped, 1);
    QCOMPARE(entry.tracedUnhelped, 0);
    QCOMPARE(a.at(5).watched.count, 1);
    QVERIFY(a.at(1).empty());
    // An empty record changes nothing, either way round.
    Record copy = a;
    copy.merge(Record{});
    QCOMPARE(copy, a);
    Record empty;
    empty.merge(a);
    QCOMPARE(empty, a);
}

// Each row holds a function that fills a record and the mark expected for character 0, so a new
// case needs only a new row.
void TestProgress::mark_growsWithWhatWasDone_data() {
    QTest::addColumn<std::function<void(Record&)>>("events");
    QTest::addColumn<Mark>("mark");
    using Events = std::function<void(Record&)>;
    QTest::newRow("nothing") << Events([](Record&) {}) << Mark::None;
    QTest::newRow("watched") << Events([](Record& r) { r.addWatched(0, kMonday); }) << Mark::Watched;
    QTest::newRow("traced with help")
        << Events([](Record& r) { r.addTraced(0, 4, kMonday); }) << Mark::Traced;
    QTest::newRow("written, a stroke wrong")
        << Events([](Record& r) { r.addWritten(0, false, false, kMonday); }) << Mark::Written;
    QTest::newRow("written, strokes right, an ending wrong")
        << Events([](Record& r) { r.addWritten(0, true, false, kMonday); }) << Mark::Written;
    // Endings on strokes that were not right do not count.
    QTest::newRow("written, a stroke wrong, endings right")
        << Events([](Record& r) { r.addWritten(0, false, true, kMonday); }) << Mark::Written;
    QTest::newRow("written, everything right")
        << Events([](Record& r) { r.addWritten(0, true, true, kMonday); }) << Mark::WrittenWithEndings;
    // The best result comes first and weaker ones follow on a later day: a mark must not drop
    // because of what is done afterwards.
    QTest::newRow("the best of several") << Events([](Record& r) {
        r.addWritten(0, true, true, kMonday);
        r.addWritten(0, false, false, kTuesday);
        r.addWatched(0, kTuesday);
    }) << Mark::WrittenWithEndings;
}

void TestProgress::mark_growsWithWhatWasDone() {
    QFETCH(std::function<void(Record&)>, events);
    QFETCH(Mark, mark);
    Record record;
    events(record);
    QCOMPARE(progress::markOf(record.at(0)), mark);
}

void TestProgress::json_roundTripsEveryPart() {
    const Record record = sampleRecord();

    const QByteArray json = progress::toJson(record);

    // Equality of whole records covers every count and date at once; the text searches below cover
    // only how the file looks to a reader.
    QCOMPARE(progress::fromJson(json), record);
    // A person can read it: the characters themselves, the version, the dates as dates.
    QVERIFY(QString::fromUtf8(json).contains(u"\"か\""_qs));
    // The spelling counts, including the space after the colon. The refusal rows look for this
    // same text in order to change it.
    QVERIFY(json.contains("\"version\": 1"));
    QVERIFY(json.contains("\"2026-12-14\""));
    QVERIFY(!QString::fromUtf8(json).contains(u"\"あ\""_qs)); // nothing done, nothing written
    // Takes every position in the catalogue through the JSON, so no character can be lost or
    // confused with another as a key.
    QCOMPARE(progress::fromJson(progress::toJson(fullRecord())), fullRecord());
    QCOMPARE(progress::fromJson(progress::toJson(Record{})), Record{});
}

// Most rows start from a good document and break one thing, so a refusal can be traced to that one
// rule.
void TestProgress::json_refusesWhatIsNotARecord_data() {
    QTest::addColumn<QByteArray>("document");
    const QByteArray good = progress::toJson(sampleRecord());
    // Changes only the first place where the text occurs. When the text is absent the whole run
    // stops, so a new JSON layout cannot leave a row without its intended damage.
    const auto edited = [&](const char* from, const char* to) {
        QByteArray copy = good;
        const qsizetype at = copy.indexOf(from);
        if (at < 0)
            qFatal("fixture text not found: %s", from);
        return copy.replace(at, qstrlen(from), to);
    };
    QTest::newRow("truncated") << good.left(good.size() / 2);
    QTest::newRow("empty") << QByteArray();
    // The literal is split after \x7f because E is a hexadecimal digit and would otherwise be read
    // as part of the escape.
    static constexpr char binary[] = "\x7f"
                                     "ELF\x02\x01\x01\0\0\0 not json";
    // The length is given because the bytes contain zeros, at which a plain conversion from a C
    // string would stop. The 1 taken off is the terminating zero.
    QTest::newRow("garbage") << QByteArray(binary, sizeof binary - 1);
    QTest::newRow("array") << QByteArray("[1, 2, 3]");
    QTest::newRow("another format") << edited("kanatrace50h-progress", "kanatrace50h-settings");
    QTest::newRow("newer version") << edited("\"version\": 1", "\"version\": 2");
    QTest::newRow("version as text") << edited("\"version\": 1", "\"version\": \"1\"");
    QTest::newRow("no version") << edited("\"version\": 1", "\"release\": 1");
    // Count and dates are in order here, so the unknown character is the only reason to refuse.
    QTest::newRow("character not in the list") << QByteArray(R"({"format": "kanatrace50h-progress",
        "version": 1, "characters": {"ア": {"watched": {"count": 1, "first": "2026-12-14",
        "last": "2026-12-14"}}}})");
    QTest::newRow("negative count") << edited("\"count\":2", "\"count\":-2");
    QTest::newRow("fractional count") << edited("\"count\":2", "\"count\":2.5");
    QTest::newRow("count as text") << edited("\"count\":2", "\"count\":\"2\"");
    QTest::newRow("not a date") << edited("\"2026-12-14\"", "\"yesterday\"");
    QTest::newRow("first after last") << QByteArray(R"({"format": "kanatrace50h-progress",
        "version": 1, "characters": {"あ": {"watched": {"count": 1, "first": "2026-12-15",
        "last": "2026-12-14"}}}})");
    // One writing with all strokes right is consistent; two with right endings out of one writing
    // is not.
    QTest::newRow("more endings right than writings") << QByteArray(R"({"format": "kanatrace50h-progress",
        "version": 1, "characters": {"あ": {"written": {"count": 1, "first": "2026-12-14",
        "last": "2026-12-14", "allStrokesRight": 1, "endingsRight": 2}}}})");
}

void TestProgress::json_refusesWhatIsNotARecord() {
    QFETCH(QByteArray, document);
    // Only this exception type, or one derived from it, passes. Returning an empty record for bad
    // input would fail the test.
    QVERIFY_THROWS_EXCEPTION(progress::UnreadableRecord, progress::fromJson(document));
}

void TestProgress::record_survivesARestart() {
    QTemporaryDir dir;
    // Neither of the two folder levels exists yet, so the save has to make both.
    const QString folder = dir.filePath("data/org.example");
    RecordFile(folder).save(sampleRecord());

    // A new RecordFile object is used for each step, so what is loaded can only have come from the
    // disk.
    const RecordFile::Loaded loaded = RecordFile(folder).load();

    QCOMPARE(loaded.record, sampleRecord());
    QVERIFY(loaded.canSave);
    QVERIFY(loaded.setAside.isEmpty());
    // Saving adds to what is there, whoever saved it.
    RecordFile(folder).save(sampleRecord());
    // Both saves hold two watchings of か, and 2 + 2 = 4 shows that the second was merged into the
    // file and did not replace it.
    QCOMPARE(RecordFile(folder).load().record.at(positionOf(u'か')).watched.count, 4);
    QCOMPARE(entriesOf(folder), QStringList{"progress.json"});
}

void TestProgress::recorder_keepsEventsThatArriveDuringASave() {
    QTemporaryDir dir;
    {
        // The inner scope ends the recorder before the file is read, so its destructor has
        // finished writing by then.
        Recorder recorder(dir.path());
        QSignalSpy changed(&recorder, &Recorder::changed);
        // Far faster than saves can follow: most come in while one is under way.
        for (int i = 0; i < 50; ++i)
            recorder.recordWatched(i % 3);
        // Of the numbers 0 to 49, 17 leave remainder 0, 17 leave 1 and 16 leave 2. The counts and
        // the 50 signals must be there at once, without waiting for the load or a save.
        QCOMPARE(recorder.record().at(0).watched.count, 17);
        QCOMPARE(changed.count(), 50);
        waitFor([&] { return recorder.isLoaded() && recorder.isSaved(); });
        // The same number after loading and saving: events merged into the file must not be
        // counted a second time when the result comes back.
        QCOMPARE(recorder.record().at(0).watched.count, 17);
        QCOMPARE(recorder.record().at(2).watched.count, 16);
    }
    const Record onDisk = RecordFile(dir.path()).load().record;
    QCOMPARE(onDisk.at(0).watched.count, 17);
    QCOMPARE(onDisk.at(1).watched.count, 17);
    QCOMPARE(onDisk.at(2).watched.count, 16);
}

void TestProgress::recorder_survivesARestart() {
    QTemporaryDir dir;
    {
        Recorder recorder(dir.path());
        // A fixed day lets the date be compared after the restart, whatever day the test runs on.
        recorder.setClock([] { return kTuesday; });
        recorder.recordWatched(positionOf(u'か'));
        recorder.recordTraced(positionOf(u'か'), 1);
        recorder.recordWritten(positionOf(u'ぽ'), true, true);
        // Gone at once: the destructor writes what is still pending.
    }
    Recorder again(dir.path());
    QSignalSpy notices(&again, &Recorder::notice);
    waitFor([&] { return again.isLoaded(); });

    QCOMPARE(progress::markOf(again.record().at(positionOf(u'か'))), Mark::Traced);
    QCOMPARE(progress::markOf(again.record().at(positionOf(u'ぽ'))), Mark::WrittenWithEndings);
    QCOMPARE(again.record().at(positionOf(u'か')).traced.last, kTuesday);
    QCOMPARE(again.record().at(positionOf(u'か')).fewestHelped, 1);
    // Reading a sound record must raise no message.
    QCOMPARE(notices.count(), 0);
}

void TestProgress::twoProcesses_inTurn_loseNothing() {
    QTemporaryDir dir;
    const Run first = runProcess({dir.path(), "watch", "4", "100"});
    // The first process has ended by now, so this one must load its 100 events and show 200 after
    // adding its own.
    const Run second = runProcess({dir.path(), "watch", "4", "100"});

    QCOMPARE(first.exitCode, 0);
    QCOMPARE(second.exitCode, 0);
    QCOMPARE(first.lines, QStringList{"shown 100"});
    QCOMPARE(second.lines, QStringList{"shown 200"});
    QCOMPARE(RecordFile(dir.path()).load().record.at(4).watched.count, 200);
}

void TestProgress::twoProcesses_atOnce_loseNothing() {
    QTemporaryDir dir;
    QProcess a;
    QProcess b;
    // The same character, each event saved on its own: every save races the other copy's.
    a.start(processPath(), {dir.path(), "watch", "7", "100"});
    // Started before either one is waited for, so that the two runs overlap.
    b.start(processPath(), {dir.path(), "watch", "7", "100"});
    QVERIFY(a.waitForFinished(120000));
    QVERIFY(b.waitForFinished(120000));

    QCOMPARE(a.exitCode(), 0);
    QCOMPARE(b.exitCode(), 0);
    QCOMPARE(RecordFile(dir.path()).load().record.at(7).watched.count, 200);
    // The last to finish has seen every one of the other's events as well.
    const int shownA = QString::fromUtf8(a.readAllStandardOutput()).trimmed().section(u' ', 1).toInt();
    const int shownB = QString::fromUtf8(b.readAllStandardOutput()).trimmed().section(u' ', 1).toInt();
    QCOMPARE(std::max(shownA, shownB), 200);
    // Whichever finished first may have missed some of the other's events, but never its own 100.
    QVERIFY(std::min(shownA, shownB) >= 100);
    QCOMPARE(entriesOf(dir.path()), QStringList{"progress.json"});
}

// Each row names the step of a save at which the child dies, and the count that must then be on
// disk. Until the rename the old file still stands, with 5; after it the new one does, with 6.
void TestProgress::killedSave_leavesOldOrNewRecord_data() {
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("countAfter");
    QTest::newRow("new file made") << "created" << 5;
    QTest::newRow("written, not synced") << "written" << 5;
    QTest::newRow("synced, not renamed") << "synced" << 5;
    QTest::newRow("renamed, folder not synced") << "renamed" << 6;
}

void TestProgress::killedSave_leavesOldOrNewRecord() {
    QFETCH(QString, point);
    QFETCH(int, countAfter);
    QTemporaryDir dir;
    Record old;
    for (int i = 0; i < 5; ++i)
        old.addWatched(3, kMonday);
    // A second character that the killed save does not touch, to show that the rest of the record
    // comes through whole.
    old.addTraced(10, 0, kMonday);
    RecordFile(dir.path()).save(old);

    const Run killed = runProcess({dir.path(), "kill-at", point, "3"});

    // Proves that the child really died at the chosen step. A normal exit would mean that the step
    // was never reached and the checks below said nothing.
    QCOMPARE(killed.status, QProcess::CrashExit);
    const RecordFile::Loaded loaded = RecordFile(dir.path()).load();
    QVERIFY2(loaded.setAside.isEmpty(), "the record was left broken");
    QCOMPARE(loaded.record.at(3).watched.count, countAfter);
    QCOMPARE(loaded.record.at(10), old.at(10));
    // The next save finds the lock of the killed process stale, and clears away its half-made file.
    RecordFile(dir.path()).save(Record{});
    // One name left means that both the lock and the half-made file are gone.
    QCOMPARE(entriesOf(dir.path()), QStringList{"progress.json"});
}

void TestProgress::damagedRecord_isPutAsideAndStartsEmpty_data() {
    QTest::addColumn<QString>("kind");
    // These names serve as row names and also choose the branches in the test, so a new kind needs
    // its own branches there unless a plain file with empty content is meant.
    const QStringList kinds{"truncated",         "garbage",       "newer version", "directory",
                            "symlink elsewhere", "no permission", "fifo"};
    for (const QString& kind : kinds)
        QTest::newRow(kind.toUtf8().constData()) << kind;
}

void TestProgress::damagedRecord_isPutAsideAndStartsEmpty() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    openToEveryone(dir.path());
    const QString path = dir.filePath("progress.json");
    const QByteArray good = progress::toJson(sampleRecord());
    // Stays empty for the directory and the fifo, which are made without it.
    QByteArray content;
    if (kind == "truncated") {
        content = good.left(good.size() - 20);
    } else if (kind == "garbage") {
        content = QByteArray(300, '\0') + "\xff\xfe junk";
    } else if (kind == "newer version") {
        // Whole and well formed apart from its version number. It too must be put aside and not
        // overwritten, so that the program that wrote it could still use it.
        content = good;
        content.replace("\"version\": 1", "\"version\": 2");
    } else if (kind == "symlink elsewhere") {
        // The link leads to a good record, yet the test expects it to be put aside like the
        // damaged ones: being a link is enough.
        content = good;
    } else if (kind == "no permission") {
        content = good;
    }
    const QString target = elsewhere.filePath("someone-elses.json");
    if (kind == "directory") {
        QVERIFY(QDir().mkdir(path));
        writeAll(path + "/inside", "kept");
    } else if (kind == "symlink elsewhere") {
        writeAll(target, content);
        QVERIFY(QFile::link(target, path));
    } else if (kind == "fifo") {
        // Opening a fifo for reading normally blocks until someone writes, so a load that simply
        // opened the path would hang here.
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    } else {
        writeAll(path, content);
    }
    // Done only after the content is written, because an ordinary user could not open the file for
    // writing once its mode is 0.
    if (kind == "no permission")
        QCOMPARE(::chmod(QFile::encodeName(path).constData(), 0), 0);

    // As an ordinary user, so that the missing permission counts when the test runs as root.
    const Run run = runProcess({"--as-nobody", dir.path(), "load-save", "0"});

    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.lines.size(), 2);
    // The line has four fields: the word load, whether saving is possible, the name the old entry
    // was given, and a count from the loaded record. The size is checked before any field is used.
    const QStringList load = run.lines[0].split(u' ');
    QCOMPARE(load.size(), 4);
    QCOMPARE(load[0], "load");
    QCOMPARE(load[1], "1"); // the folder can be written
    QCOMPARE(load[3], "0"); // starts empty
    const QString aside = dir.filePath(load[2]);
    QVERIFY2(load[2].startsWith("progress.json.unreadable-"), qPrintable(load[2]));
    QCOMPARE(run.lines[1], "saved 1"); // and a new record goes on from there
    // What was there is kept as it was, under the new name.
    if (kind == "directory") {
        QVERIFY(QFileInfo(aside).isDir());
        QCOMPARE(readAll(aside + "/inside"), "kept");
    } else if (kind == "symlink elsewhere") {
        // The link itself was renamed and still points to the same place; the file it leads to
        // must keep its bytes.
        QCOMPARE(QFileInfo(aside).symLinkTarget(), target);
        QCOMPARE(readAll(target), content);
    } else if (kind == "fifo") {
        // The type is asked for without opening the entry, since reading a fifo could block. The
        // word struct is needed because a function has the same name.
        struct stat info {};
        QCOMPARE(::lstat(QFile::encodeName(aside).constData(), &info), 0);
        QVERIFY(S_ISFIFO(info.st_mode));
    } else {
        // In the no permission case the file still has mode 0 under its new name, so it is made
        // readable before its bytes are compared.
        QCOMPARE(::chmod(QFile::encodeName(aside).constData(), 0644), 0);
        QCOMPARE(readAll(aside), content);
    }
    const Record fresh = RecordFile(dir.path()).load().record;
    // The single event that the child saved, and nothing rescued from the sample record, whose か
    // had two watchings.
    QCOMPARE(fresh.at(0).watched.count, 1);
    QCOMPARE(fresh.at(positionOf(u'か')).watched.count, 0);
}

void TestProgress::damagedRecord_isSaidOnceInARun() {
    QTemporaryDir dir;
    // Cut off in the middle of a key, so the first load already meets a damaged file.
    writeAll(dir.filePath("progress.json"), "{\"format\": \"kanatrace50h-progress\", \"vers");
    Recorder recorder(dir.path());
    QSignalSpy notices(&recorder, &Recorder::notice);
    waitFor([&] { return recorder.isLoaded(); });
    recorder.recordWatched(1);
    // The first event must be on disk before the file is damaged again; otherwise both events
    // could end up in one save.
    waitFor([&] { return recorder.isSaved(); });
    // Damaged again behind the program's back: put aside again, but not said again.
    writeAll(dir.filePath("progress.json"), "garbage");
    recorder.recordWatched(1);
    waitFor([&] { return recorder.isSaved(); });

    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), Recorder::unreadableNotice());
    // The first event was in the file that was overwritten with garbage, so the new file holds
    // only the second.
    QCOMPARE(RecordFile(dir.path()).load().record.at(1).watched.count, 1);
    // Both damaged files are kept, each under a name of its own.
    const QStringList aside = QDir(dir.path()).entryList({"progress.json.unreadable-*"}, QDir::Files);
    QCOMPARE(aside.size(), 2);
    QStringList contents;
    for (const QString& name : aside)
        contents << QString::fromUtf8(readAll(dir.filePath(name)));
    QVERIFY(contents.contains("garbage"));
}

void TestProgress::readOnlyFolder_programRunsAndSaysSoOnce() {
    QTemporaryDir dir;
    RecordFile(dir.path()).save(sampleRecord());
    const QByteArray before = readAll(dir.filePath("progress.json"));
    // Comes after the save, which needs to write here. Others can still enter and read, but the
    // mode does not hold back root, hence the ordinary user in the child.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0555), 0);

    const Run run = runProcess({"--as-nobody", dir.path(), "watch", QString::number(positionOf(u'か')), "3"});

    // Put back before the results are checked: a failed check leaves the function at once, and the
    // temporary folder can only be emptied when it is writable.
    QCOMPARE(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
    QCOMPARE(run.exitCode, 0);
    // The record there is read and shown, the new events are shown for the run, the folder is left alone.
    QCOMPARE(run.lines, (QStringList{"notice " + Recorder::notKeptNotice(), "shown 5"}));
    QCOMPARE(readAll(dir.filePath("progress.json")), before);
    QCOMPARE(entriesOf(dir.path()), QStringList{"progress.json"});
}

void TestProgress::folderThatCannotBeMade_programRunsAndSaysSoOnce() {
    QTemporaryDir dir;
    // No folder can be made beneath a plain file, not even by root, so this failure does not
    // depend on who runs the test.
    writeAll(dir.filePath("share"), "a file where the data folder's parent should be");
    Recorder recorder(dir.filePath("share/org.example"));
    QSignalSpy notices(&recorder, &Recorder::notice);
    QSignalSpy saved(&recorder, &Recorder::saved);
    waitFor([&] { return recorder.isLoaded(); });
    recorder.recordWatched(0);
    // The signal comes after a failed attempt too. Waiting for it gives the second event an
    // attempt of its own, so the single notice is tested against two failures.
    waitFor([&] { return saved.count() == 1; });
    recorder.recordWatched(0);
    waitFor([&] { return saved.count() == 2; });

    // The events stay in the run, waiting for a folder that takes them.
    QCOMPARE(recorder.record().at(0).watched.count, 2);
    QVERIFY(!recorder.isSaved());
    QCOMPARE(notices.count(), 1);
    QCOMPARE(notices.at(0).at(0).toString(), Recorder::notKeptNotice());
    QCOMPARE(readAll(dir.filePath("share")), "a file where the data folder's parent should be");
}

void TestProgress::clear_putsTheRecordAsideAndStartsEmpty() {
    QTemporaryDir dir;
    RecordFile(dir.path()).save(sampleRecord());
    {
        Recorder recorder(dir.path());
        waitFor([&] { return recorder.isLoaded(); });
        QVERIFY(!recorder.record().empty());
        QSignalSpy cleared(&recorder, &Recorder::cleared);
        // Recorded just before the clear and not waited for, so it may still be unsaved when the
        // clear begins. It has to end up in the old record.
        recorder.recordWatched(0);

        recorder.clear();

        // Memory is emptied at once, while the file is moved later and announced by the signal.
        // The check is repeated after the signal because the old events must not come back with
        // the finished work.
        QVERIFY(recorder.record().empty());
        QVERIFY(cleared.wait(20000));
        QVERIFY(recorder.record().empty());
        // Belongs to the new record; the recorder's destructor writes it at the end of this scope.
        recorder.recordWatched(9);
    }
    const Record after = RecordFile(dir.path()).load().record;
    Record expected;
    expected.addWatched(9, QDate::currentDate());
    // The whole record is compared, so anything left over from before the clear would show.
    QCOMPARE(after, expected);
    const QStringList aside = QDir(dir.path()).entryList({"progress.json.old-*"}, QDir::Files);
    QCOMPARE(aside.size(), 1);
    // The old record, with the event saved just before the clear.
    Record old = sampleRecord();
    old.addWatched(0, QDate::currentDate());
    // Parsing the file that was put aside shows that it is still a complete record, which could be
    // read again.
    QCOMPARE(progress::fromJson(readAll(dir.filePath(aside[0]))), old);
}

// Runs with an event loop but without a graphical application, so no display is needed.
QTEST_GUILESS_MAIN(TestProgress)
#include "tst_progress.moc"
