// The learner's record in a process of its own, for tests of two copies at once, of a save killed half-way
// and of folders seen by an ordinary user.
//
//   progress-process [--as-nobody] <folder> <command> <arguments>
//
//   watch <position> <n>    records n clips watched to the end through a Recorder, each once the save of the
//                           one before has ended; prints "shown <count>" (the position's count as the
//                           Recorder shows it) and every notice as "notice <text>"
//   kill-at <point> <position>
//                           saves one watched event and stops with SIGKILL at that point of the save
//                           (created, written, synced, renamed)
//   load-save <position>    loads, prints "load <canSave 0/1> <set-aside name or -> <count>", then saves one
//                           watched event and prints "saved <count>" or "not-kept"
// --as-nobody: when run as root, becomes user and group 65534 first, so that file modes count.
#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>

#include "progress/RecordFile.h"
#include "progress/Recorder.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

int watch(const QString& folder, int position, int n) {
    int shown = 0;
    {
        progress::Recorder recorder(folder);
        QObject::connect(&recorder, &progress::Recorder::notice,
                         [](const QString& text) { say("notice " + text); });
        int saves = 0;
        QObject::connect(&recorder, &progress::Recorder::saved, [&saves] { ++saves; });
        while (!recorder.isLoaded())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        // One save per event (whether or not it reached the disk), so that every one races the other copy's.
        for (int i = 0; i < n; ++i) {
            recorder.recordWatched(position);
            while (saves <= i)
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        }
        QCoreApplication::processEvents();
        shown = static_cast<int>(recorder.record().at(position).watched.count);
    }
    say(QStringLiteral("shown %1").arg(shown));
    return 0;
}

int killAt(const QString& folder, const QString& pointName, int position) {
    static const QStringList names{"created", "written", "synced", "renamed"};
    const int point = static_cast<int>(names.indexOf(pointName));
    if (point < 0)
        return 2;
    progress::RecordFile file(folder);
    file.savePointHook = [point](progress::SavePoint reached) {
        if (static_cast<int>(reached) == point)
            ::raise(SIGKILL);
    };
    progress::Record events;
    events.addWatched(position, QDate::currentDate());
    file.save(events);
    return 3; // the point was never reached
}

int loadSave(const QString& folder, int position) {
    progress::RecordFile file(folder);
    const progress::RecordFile::Loaded loaded = file.load();
    say(QStringLiteral("load %1 %2 %3")
            .arg(loaded.canSave ? 1 : 0)
            .arg(loaded.setAside.isEmpty() ? QStringLiteral("-") : QFileInfo(loaded.setAside).fileName())
            .arg(loaded.record.at(position).watched.count));
    progress::Record events;
    events.addWatched(position, QDate::currentDate());
    try {
        say(QStringLiteral("saved %1").arg(file.save(events).record.at(position).watched.count));
    } catch (const progress::RecordNotKept&) {
        say(QStringLiteral("not-kept"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    if (args.removeAll(QStringLiteral("--as-nobody")) > 0 && ::geteuid() == 0 &&
        (::setgid(65534) != 0 || ::setuid(65534) != 0))
        return 4;
    if (args.size() < 3)
        return 2;
    const QString& folder = args[0];
    const QString& command = args[1];
    if (command == QLatin1String("watch") && args.size() == 4)
        return watch(folder, args[2].toInt(), args[3].toInt());
    if (command == QLatin1String("kill-at") && args.size() == 4)
        return killAt(folder, args[2], args[3].toInt());
    if (command == QLatin1String("load-save") && args.size() == 3)
        return loadSave(folder, args[2].toInt());
    return 2;
}
