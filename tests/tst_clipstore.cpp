// The clip store: embedded clips viewed in place, opened and released as a table, written out to files
// safely on a bad disk, over a file someone is reading, or over whatever was planted at the name.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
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
#include "clips/SystemReason.h"

using namespace clips;

// Data rows carry a SaveStep through addColumn and QFETCH, which find the value by its meta type.
// The macro specialises a Qt template, so it has to stand outside any namespace.
Q_DECLARE_METATYPE(clips::SaveStep)

namespace {

// An unreadable file and an empty one both come back as empty bytes. Tests that expect empty
// content therefore check separately whether the file exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed QVERIFY returns from this helper, not from the test that called it: the test is marked
// as failed but runs on. The bytes are flushed when `file` goes out of scope.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// The span borrows the array's memory. A temporary, as in asBytes("clip"), lives until the end of
// the full expression, long enough for the export call around it but not for a span kept in a
// variable.
std::span<const std::byte> asBytes(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())));
}

// The message of the ClipStoreError that `action` throws, or "" when it throws none.
QString errorOf(const std::function<void()>& action) {
    // Other exception types pass through, so an unexpected failure is not mistaken for a store
    // error. Comparing the result with an empty string is how tests assert success.
    try {
        action();
    } catch (const ClipStoreError& e) {
        return QString::fromUtf8(e.what());
    }
    return {};
}

// Runs `action` in a child process and returns what it wrote back. Used where the test must change what
// the whole process may do: its user, its limits, its mounts.
QString answerFromChild(const std::function<void()>& prepare, const std::function<std::string()>& action) {
    // The child writes its answer to out[1] and the parent reads it from out[0].
    int out[2];
    if (::pipe(out) != 0)
        return "pipe failed";
    // After the fork the child works on a copy of memory, so changes to variables captured by
    // reference do not reach the parent. Changes on disk do.
    const pid_t child = ::fork();
    // The child leaves through _exit and never unwinds the test's stack. Otherwise the destructor
    // of a QTemporaryDir would delete a folder the parent is still using.
    if (child == 0) {
        ::close(out[0]);
        // If `prepare` ends the child, nothing is written and the caller gets an empty string.
        // Callers therefore expect some definite text, which a failed preparation cannot match.
        prepare();
        const std::string message = action();
        [[maybe_unused]] auto n = ::write(out[1], message.data(), message.size());
        ::_exit(0);
    }
    ::close(out[1]);
    // The parent has closed its own copy of the writing end, so read returns 0 once the child is
    // gone. With that copy open the loop would wait forever.
    QByteArray message;
    char buffer[512];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        message.append(buffer, n);
    ::close(out[0]);
    // Waiting comes after reading: a child with more to say than the pipe holds would block in
    // write while the parent blocked here. The wait also keeps the child from staying behind as a
    // zombie.
    int status = 0;
    ::waitpid(child, &status, 0);
    return QString::fromUtf8(message);
}

// The error message `action` raises in a child process prepared by `prepare`.
QString errorInChild(const std::function<void()>& prepare, const std::function<void()>& action) {
    // The text crosses the pipe as UTF-8 and is decoded as UTF-8 on the other side, so the
    // Japanese messages arrive unchanged.
    return answerFromChild(prepare, [&] { return errorOf(action).toStdString(); });
}

// In a child process: a mount namespace of its own with a small RAM disk at `folder`, which then is the
// working folder. Needs root; the child ends at once when it cannot.
std::function<void()> smallDiskAt(const std::string& folder, int kilobytes) {
    // Captured by value because the returned function runs after this call has ended.
    return [=] {
        const std::string size = "size=" + std::to_string(kilobytes) + "k";
        // The order matters. The child first gets its own mount namespace, then marks the mounts
        // private so that nothing it mounts spreads back to the parent. The folder is entered
        // last: a working folder entered before the mount would still be the one underneath, not
        // the RAM disk.
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", folder.c_str(), "tmpfs", 0, size.c_str()) != 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(3);
    };
}

bool canMountInChild() {
    QTemporaryDir probe;
    // This runs the very preparation the disk tests use. "ok" comes back only if each step of it
    // worked, as a failed step ends the child with nothing written. Ordinary users are ruled out
    // before any fork.
    return ::geteuid() == 0 && answerFromChild(smallDiskAt(probe.path().toStdString(), 64),
                                               [] { return std::string("ok"); }) == "ok";
}

void setAge(const QString& path, int seconds) {
    // Access and modification time are both set to `seconds` before now.
    const timespec then{::time(nullptr) - seconds, 0};
    const timespec times[2] = {then, then};
    // NOFOLLOW ages a symbolic link itself, not the file it points to.
    QCOMPARE(::utimensat(AT_FDCWD, path.toLocal8Bit().constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Everything in a folder, hidden entries included.
QStringList entriesOf(const QString& folder) {
    // The System flag brings in fifos and broken links, which QDir otherwise leaves out. Sorting
    // by name lets callers compare the result with a literal list.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

mode_t currentUmask() {
    // The mask can only be read by setting a new one, so it is 0 for a moment and then put back. A
    // file created by another thread in between would get wider permissions than usual.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// The mapped ranges of the running executable's own file.
QList<QPair<quintptr, quintptr>> executableMappings() {
    // The maps list shows the resolved path, so the link has to be resolved before the two can be
    // compared.
    const QString self = QFileInfo("/proc/self/exe").canonicalFilePath();
    QList<QPair<quintptr, quintptr>> ranges;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const QString text = QString::fromStdString(line);
        // Skips shared libraries, heap, stack and anonymous memory, whose lines do not end in the
        // executable's path.
        if (!text.endsWith(self))
            continue;
        // The first field holds two hexadecimal addresses: "00400000-00452000 r-xp ..." gives the
        // pair 0x400000 and 0x452000. The second is one past the last mapped byte.
        const QStringList range = text.section(' ', 0, 0).split('-');
        ranges.append({range[0].toULongLong(nullptr, 16), range[1].toULongLong(nullptr, 16)});
    }
    return ranges;
}

} // namespace

// QtTest runs the private slots in the order they are declared. A slot ending in _data is not a
// test itself: it fills the rows for the slot of the same name, which then runs once per row.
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
    void export_fullDisk_saysTheDiskIsFull();
    void export_workingFolderDeleted_namesTheFolderItWas();
    void export_killedBetweenWriteAndRename_leavesNoFileForLong_data();
    void export_killedBetweenWriteAndRename_leavesNoFileForLong();
    void export_removesOnlyOurOwnOldLeftovers();
    void systemReason_isOurJapaneseForWhatHappensHere_data();
    void systemReason_isOurJapaneseForWhatHappensHere();
    void firstPlace_badPlaceGoesOnToTheNext_data();
    void firstPlace_badPlaceGoesOnToTheNext();
    void firstPlace_noPlaceWorks_saysWhereItTried();
    void firstPlace_outOfDescriptors_triesNoOtherPlace();
    void firstPlace_roomForOneClipOnly_playsFromTheCacheFolder();
    void cacheFolder_isThisUsersAlone_data();
    void cacheFolder_isThisUsersAlone();
    void userCacheFolder_followsXdgThenHome_data();
    void userCacheFolder_followsXdgThenHome();

private:
    // One folder shared by several tests for the life of the object, so each of them uses file
    // names of its own. Tests that check a folder's whole listing make a separate QTemporaryDir.
    QTemporaryDir m_dir;
};

void TestClipStore::openAll_viewsEveryCommittedClipInPlace() {
    ClipTable table;
    table.openAll(embeddedClips());

    const auto mappings = executableMappings();
    QVERIFY(!mappings.isEmpty());
    // Clip numbers start at 1 and include RSMaxNum.
    for (int clipIndex = 1; clipIndex <= catalogue::RSMaxNum; ++clipIndex) {
        const QString key = QString::fromUtf8(catalogue::clipKey(clipIndex));
        QVERIFY2(table.isOpen(clipIndex), qPrintable(key));
        const ClipStream& stream = table.stream(clipIndex);
        // The yardstick is the clip file in KT_CLIP_DIR, named after the catalogue key. It must
        // not be empty, or two missing clips would count as equal.
        const QByteArray committed = readFile(QStringLiteral(KT_CLIP_DIR "/") + key + ".wmv");
        QVERIFY2(!committed.isEmpty(), qPrintable(key));
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(stream.data()), qsizetype(stream.size())),
                 committed);

        // Equal bytes could also come from a copy on the heap, so the address is checked too.
        const auto first = reinterpret_cast<quintptr>(stream.data());
        // This is the address of the last byte itself. The comparison above has already shown that
        // the size is not 0, so the subtraction cannot wrap.
        const auto last = first + stream.size() - 1;
        // Both ends must fall in the same range. A clip of 0x100 bytes at 0x401000 ends at
        // 0x4010ff, which still fits a range whose end is 0x401100.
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
    // These compare pointers, not contents: the three spellings have to lead to the same embedded
    // bytes.
    QCOMPARE(upper->data(), lower->data());
    QCOMPARE(asKeyed->data(), lower->data());
    // A key one letter short and a key one letter long must both miss, which rules out matching by
    // prefix.
    QVERIFY(!embeddedClips().find("KAhir"));
    QVERIFY(!embeddedClips().find("KAhiraX"));
    // The directory holds as many entries as there are clip numbers, so an extra clip without a
    // number fails here.
    QCOMPARE(int(embeddedClips().resources().size()), catalogue::RSMaxNum);
}

// The first and last rows test the two ends: nothing opened at all, and everything opened but one.
void TestClipStore::missingKey_stopsOpeningThere_data() {
    QTest::addColumn<int>("missingIndex");
    QTest::newRow("first") << 1;
    QTest::newRow("ka") << 6;
    QTest::newRow("last") << catalogue::RSMaxNum;
}

void TestClipStore::missingKey_stopsOpeningThere() {
    QFETCH(int, missingIndex);
    // The same four bytes serve as every clip, since this test looks only at keys and open slots.
    static const std::byte clip[4]{};
    std::vector<Resource> resources;
    std::vector<std::string> names;
    // The names are all in place before the first resource is built from one, so no string moves
    // while a resource may be referring to it.
    names.reserve(catalogue::RSMaxNum);
    for (int i = 1; i <= catalogue::RSMaxNum; ++i)
        if (i != missingIndex)
            names.emplace_back(catalogue::clipKey(i));
    for (const std::string& name : names)
        resources.push_back({name, clip});
    ClipTable table;

    const QString message = errorOf([&] { table.openAll(ResourceDirectory(resources)); });

    QCOMPARE(message, QString::fromUtf8(catalogue::clipKey(missingIndex)) + u" リソースが見つかりません"_qs);
    // Opening goes in clip order and keeps what it opened before the failure. With clip 6 missing,
    // slots 1 to 5 are open and slot 6 onwards is closed; with clip 1 missing, none is open.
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
    // A released slot gives the same error as a clip that was never found, and it is raised before
    // a file is made at the target.
    QCOMPARE(errorOf([&] { table.exportClip(6, target.toStdString()); }),
             u"KAhira リソースが見つかりません"_qs);
    QVERIFY(!QFile::exists(target));
    table.releaseAll(); // releasing an empty table is harmless
}

void TestClipStore::export_overLongerFile_leavesExactCopy() {
    ClipTable table;
    table.openAll(embeddedClips());
    const QString target = m_dir.filePath("temp1.wmv");
    // Subtracting begin() gives a position from 0, and adding 1 turns it into a clip number. This
    // counts on the directory listing its clips in clip-number order.
    const int longest = int(std::ranges::max_element(embeddedClips().resources(), {},
                                                     [](const Resource& r) { return r.bytes.size(); }) -
                            embeddedClips().resources().begin()) +
                        1;
    const int shortest = int(std::ranges::min_element(embeddedClips().resources(), {},
                                                      [](const Resource& r) { return r.bytes.size(); }) -
                             embeddedClips().resources().begin()) +
                         1;

    // The longest clip goes first so that the shortest cannot cover it. Writing into the old file
    // without cutting it off would leave the longer clip's tail behind.
    table.exportClip(longest, target.toStdString());
    table.exportClip(shortest, target.toStdString());

    const ClipStream& expected = table.stream(shortest);
    QCOMPARE(readFile(target),
             QByteArray(reinterpret_cast<const char*>(expected.data()), qsizetype(expected.size())));
    // Neither the group nor others may write to the exported file.
    QCOMPARE(QFileInfo(target).permissions() & (QFile::WriteOther | QFile::WriteGroup), QFile::Permissions());
}

void TestClipStore::export_bareName_writesIntoWorkingFolder() {
    const QString before = QDir::currentPath();
    // A bare name is resolved against the working folder, so the test moves there for the export.
    QVERIFY(QDir::setCurrent(m_dir.path()));
    const QByteArray clip("ASF bytes");

    exportToFile(asBytes(clip), "temp2.wmv");

    // The old folder is restored before the comparison, because a failed QCOMPARE returns at once
    // and later tests would start in the wrong place.
    QDir::setCurrent(before);
    QCOMPARE(readFile(m_dir.filePath("temp2.wmv")), clip);
}

void TestClipStore::export_emptyClip_leavesEmptyFile() {
    const QString target = m_dir.filePath("empty.wmv");
    writeFile(target, "old content");
    exportToFile({}, target.toStdString());
    // The existence check is needed because QFileInfo reports size 0 for a missing file as well.
    QVERIFY(QFileInfo::exists(target));
    QCOMPARE(QFileInfo(target).size(), 0);
}

void TestClipStore::export_returnsTheWrittenFile() {
    const QString name = m_dir.filePath("returned.wmv");
    const QByteArray clip("the clip's bytes");

    // The returned object holds an open descriptor. It is kept in a variable so that the
    // descriptor can be examined below.
    const ExportedFile file = exportToFile(asBytes(clip), name.toStdString());

    QVERIFY(file.get() >= 0);
    struct stat opened {};
    struct stat named {};
    QCOMPARE(::fstat(file.get(), &opened), 0);
    QCOMPARE(::stat(name.toLocal8Bit().constData(), &named), 0);
    // An inode number is unique only within one device, so both numbers are needed to show that
    // the descriptor and the name lead to the same file.
    QCOMPARE(opened.st_ino, named.st_ino);
    QCOMPARE(opened.st_dev, named.st_dev);
    QByteArray read(clip.size(), '\0');
    // pread takes its own offset, so the check does not depend on where writing left the file
    // position. It also shows that the descriptor can be read from.
    QCOMPARE(::pread(file.get(), read.data(), std::size_t(read.size()), 0), ssize_t(clip.size()));
    QCOMPARE(read, clip);
    // With this flag the descriptor is closed in any program started later through exec.
    QVERIFY(::fcntl(file.get(), F_GETFD) & FD_CLOEXEC);
}

// Writing through either link would change a file elsewhere, and opening a fifo for writing would
// wait for a reader. The read-only file would refuse an ordinary user's open, though it can be
// replaced.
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
    // The victim sits in a second folder so that the final listing of the first shows just what
    // the export left there.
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
        // Replacing a name needs permission on the folder, not on the file, so mode 0444 must not
        // stop the export.
        QCOMPARE(::chmod(name.toLocal8Bit().constData(), 0444), 0);
    }

    exportToFile(asBytes("new bytes"), name.toStdString());

    QCOMPARE(readFile(name), QByteArray("new bytes"));
    struct stat info {};
    // lstat looks at the name itself. With stat, a link left in place would pass as a regular
    // file.
    QCOMPARE(::lstat(name.toLocal8Bit().constData(), &info), 0);
    QVERIFY(S_ISREG(info.st_mode));
    // A link count of 1 shows that the name no longer shares its file with the victim.
    QCOMPARE(info.st_nlink, nlink_t(1));
    // The new file gets the mode an ordinary create would give: a umask of 022 leaves 0644, and
    // 077 leaves 0600.
    QCOMPARE(info.st_mode & 0777, mode_t(0644 & ~currentUmask()));
    QCOMPARE(readFile(victim), QByteArray("keep me"));
    // No temporary file is left beside the clip.
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp1.wmv"});
}

void TestClipStore::export_directoryAtTheName_reportsAndLeavesNothing() {
    QTemporaryDir dir;
    const QString name = dir.filePath("temp1.wmv");
    // A file cannot be renamed over a directory, not even over an empty one, so this name cannot
    // be taken.
    QVERIFY(QDir().mkdir(name));

    const QString message = errorOf([&] { exportToFile(asBytes("new bytes"), name.toStdString()); });

    QCOMPARE(message, u"ファイル \""_qs + name + u"\" を作成できません。同じ名前のフォルダーがあります"_qs);
    QVERIFY(QFileInfo(name).isDir());
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp1.wmv"});
}

void TestClipStore::export_readOnlyFolder_reportsFullPath() {
    QTemporaryDir dir;
    // Mode 0555: the folder can be entered and listed by anyone, which the child needs for its
    // chdir, but nothing can be created in it.
    QVERIFY(QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                                  QFile::ExeOther | QFile::ReadGroup | QFile::ExeGroup));
    const std::string folder = dir.path().toStdString();
    // Root writes anywhere; the child gives up root first so that the folder's mode counts.
    const auto asOrdinaryUser = [&] {
        // The group goes first, because a process that has given up root may no longer change it.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(3);
        if (::chdir(folder.c_str()) != 0)
            ::_exit(4);
    };

    // The export gets a bare name, while the message below must hold the full path, so the folder
    // has to be worked out when the error is built.
    const QString message = errorInChild(asOrdinaryUser, [] { exportToFile(asBytes("clip"), "temp2.wmv"); });

    // Write permission comes back before the comparisons, since a failed one returns early and the
    // temporary folder still has to be removed.
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(message, u"ファイル \""_qs + dir.path() +
                          u"/temp2.wmv\" を作成できません。このフォルダーに書き込む権限がありません"_qs);
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void TestClipStore::export_stickyFolderWithAnotherUsersFile_reportsAndLeavesIt() {
    // A folder everyone may write to but only owners may rename in, like /tmp: another user's file at
    // the name cannot be replaced, so the name cannot be used.
    if (::geteuid() != 0)
        QSKIP("another user's file can only be made by root");
    QTemporaryDir dir;
    // The leading 1 is the sticky bit. Anyone may create files here, but a name can be replaced
    // only by the owner of the file, the owner of the folder or root.
    QCOMPARE(::chmod(dir.path().toLocal8Bit().constData(), 01777), 0);
    const QString name = dir.filePath("temp2.wmv");
    writeFile(name, "root's file");
    const std::string folder = dir.path().toStdString();
    const auto asOrdinaryUser = [&] {
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::chdir(folder.c_str()) != 0)
            ::_exit(3);
    };

    const QString message = errorInChild(asOrdinaryUser, [] { exportToFile(asBytes("clip"), "temp2.wmv"); });

    QCOMPARE(message,
             u"ファイル \""_qs + name + u"\" を作成できません。このフォルダーに書き込む権限がありません"_qs);
    QCOMPARE(readFile(name), QByteArray("root's file"));
    // The child may create a file in this folder, so the failure comes at the renaming step. The
    // listing shows that the new file was cleared away again.
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp2.wmv"});
}

void TestClipStore::export_overFileOpenInAnotherProcess_itKeepsReadingTheOldClip() {
    // Another copy of the program playing the file: it does not stop the export, and the reader's file
    // is not touched.
    const QString name = m_dir.filePath("busy.wmv");
    writeFile(name, "being played");
    // Three pipes fix the order of events: `opened` says the child has the file open, `release`
    // lets it read on, and `content` brings back what it read. Without them the export could
    // finish before the child opened the file.
    int opened[2], release[2], content[2];
    QVERIFY(::pipe(opened) == 0 && ::pipe(release) == 0 && ::pipe(content) == 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(name.toLocal8Bit().constData(), O_RDONLY);
        char byte = fd >= 0 ? 'y' : 'n';
        [[maybe_unused]] auto w = ::write(opened[1], &byte, 1);
        [[maybe_unused]] auto r = ::read(release[0], &byte, 1);
        char buffer[64] = {};
        // The descriptor belongs to the file that stood at the name before the export. Renaming
        // another file over it takes away the name, but the contents last as long as someone has
        // them open.
        const ssize_t n = ::pread(fd, buffer, sizeof buffer, 0);
        [[maybe_unused]] auto w2 = ::write(content[1], buffer, n > 0 ? std::size_t(n) : 0);
        ::_exit(0);
    }
    char answer = 0;
    QCOMPARE(::read(opened[0], &answer, 1), ssize_t(1));
    QCOMPARE(answer, 'y');

    const QString message = errorOf([&] { exportToFile(asBytes("other clip"), name.toStdString()); });

    // The child is released and waited for before any result is compared. A failed comparison
    // would return and leave it blocked on the pipe.
    [[maybe_unused]] auto w = ::write(release[1], "x", 1);
    char buffer[64] = {};
    // One read is enough: the child sends its 12 bytes in a single write.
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
        // By default this signal kills a process that goes past its file-size limit. When it is
        // ignored, the write fails with EFBIG instead, and that becomes the error under test.
        std::signal(SIGXFSZ, SIG_IGN);
        // The limit of 1000 bytes lets the first part of the 5000-byte clip through, so the
        // failure comes in the middle of writing. Pipes are not subject to it, so the message
        // still reaches the parent.
        const rlimit limit{1000, 1000};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    };

    const QString message = errorInChild(smallDisk, [&] { exportToFile(asBytes(clip), name.toStdString()); });

    // The file-size limit stands in for a full disk here; the real one is below.
    QCOMPARE(message, u"ストリームへの書き込みエラー。ファイル \""_qs + name +
                          u"\" に書き込めません。ファイルが大きすぎて書き込めません"_qs);
    QCOMPARE(QFile::exists(name), !before.isEmpty());
    // With no file before, both sides are empty here, which is why existence is compared on its
    // own.
    QCOMPARE(readFile(name), before);
    QCOMPARE(entriesOf(dir.path()), before.isEmpty() ? QStringList() : QStringList{"full.wmv"});
}

void TestClipStore::export_fullDisk_saysTheDiskIsFull() {
    if (!canMountInChild())
        QSKIP("needs root and mount namespaces for a small RAM disk");
    QTemporaryDir dir;
    // 200 KiB against a disk of 64 KiB.
    const QByteArray clip(200 * 1024, 'c'); // more than the disk holds

    // The RAM disk exists only in the child's mount namespace. From here the folder looks empty
    // whatever the child did, so only the message is checked.
    const QString message = errorInChild(smallDiskAt(dir.path().toStdString(), 64),
                                         [&] { exportToFile(asBytes(clip), "temp2.wmv"); });

    QCOMPARE(message, u"ストリームへの書き込みエラー。ファイル \""_qs + dir.path() +
                          u"/temp2.wmv\" に書き込めません。ディスクがいっぱいです（空きがありません）"_qs);
}

void TestClipStore::export_workingFolderDeleted_namesTheFolderItWas() {
    const QString before = QDir::currentPath();
    const QString gone = m_dir.filePath("gone");
    QVERIFY(QDir().mkdir(gone));
    // Linux lets a process stay in a folder that has been removed. Its working folder is then one
    // without a name, and getcwd fails.
    QVERIFY(QDir::setCurrent(gone));
    QVERIFY(QDir().rmdir(gone));

    // The expected text still gives the folder's former path, so the message cannot rest on getcwd
    // alone.
    const QString message = errorOf([] { exportToFile(asBytes("clip"), "temp1.wmv"); });

    QDir::setCurrent(before);
    QCOMPARE(
        message,
        u"ファイル \""_qs + gone +
            u"/temp1.wmv\" を作成できません。フォルダーがありません（消されたか、名前が変わりました）"_qs);
}

void TestClipStore::export_killedBetweenWriteAndRename_leavesNoFileForLong_data() {
    // The two rows stop the export on either side of the moment its data first gets a name in the
    // folder.
    QTest::addColumn<SaveStep>("step");
    QTest::newRow("written, not yet named") << SaveStep::Written;
    QTest::newRow("named beside, not yet renamed") << SaveStep::Named;
}

void TestClipStore::export_killedBetweenWriteAndRename_leavesNoFileForLong() {
    QFETCH(SaveStep, step);
    QTemporaryDir dir;
    const std::string target = dir.filePath("temp2.wmv").toStdString();
    const QByteArray clip(100 * 1024, 'k');
    int reached[2];
    QVERIFY(::pipe(reached) == 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The export calls this function as it reaches a step. At the chosen one the child reports
        // through the pipe and then sleeps, holding the save at that point.
        exportToFile(asBytes(clip), target, [&](SaveStep at) {
            if (at != step)
                return;
            [[maybe_unused]] auto n = ::write(reached[1], "x", 1);
            for (;;)
                ::pause(); // killed here
        });
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has reached the step, so the kill cannot come too early.
    QCOMPARE(::read(reached[0], &byte, 1), ssize_t(1));
    // SIGKILL cannot be caught, so no destructor or handler gets to tidy up. What remains is what
    // a sudden death leaves.
    QCOMPARE(::kill(child, SIGKILL), 0);
    int status = 0;
    QCOMPARE(::waitpid(child, &status, 0), child);
    ::close(reached[0]);
    ::close(reached[1]);
    // Shows that the child was killed in mid-save and did not run to its own _exit.
    QVERIFY(WIFSIGNALED(status));

    const QStringList left = entriesOf(dir.path());
    if (step == SaveStep::Written) {
        QCOMPARE(left, QStringList()); // the file had no name yet
    } else {
        // The one moment the file has a name of its own: the next export removes it once it is old.
        QCOMPARE(left.size(), 1);
        // The name beside the target is a dot, the target's file name, another dot and an ending
        // that varies, so it is hidden and can be traced to its target.
        QVERIFY2(left.front().startsWith(".temp2.wmv."), qPrintable(left.front()));
        exportToFile(asBytes("next clip"), target);
        QCOMPARE(entriesOf(dir.path()), (QStringList{left.front(), "temp2.wmv"})); // still young: kept
        // Setting the time back spares the test a real wait.
        setAge(dir.filePath(left.front()), 120);
    }
    // For a save killed before naming, this is the first export since. For one killed after
    // naming, it is the second, and the one that must remove the leftover.
    exportToFile(asBytes("next clip"), target);
    QCOMPARE(entriesOf(dir.path()), QStringList{"temp2.wmv"});
    QCOMPARE(readFile(dir.filePath("temp2.wmv")), QByteArray("next clip"));
}

void TestClipStore::export_removesOnlyOurOwnOldLeftovers() {
    QTemporaryDir dir;
    // The file is written first and aged afterwards, because writing would set its time to now
    // again.
    const auto make = [&](const QString& name, int ageSeconds) {
        writeFile(dir.filePath(name), "left");
        setAge(dir.filePath(name), ageSeconds);
    };
    make(".temp2.wmv.Ab3dE9", 120);  // ours, old: removed
    make(".temp2.wmv.Zz9Yy8", 10);   // ours, young: may be a save still running
    make(".temp2.wmv.Ab3dE", 120);   // five letters: not our pattern
    make(".temp2.wmv.Ab3dE9x", 120); // seven
    make(".temp2.wmv.Ab-dE9", 120);  // not a letter or digit
    make(".temp1.wmv.Ab3dE9", 120);  // beside another name
    make("temp2.wmv.Ab3dE9", 120);   // not hidden
    // The ending has six letters and digits and the link is made old, so its being a link is the
    // one thing that should save it.
    QVERIFY(QFile::link(dir.filePath("temp2.wmv.Ab3dE9"), dir.filePath(".temp2.wmv.Lnk456")));
    setAge(dir.filePath(".temp2.wmv.Lnk456"), 120); // a link, not a file of ours
    // What should remain is taken from the folder itself, less the single file that meets all the
    // conditions.
    QStringList kept = entriesOf(dir.path());
    kept.removeOne(".temp2.wmv.Ab3dE9");
    if (::geteuid() == 0) {
        // Name and age both fit, so only the owner differs. Changing the owner leaves the
        // modification time as it was, and only root can do it.
        make(".temp2.wmv.Other1", 120); // another user's
        QCOMPARE(::chown(dir.filePath(".temp2.wmv.Other1").toLocal8Bit().constData(), 65534, 65534), 0);
        kept << ".temp2.wmv.Other1";
    }
    // The export itself adds this file. Sorting then lines the list up with the sorted folder
    // listing.
    kept << "temp2.wmv";
    kept.sort();

    exportToFile(asBytes("clip"), dir.filePath("temp2.wmv").toStdString());

    QCOMPARE(entriesOf(dir.path()), kept);
}

void TestClipStore::systemReason_isOurJapaneseForWhatHappensHere_data() {
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("reason");
    // A read-only folder gives EACCES and a sticky folder gives EPERM. To the user both mean the
    // same, so they share one sentence.
    QTest::newRow("EACCES") << EACCES << u"このフォルダーに書き込む権限がありません"_qs;
    QTest::newRow("EPERM") << EPERM << u"このフォルダーに書き込む権限がありません"_qs;
    QTest::newRow("ENOENT") << ENOENT << u"フォルダーがありません（消されたか、名前が変わりました）"_qs;
    QTest::newRow("EISDIR") << EISDIR << u"同じ名前のフォルダーがあります"_qs;
    QTest::newRow("ENOSPC") << ENOSPC << u"ディスクがいっぱいです（空きがありません）"_qs;
    QTest::newRow("EDQUOT") << EDQUOT << u"ディスクの使える量の上限に達しています"_qs;
    QTest::newRow("EROFS") << EROFS << u"読み取り専用のディスクなので書き込めません"_qs;
    const QString tooMany =
        u"開いているファイルが多すぎます。ほかのプログラムを閉じてから、もう一度ためしてください"_qs;
    QTest::newRow("EMFILE") << EMFILE << tooMany;
    QTest::newRow("ENFILE") << ENFILE << tooMany;
    QTest::newRow("ENAMETOOLONG") << ENAMETOOLONG << u"ファイルの場所を表す名前が長すぎます"_qs;
    // What cannot happen while saving keeps the system's own words.
    QTest::newRow("ECONNREFUSED") << ECONNREFUSED << QString::fromUtf8(std::strerror(ECONNREFUSED));
}

void TestClipStore::systemReason_isOurJapaneseForWhatHappensHere() {
    QFETCH(int, error);
    QFETCH(QString, reason);
    QCOMPARE(QString::fromStdString(systemReason(error)), reason);
    // The caller's message ends with the reason and no full stop, as the expected texts in the
    // other tests show. A stop inside a reason is allowed, as in the one for too many open files.
    QVERIFY(!reason.endsWith(u'。'));
}

void TestClipStore::firstPlace_badPlaceGoesOnToTheNext_data() {
    QTest::addColumn<QString>("fault");
    // Positions in the list from playPlaces: 0 and 1 are the two names given, 2 and 3 the same
    // file names in the cache folder. A directory at the first name spoils only place 0, so place
    // 1 takes the clip; a bad folder spoils both, so place 2 does.
    QTest::addColumn<int>("taken"); // the place that takes the clip
    QTest::newRow("directory at the slot's name") << "directory" << 1;
    QTest::newRow("folder missing") << "missing" << 2;
    QTest::newRow("folder read-only") << "readonly" << 2;
}

void TestClipStore::firstPlace_badPlaceGoesOnToTheNext() {
    QFETCH(QString, fault);
    QFETCH(int, taken);
    QTemporaryDir dir;
    const QString here = dir.filePath(fault == "missing" ? "gone" : "work");
    if (fault != "missing")
        QVERIFY(QDir().mkdir(here));
    // Neither "cache" nor "app" exists yet, so the export has to create both levels.
    const QString cache = dir.filePath("cache/app");
    const std::vector<ExportPlace> places = playPlaces(
        (here + "/temp2.wmv").toStdString(), (here + "/temp1.wmv").toStdString(), cache.toStdString());
    if (fault == "directory")
        QVERIFY(QDir().mkdir(here + "/temp2.wmv"));
    // This runs in the child so that the test itself keeps its user. The changed modes are on
    // disk, though, and the parent sees them too.
    const auto prepare = [&] {
        if (fault != "readonly")
            return;
        // The folder closed to the acting user, the cache folder open to them.
        ::chmod(here.toLocal8Bit().constData(), 0555);
        // Root would ignore mode 0555, so the child becomes another user. That user needs write
        // access to the outer folder to create the cache folder there.
        if (::geteuid() == 0) {
            ::chmod(dir.path().toLocal8Bit().constData(), 0777);
            if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                ::_exit(3);
        }
    };

    // The child returns either the name that took the clip or the text of the error, so a failed
    // export shows its reason in the comparison.
    const QString answer = answerFromChild(prepare, [&] {
        try {
            return exportToFirstPlace(asBytes("the clip"), places).fileName;
        } catch (const ClipStoreError& e) {
            return std::string("error ") + e.what();
        }
    });

    QFile::setPermissions(here, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QCOMPARE(answer, QString::fromStdString(places[std::size_t(taken)].fileName));
    QCOMPARE(readFile(answer), QByteArray("the clip"));
    if (fault == "directory")
        QVERIFY(QFileInfo(here + "/temp2.wmv").isDir());
    // A cache folder the export made is open to its owner alone, and it holds the clip with no
    // temporary file beside it.
    if (taken >= 2) {
        struct stat info {};
        QCOMPARE(::lstat(cache.toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(entriesOf(cache), QStringList{"temp2.wmv"});
    }
}

void TestClipStore::firstPlace_noPlaceWorks_saysWhereItTried() {
    QTemporaryDir dir;
    QVERIFY(QDir().mkdir(dir.filePath("temp2.wmv")));
    QVERIFY(QDir().mkdir(dir.filePath("temp1.wmv")));
    // A plain file where a parent folder is needed makes both cache places fail as well.
    writeFile(dir.filePath("cache"), "a file where the cache folder's parent should be");
    const QString cache = dir.filePath("cache/app");
    const std::vector<ExportPlace> places =
        playPlaces(dir.filePath("temp2.wmv").toStdString(), dir.filePath("temp1.wmv").toStdString(),
                   cache.toStdString());

    const QString message = errorOf([&] { exportToFirstPlace(asBytes("clip"), places); });

    const QString notAFolder = u"フォルダーの名前のところに、フォルダーではないものがあります"_qs;
    // The message has a heading and then one line per place, in the order they were tried.
    QCOMPARE(message.split(u'\n'),
             (QStringList{
                 u"書き順の動画を書き出せる場所が見つかりませんでした"_qs,
                 u"ファイル \""_qs + dir.filePath("temp2.wmv") +
                     u"\" を作成できません。同じ名前のフォルダーがあります"_qs,
                 u"ファイル \""_qs + dir.filePath("temp1.wmv") +
                     u"\" を作成できません。同じ名前のフォルダーがあります"_qs,
                 u"ファイル \""_qs + cache + u"/temp2.wmv\" を作成できません。"_qs + notAFolder,
                 u"ファイル \""_qs + cache + u"/temp1.wmv\" を作成できません。"_qs + notAFolder,
             }));
    // Failing at four places leaves nothing new behind.
    QCOMPARE(entriesOf(dir.path()), (QStringList{"cache", "temp1.wmv", "temp2.wmv"}));
}

void TestClipStore::firstPlace_outOfDescriptors_triesNoOtherPlace() {
    QTemporaryDir dir;
    const QString cache = dir.filePath("cache");
    const std::vector<ExportPlace> places =
        playPlaces(dir.filePath("temp2.wmv").toStdString(), dir.filePath("temp1.wmv").toStdString(),
                   cache.toStdString());
    const auto fewDescriptors = [] {
        // Every descriptor the limit allows is taken.
        const rlimit limit{64, 64};
        ::setrlimit(RLIMIT_NOFILE, &limit);
        // dup takes the lowest free number and fails once 0 to 63 are in use. The pipe to the
        // parent was opened before this, so the error can still be sent.
        while (::dup(0) >= 0) {
        }
    };

    const QString message =
        errorInChild(fewDescriptors, [&] { exportToFirstPlace(asBytes("clip"), places); });

    // The message is the first place's error alone, with no heading and no list. A shortage of
    // descriptors belongs to the process, so another folder would not help.
    QCOMPARE(
        message,
        u"ファイル \""_qs + dir.filePath("temp2.wmv") +
            u"\" を作成できません。開いているファイルが多すぎます。ほかのプログラムを閉じてから、もう一度ためしてください"_qs);
    // The cache folder is not even created, which shows that its places were not reached.
    QVERIFY(!QFileInfo::exists(cache));
    QCOMPARE(entriesOf(dir.path()), QStringList());
}

void TestClipStore::firstPlace_roomForOneClipOnly_playsFromTheCacheFolder() {
    // The earlier clip fills the disk: neither name can take a new copy beside it.
    if (!canMountInChild())
        QSKIP("needs root and mount namespaces for a small RAM disk");
    QTemporaryDir disk;
    QTemporaryDir home;
    const QString cache = home.filePath("cache");
    // One clip of 40 KiB fits on the 64 KiB disk and leaves at most 24. Replacing a file needs
    // room for old and new together, so not even the name that already holds the clip can take it
    // again.
    const QByteArray clip(40 * 1024, 'c');
    // The first two names are relative and land on the RAM disk, the child's working folder. The
    // cache path is absolute and lies outside it, so the parent can read the result.
    const std::vector<ExportPlace> places = playPlaces("temp2.wmv", "temp1.wmv", cache.toStdString());

    const QString answer = answerFromChild(smallDiskAt(disk.path().toStdString(), 64), [&] {
        try {
            exportToFile(asBytes(clip), "temp1.wmv");
            return exportToFirstPlace(asBytes(clip), places).fileName;
        } catch (const ClipStoreError& e) {
            return std::string("error ") + e.what();
        }
    });

    QCOMPARE(answer, cache + "/temp2.wmv");
    QCOMPARE(readFile(answer), clip);
}

void TestClipStore::cacheFolder_isThisUsersAlone_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<bool>("usable");
    QTest::newRow("missing, with its parents") << "missing" << true;
    // An existing folder with mode 0777 is not refused: it is expected to be narrowed to 0700.
    QTest::newRow("open to others") << "open" << true;
    QTest::newRow("a link to a folder") << "link" << false;
}

void TestClipStore::cacheFolder_isThisUsersAlone() {
    QFETCH(QString, before);
    QFETCH(bool, usable);
    QTemporaryDir dir;
    QTemporaryDir elsewhere;
    // In the "missing" row three levels have to be created: a, b and app.
    const QString cache = dir.filePath(before == "missing" ? "a/b/app" : "app");
    if (before == "open") {
        QVERIFY(QDir().mkdir(cache));
        QCOMPARE(::chmod(cache.toLocal8Bit().constData(), 0777), 0);
    } else if (before == "link") {
        // Others can read this folder at first. An export that followed the link and narrowed the
        // folder's mode would take that away, and the last check below would notice.
        QCOMPARE(::chmod(elsewhere.path().toLocal8Bit().constData(), 0755), 0);
        QVERIFY(QFile::link(elsewhere.path(), cache));
    }
    // The place is built by hand with its folder as the second member, so there is no other place
    // to fall back on.
    const std::vector<ExportPlace> places{{(cache + "/temp2.wmv").toStdString(), cache.toStdString()}};

    const QString message = errorOf([&] { exportToFirstPlace(asBytes("clip"), places); });

    if (usable) {
        QCOMPARE(message, QString());
        struct stat info {};
        QCOMPARE(::lstat(cache.toLocal8Bit().constData(), &info), 0);
        QCOMPARE(info.st_mode & 0777, mode_t(0700));
        QCOMPARE(readFile(cache + "/temp2.wmv"), QByteArray("clip"));
    } else {
        QVERIFY(message.contains(u"を作成できません。"_qs));
        // Nothing was written through the link into the folder behind it.
        QCOMPARE(entriesOf(elsewhere.path()), QStringList());
        QCOMPARE(QFileInfo(elsewhere.path()).permissions() & QFile::ReadOther, QFile::ReadOther);
    }
}

void TestClipStore::userCacheFolder_followsXdgThenHome_data() {
    QTest::addColumn<QByteArray>("xdg");  // "-": unset
    QTest::addColumn<QByteArray>("home"); // "-": unset
    QTest::addColumn<QString>("expected");
    // getpwuid returns a pointer to storage that a later call may overwrite, so the home path is
    // copied out below.
    const passwd* account = ::getpwuid(::geteuid());
    QVERIFY(account && account->pw_dir);
    const QString accountHome = QString::fromLocal8Bit(account->pw_dir);
    // An account whose home is the root folder gets no cache folder, and the expected answer is
    // then empty.
    const QString fromAccount = accountHome == "/" ? QString() : accountHome + "/.cache/app";
    QTest::newRow("XDG_CACHE_HOME") << QByteArray("/x/cache") << QByteArray("/h") << "/x/cache/app";
    QTest::newRow("XDG_CACHE_HOME relative: ignored")
        << QByteArray("cache") << QByteArray("/h") << "/h/.cache/app";
    // The slash at the end of "/h/" must not be doubled in the result.
    QTest::newRow("HOME only") << QByteArray("-") << QByteArray("/h/") << "/h/.cache/app";
    QTest::newRow("HOME unset") << QByteArray("-") << QByteArray("-") << fromAccount;
    // An empty XDG_CACHE_HOME counts as unset, and a HOME of "/" is passed over in favour of the
    // account's own home.
    QTest::newRow("HOME the root folder") << QByteArray("") << QByteArray("/") << fromAccount;
}

void TestClipStore::userCacheFolder_followsXdgThenHome() {
    QFETCH(QByteArray, xdg);
    QFETCH(QByteArray, home);
    QFETCH(QString, expected);
    const QByteArray savedXdg = qgetenv("XDG_CACHE_HOME");
    // qgetenv returns empty bytes both for an unset variable and for an empty one, so this flag
    // decides whether to set or unset it afterwards.
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CACHE_HOME");
    const QByteArray savedHome = qgetenv("HOME");
    // A guard is used because a failed QCOMPARE returns from the function. The environment belongs
    // to the whole process, and later code would otherwise see the test's values.
    const auto restore = qScopeGuard([&] {
        hadXdg ? qputenv("XDG_CACHE_HOME", savedXdg) : qunsetenv("XDG_CACHE_HOME");
        qputenv("HOME", savedHome);
    });
    xdg == "-" ? qunsetenv("XDG_CACHE_HOME") : qputenv("XDG_CACHE_HOME", xdg);
    home == "-" ? qunsetenv("HOME") : qputenv("HOME", home);

    QCOMPARE(QString::fromStdString(userCacheFolder("app")), expected);
}

// This main creates a QCoreApplication, so the tests run without a display. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestClipStore)
#include "tst_clipstore.moc"
