// The clip store: embedded clips viewed in place, opened and released as a table, written out to files
// safely on a bad disk, over a file someone is reading, or over whatever was planted at the name.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QtTest>

#include "catalogue/Catalogue.h"
#include "clips/ClipExport.h"
#include "clips/ClipStoreError.h"
#include "clips/ClipTable.h"
#include "clips/ResourceDirectory.h"

using namespace clips;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

std::span<const std::byte> asBytes(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())));
}

// The message of the ClipStoreError that `action` throws, or "" when it throws none.
QString errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const ClipStoreError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Runs `action` in a child process and returns the error message it raised there. Used where the
// test must change what the whole process may do: its user, its file-size limit.
QString errorInChild(const std::function<void()>& prepare, const std::function<void()>& action) {
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(out[0]);
        prepare();
        const std::string message = errorOf(action).toStdString();
        [[maybe_unused]] auto n = ::write(out[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(out[1]);
    QByteArray message;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(out[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(message);
}

// Everything in a folder, hidden entries included.
QStringList entriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mapped ranges of the running executable's own file.
QList<QPair<quintptr, quintptr>> executableMappings() {
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    QList<QPair<quintptr, quintptr>> ranges;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const QString text = QString::fromStdString(line);
        if (!text.endsWith(self))
            continue;
        const QStringList range = text.section(' ', 0, 0).split('-');
        ranges.append({range[0].toULongLong(nullptr, 16), range[1].toULongLong(nullptr, 16)});
    }
    return ranges;
}

} // namespace

class TestClipStore : public QObject {
    Q_OBJECT
private slots:
    void openAll_viewsEveryCommittedClipInPlace();
    void lookup_ignoresCase();
    void missingKey_stopsOpeningThere_data();
    void missingKey_stopsOpeningThere();
    void releaseAll_emptiesEverySlot();
    void export_overLongerFile_leavesExactCopy();
    void export_bareName_writesIntoWorkingFolder();
    void export_emptyClip_leavesEmptyFile();
    void export_returnsTheWrittenFile();
    void export_overWhatStandsAtTheName_replacesItNeverWritesThrough_data();
    void export_overWhatStandsAtTheName_replacesItNeverWritesThrough();
    void export_directoryAtTheName_reportsAndLeavesNothing();
    void export_readOnlyFolder_reportsFullPath();
    void export_stickyFolderWithAnotherUsersFile_reportsAndLeavesIt();
    void export_overFileOpenInAnotherProcess_itKeepsReadingTheOldClip();
    void export_writeFailsPartWay_leavesTheOldFileAndNothingElse_data();
    void export_writeFailsPartWay_leavesTheOldFileAndNothingElse();

private:
    QTemporaryDir m_dir;
};

void TestClipStore::openAll_viewsEveryCommittedClipInPlace() {
    ClipTable table;
    table.openAll(embeddedClips());

    const auto mappings = executableMappings();
    QVERIFY(!mappings.isEmpty());
    for (int clipIndex = 1; clipIndex <= catalogue::RSMaxNum; ++clipIndex) {
        const QString key = QString::fromUtf8(catalogue::clipKey(clipIndex));
        QVERIFY2(table.isOpen(clipIndex), qPrintable(key));
        const ClipStream& stream = table.stream(clipIndex);
        const QByteArray committed = readFile(QStringLiteral(KT_CLIP_DIR "/") + key + ".wmv");
        QVERIFY2(!committed.isEmpty(), qPrintable(key));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size())),
                 committed);

        const auto first = reinterpret_cast<quintptr>(stream.data());
        const auto last = first + stream.size() - 1;
        const bool inImage =
            std::ranges::any_of(mappings, [&](const auto& r) { return first >= r.first && last < r.second; });
        QVERIFY2(inImage, qPrintable(key + " is not viewed inside the executable's mapped image"));
    }
}

void TestClipStore::lookup_ignoresCase() {
    const auto upper = embeddedClips().find("KAHIRA");
    const auto asKeyed = embeddedClips().find("KAhira");
    const auto lower = embeddedClips().find("kahira");
    QVERIFY(upper && asKeyed && lower);
    QCOMPARE(upper->data(), lower->data());
    QCOMPARE(asKeyed->data(), lower->data());
    QVERIFY(!embeddedClips().find("KAhir"));
    QVERIFY(!embeddedClips().find("KAhiraX"));
    QCOMPARE(int(embeddedClips().resources().size()), catalogue::RSMaxNum);
}

void TestClipStore::missingKey_stopsOpeningThere_data() {
    QTest::addColumn<int>("missingIndex");
    QTest::newRow("first") << 1;
    QTest::newRow("ka") << 6;
    QTest::newRow("last") << catalogue::RSMaxNum;
}

void TestClipStore::missingKey_stopsOpeningThere() {
    QFETCH(int, missingIndex);
    static const std::byte clip[4]{};
    std::vector<Resource> resources;
    std::vector<std::string> names;
    names.reserve(catalogue::RSMaxNum);
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        if (i != missingIndex)
            names.emplace_back(catalogue::clipKey(i));
    for (const std::string& name : names)
        resources.push_back({name, clip});
    ClipTable table;

    const QString message = errorOf([&] { table.openAll(ResourceDirectory(resources)); });

    QCOMPARE(message, QString::fromUtf8(catalogue::clipKey(missingIndex)) + u" リソースが見つかりません"_qs);
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QCOMPARE(table.isOpen(i), i < missingIndex);
}

void TestClipStore::releaseAll_emptiesEverySlot() {
    ClipTable table;
    table.openAll(embeddedClips());
    const QString target = m_dir.filePath("released.wmv");

    table.releaseAll();

    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        QVERIFY(!table.isOpen(i));
    QCOMPARE(errorOf([&] { table.exportClip(6, target.toStdString()); }),
             u"KAhira リソースが見つかりません"_qs);
    QVERIFY(!QFile::exists(target));
    table.releaseAll(); // releasing an empty table is harmless
}

void TestClipStore::export_overLongerFile_leavesExactCopy() {
    ClipTable table;
    table.openAll(embeddedClips());
    const QString target = m_dir.filePath("temp1.wmv");
    const int longest = int(std::ranges::max_element(embeddedClips().resources(), {},
                                                     [](const Resource& r) { return r.bytes.size(); }) -
                            embeddedClips().resources().begin()) +
                        1;
    const int shortest = int(std::ranges::min_element(embeddedClips().resources(), {},
                                                      [](const Resource& r) { return r.bytes.size(); }) -
                             embeddedClips().resources().begin()) +
                         1;

    table.exportClip(longest, target.toStdString());
    table.exportClip(shortest, target.toStdString());

    const ClipStream& expected = table.stream(shortest);
    QCOMPARE(readFile(target),
             QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
    QCOMPARE(QFileInfo(target).permissions() & (QFile::WriteOther | QFile::WriteGroup), QFile::Permissions());
}

void TestClipStore::export_bareName_writesIntoWorkingFolder() {
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QByteArray clip("ASF bytes");

    exportToFile(asBytes(clip), "temp2.wmv");

    QDir::setCurrent(before);
    QCOMPARE(readFile(m_dir.filePath("temp2.wmv")), clip);
}

void TestClipStore::export_emptyClip_leavesEmptyFile() {
    const QString target = m_dir.filePath("empty.wmv");
    writeFile(target, "old content");
    exportToFile({}, target.toStdString());
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QFileInfo(target).size(), 0);
}

void TestClipStore::export_returnsTheWrittenFile() {
    const QString name = m_dir.filePath("returned.wmv");
    const QByteArray clip("the clip's bytes");

    const ExportedFile file = exportToFile(asBytes(clip), name.toStdString());

    QVERIFY(file.get() >= 0);
    struct stat opened {};
    struct stat named {};
    QCOMPARE(::fstat(file.get(), &opened), 0);
    QCOMPARE(::stat(name.toLocal8Bit().constData(), &named), 0);
    QCOMPARE(opened.st_ino, named.st_ino);
    QCOMPARE(opened.st_dev, named.st_dev);
    QByteArray read(clip.size(), '\0');
    QCOMPARE(::pread(file.get(), read.data(), std::size_t(read.size()), 0), ssize_t(clip.size()));
    QCOMPARE(read, clip);
    QVERIFY(::fcntl(file.get(), F_GETFD) & FD_CLOEXEC);
}

void TestClipStore::export_overWhatStandsAtTheName_replacesItNeverWritesThrough_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("symbolic link") << "symlink";
    QTest::newRow("hard link") << "hardlink";
    QTest::newRow("fifo") << "fifo";
    QTest::newRow("file read-only for us") << "readonly";
}

void TestClipStore::export_overWhatStandsAtTheName_replacesItNeverWritesThrough() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    const QString name = dir.filePath("temp1.wmv");
    const QString victim = elsewhere.filePath("precious.txt");
    writeFile(victim, "keep me");
    if (kind == "symlink")
        QVERIFY(QFile::link(victim, name));
    else if (kind == "hardlink")
        QCOMPARE(::link(victim.toLocal8Bit().constData(), name.toLocal8Bit().constData()), 0);
    else if (kind == "fifo")
        QCOMPARE(::mkfifo(name.toLocal8Bit().constData(), 0644), 0);
    else {
        writeFile(name, "an earlier clip");
        QCOMPARE(::chmod(name.toLocal8Bit().constData(), 0444), 0);
    }

    exportToFile(asBytes("new bytes"), name.toStdString());

    QCOMPARE(readFile(name), QByteArray("new bytes"));
    struct stat info {};
    QCOMPARE(::lstat(name.toLocal8Bit().constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    QCOMPARE(info.st_nlink, nlink_t(1));
    QCOMPARE(info.st_mode & 0777, mode_t(0644 & ~currentUmask()));
    QCOMPARE(readFile(victim), QByteArray("keep me"));
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp1.wmv"});
}

void TestClipStore::export_directoryAtTheName_reportsAndLeavesNothing() {
    QTemporaryDir dir;
    const QString name = dir.filePath("temp1.wmv");
    QVERIFY(QDir().mkdir(name));

    const QString message = errorOf([&] { exportToFile(asBytes("new bytes"), name.toStdString()); });

    QCOMPARE(message, u"ファイル \""_qs + name + u"\" を作成できません。"_qs +
                          QString::fromUtf8(std::strerror(EISDIR)));
    QVERIFY(QFileInfo(name).isDir());
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp1.wmv"});
}

void TestClipStore::export_readOnlyFolder_reportsFullPath() {
    QTemporaryDir dir;
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const std::string folder = dir.path().toStdString();
    // Root writes anywhere; the child gives up root first so that the folder's mode counts.
    const auto asOrdinaryUser = [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(4);
    };

    const QString message = errorInChild(asOrdinaryUser, [] { exportToFile(asBytes("clip"), "temp2.wmv"); });

    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(message, u"ファイル \""_qs + dir.path() + u"/temp2.wmv\" を作成できません。"_qs +
                          QString::fromUtf8(std::strerror(EACCES)));
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void TestClipStore::export_stickyFolderWithAnotherUsersFile_reportsAndLeavesIt() {
    // A folder everyone may write to but only owners may rename in, like /tmp: another user's file at
    // the name cannot be replaced, so the name cannot be used.
    if (::geteuid() != 0)
        QSKIP("another user's file can only be made by root");
    QTemporaryDir dir;
    QCOMPARE(::chmod(dir.path().toLocal8Bit().constData(), 01777), 0);
    const QString name = dir.filePath("temp2.wmv");
    writeFile(name, "root's file");
    const std::string folder = dir.path().toStdString();
    const auto asOrdinaryUser = [&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(3);
    };

    const QString message = errorInChild(asOrdinaryUser, [] { exportToFile(asBytes("clip"), "temp2.wmv"); });

    QCOMPARE(message, u"ファイル \""_qs + name + u"\" を作成できません。"_qs +
                          QString::fromUtf8(std::strerror(EPERM)));
    QCOMPARE(readFile(name), QByteArray("root's file"));
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp2.wmv"});
}

void TestClipStore::export_overFileOpenInAnotherProcess_itKeepsReadingTheOldClip() {
    // Another copy of the program playing the file: it does not stop the export, and the reader's file
    // is not touched.
    const QString name = m_dir.filePath("busy.wmv");
    writeFile(name, "being played");
    int opened[2], release[2], content[2];
    QVERIFY(::pipe(opened) == 0 && ::pipe(release) == 0 && ::pipe(content) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(name.toLocal8Bit().constData(), O_RDONLY);
        char byte = fd >= 0 ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(opened[1], &byte, 1);
        [[maybe_unused]] auto r = ::read(release[0], &byte, 1);
        char buffer[64] = {};
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        [[maybe_unused]] auto w2 = ::write(content[1], buffer, n > 0 ? std::size_t(n) : 0);
        ::_exit(0);
    }
    char answer = 0;
    QCOMPARE(::read(opened[0], &answer, 1), ssize_t(1));
    QCOMPARE(answer, 'y');

    const QString message = errorOf([&] { exportToFile(asBytes("other clip"), name.toStdString()); });

    [[maybe_unused]] auto w = ::write(release[1], "x", 1);
    char buffer[64] = {};
    const ssize_t n = ::read(content[0], buffer, sizeof buffer);
    ::waitpid(holder, nullptr, 0);
    for (int fd : {opened[0], opened[1], release[0], release[1], content[0], content[1]})
        ::close(fd);
    QCOMPARE(message, QString());
    QCOMPARE(readFile(name), QByteArray("other clip"));
    QCOMPARE(QByteArray(buffer, n > 0 ? n : 0), QByteArray("being played"));
}

void TestClipStore::export_writeFailsPartWay_leavesTheOldFileAndNothingElse_data() {
    QTest::addColumn<QByteArray>("before"); // empty: no file at the name
    QTest::newRow("no file before") << QByteArray();
    QTest::newRow("an earlier clip") << QByteArray("the earlier clip");
}

void TestClipStore::export_writeFailsPartWay_leavesTheOldFileAndNothingElse() {
    QFETCH(QByteArray, before);
    QTemporaryDir dir;
    const QString name = dir.filePath("full.wmv");
    if (!before.isEmpty())
        writeFile(name, before);
    const QByteArray clip(5000, 'c');
    const auto smallDisk = [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };

    const QString message = errorInChild(smallDisk, [&] { exportToFile(asBytes(clip), name.toStdString()); });

    QCOMPARE(message, u"ストリームへの書き込みエラー"_qs);
    QCOMPARE(QFile::exists(name), !before.isEmpty());
    QCOMPARE(readFile(name), before);
    QCOMPARE(entriesOf(dir.path()), before.isEmpty() ? QStringList() : QStringList{"full.wmv"});
}

QTEST_GUILESS_MAIN(TestClipStore)
#include "tst_clipstore.moc"
