#pragma once
// Drives the real main window in tests: a window over clips of the test's choosing, and handles on the
// controls a person uses.
//
//   FixtureClips clips({{0, longClip()}});  // every entry a short fixture clip, entry 0 a longer one
//   WatchedPlayWindow w(clips.directory());
//   w.press(0);                              // select entry 0 and click the play button
//   QVERIFY(w.notified.wait(5000));          // the play's notification; w.errors: the error boxes

#include <cstring>
#include <map>
#include <span>
#include <vector>

#include <QDir>
#include <QFile>
#include <QFrame>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include "app/Application.h"
#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "clips/SystemReason.h"
#include "playback/MediaPlayer.h"
#include "support/ErrorBoxWatcher.h"
#include "support/FixtureClip.h"

namespace testsupport {

inline QByteArray readWholeFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline std::span<const std::byte> byteView(const QByteArray& bytes) {
    return std::as_bytes(std::span(bytes.constData(), std::size_t(bytes.size())));
}

// The line of the error box's text for a temporary file that cannot be created at path for the reason
// `error` (errno), with its closing full stop.
inline QString cannotCreateText(const QString& path, int error) {
    return u"ファイル \""_qs + path + u"\" を作成できません。"_qs +
           QString::fromStdString(clips::systemReason(error)) + u"。"_qs;
}

// A clip directory in which every catalogue entry has a short fixture clip (five frames, 160 x 120);
// entries named in `special` get clips of their own, so a test can tell which one was written.
class FixtureClips {
public:
    explicit FixtureClips(std::map<int, FixtureClip> special = {}, FixtureClip ordinary = shortClip()) {
        QTemporaryDir dir;
        const auto encode = [&](const FixtureClip& clip) {
            const QString path = dir.filePath("clip.wmv");
            writeFixtureClip(path, clip);
            return readWholeFile(path);
        };
        const QByteArray common = encode(ordinary);
        for (int position = 0; position < catalogue::RSMaxNum; ++position)
            m_bytes.push_back(special.contains(position) ? encode(special[position]) : common);
        for (int position = 0; position < catalogue::RSMaxNum; ++position)
            m_resources.push_back({catalogue::entryAt(position).key, byteView(m_bytes[position])});
    }
    static FixtureClip shortClip() {
        FixtureClip clip;
        clip.frameCount = 5;
        return clip;
    }
    // Two seconds: long enough to act while it plays.
    static FixtureClip longClip(int width = 160) {
        FixtureClip clip;
        clip.width = width;
        clip.frameCount = 50;
        return clip;
    }

    void replace(int position, QByteArray bytes) {
        m_bytes[position] = std::move(bytes);
        m_resources[position].bytes = byteView(m_bytes[position]);
    }
    clips::ResourceDirectory directory() const { return clips::ResourceDirectory(m_resources); }
    const QByteArray& bytes(int position) const { return m_bytes[position]; }

private:
    std::vector<QByteArray> m_bytes;
    std::vector<clips::Resource> m_resources;
};

// The main window, shown, and its controls.
struct PlayWindow {
    explicit PlayWindow(const clips::ResourceDirectory& resources = clips::embeddedClips())
        : form(resources) {
        form.show();
        play = form.findChild<QPushButton*>("Button1");
        list = form.findChild<HiraListBox*>("lbHira");
        panel = form.findChild<QFrame*>("Panel1");
        player = form.findChild<playback::MediaPlayer*>("MediaPlayer1");
    }
    // Selects the entry at `position` and clicks the play button, as a person would.
    void press(int position) {
        list->setCurrentRow(position);
        QTest::mouseClick(play, Qt::LeftButton);
    }

    TForm1 form;
    QPushButton* play;
    HiraListBox* list;
    QFrame* panel;
    playback::MediaPlayer* player;
};

// The window with what its presses lead to: the player's notifications and the error boxes shown, which
// are closed with OK as a person would. One per test: two watchers would share the boxes between them.
struct WatchedPlayWindow : PlayWindow {
    explicit WatchedPlayWindow(const clips::ResourceDirectory& resources = clips::embeddedClips())
        : PlayWindow(resources), notified(player, &playback::MediaPlayer::notify) {}

    QSignalSpy notified;
    ErrorBoxWatcher errors;
};

} // namespace testsupport

#include <unistd.h>

namespace testsupport {

// A fresh folder that is the working folder for the guard's lifetime: the temporary files land there.
// Afterwards the previous working folder is back and the folder is removed, whatever its mode became.
class TemporaryWorkingFolder {
public:
    TemporaryWorkingFolder() : m_previous(QDir::currentPath()) {
        if (!m_folder.isValid() || !QDir::setCurrent(m_folder.path()))
            qFatal("cannot make a working folder for the test");
    }
    ~TemporaryWorkingFolder() {
        QDir::setCurrent(m_previous);
        QFile::setPermissions(m_folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path() const { return m_folder.path(); }

private:
    QString m_previous;
    QTemporaryDir m_folder;
};

// A fresh folder as $XDG_CACHE_HOME for the guard's lifetime, owned by the user the tests act as
// (ActAsOrdinaryUser), so that a play that falls back to the cache folder lands there.
class TemporaryCacheFolder {
public:
    TemporaryCacheFolder()
        : m_had(qEnvironmentVariableIsSet("XDG_CACHE_HOME")), m_previous(qgetenv("XDG_CACHE_HOME")) {
        if (!m_folder.isValid())
            qFatal("cannot make a cache folder for the test");
        if (::geteuid() == 0 && ::chown(QFile::encodeName(m_folder.path()).constData(), 65534, 65534) != 0)
            qFatal("cannot hand the cache folder to the acting user");
        qputenv("XDG_CACHE_HOME", QFile::encodeName(m_folder.path()));
    }
    ~TemporaryCacheFolder() { m_had ? qputenv("XDG_CACHE_HOME", m_previous) : qunsetenv("XDG_CACHE_HOME"); }
    QString path() const { return m_folder.path(); }
    // Where a play's clip lands in it.
    QString clipFolder() const { return QString::fromStdString(app::clipCacheFolder()); }

private:
    bool m_had;
    QByteArray m_previous;
    QTemporaryDir m_folder;
};

// For the lifetime of the guard the process acts as an unprivileged user, so that a folder's mode
// counts even when the tests run as root (as CI does). Does nothing for an ordinary user.
class ActAsOrdinaryUser {
public:
    ActAsOrdinaryUser() : m_wasRoot(::geteuid() == 0) {
        if (m_wasRoot && ::seteuid(65534) != 0)
            qFatal("cannot give up root for the test");
    }
    ~ActAsOrdinaryUser() {
        if (m_wasRoot && ::seteuid(0) != 0)
            qFatal("cannot take root back after the test");
    }
    ActAsOrdinaryUser(const ActAsOrdinaryUser&) = delete;
    ActAsOrdinaryUser& operator=(const ActAsOrdinaryUser&) = delete;

private:
    bool m_wasRoot;
};

} // namespace testsupport
