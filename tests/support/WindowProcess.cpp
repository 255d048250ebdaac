// One copy of the program's window in a process of its own, driven line by line on stdin, for tests that
// need two copies in one folder or a process whose surroundings differ from the test's.
//
//   window-process <clip file>     every entry plays the clip in that file; the working folder is the
//                                  process's own
// Commands, one a line:
//   press <position> [<at ns>]
//                     selects the entry and clicks the play button, at the given CLOCK_MONOTONIC time if
//                     one is given (so that two processes press at the same moment); answers
//                     "pressed ok <width>x<height> <start ns> <end ns>" (the display rectangle after the
//                     press; the times bracket the click on CLOCK_MONOTONIC), or "pressed error <text>"
//                     with the error box's text
//   quit              answers "total <presses> <notifications> <error boxes>" once pending events are
//                     handled, and ends
// Every notification of the player is written as "notified <value> <temp-file slot>".
// "ready" is written once the window is shown.
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include <unistd.h>

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTest>

#include "app/Fmain.h"
#include "app/HiraListBox.h"
#include "base/MonotonicClock.h"
#include "catalogue/Catalogue.h"
#include "clips/ResourceDirectory.h"
#include "playback/MediaPlayer.h"
#include "support/ErrorBoxWatcher.h"

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    if (argc != 2)
        return 2;
    QFile clipFile(QString::fromLocal8Bit(argv[1]));
    if (!clipFile.open(QIODevice::ReadOnly))
        return 2;
    const QByteArray clip = clipFile.readAll();
    const auto bytes = std::as_bytes(std::span(clip.constData(), std::size_t(clip.size())));
    std::vector<clips::Resource> resources;
    for (int position = 0; position < catalogue::RSMaxNum; ++position)
        resources.push_back({catalogue::entryAt(position).key, bytes});
    const clips::ResourceDirectory directory(resources);

    TForm1 form(directory);
    form.show();
    auto* play = form.findChild<QPushButton*>("Button1");
    auto* list = form.findChild<HiraListBox*>("lbHira");
    auto* player = form.findChild<playback::MediaPlayer*>("MediaPlayer1");
    ErrorBoxWatcher errors;
    int presses = 0;
    int notifications = 0;
    QObject::connect(player, &playback::MediaPlayer::notify, [&](playback::Notification value) {
        ++notifications;
        say(QStringLiteral("notified %1 %2").arg(int(value)).arg(form.fileCheck()));
    });

    const auto run = [&](const QStringList& words) {
        if (words.value(0) == "press") {
            ++presses;
            const qsizetype errorsBefore = errors.shown().size();
            list->setCurrentRow(words.value(1).toInt());
            if (words.size() > 2) {
                const long long at = words.value(2).toLongLong();
                const timespec when{time_t(at / 1000000000LL), long(at % 1000000000LL)};
                while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &when, nullptr) == EINTR) {
                }
            }
            const long long start = base::monotonicNanos();
            QTest::mouseClick(play, Qt::LeftButton);
            const long long end = base::monotonicNanos();
            if (errors.shown().size() > errorsBefore) {
                say("pressed error " + errors.shown().back().text.simplified());
                return;
            }
            const QRect rect = player->displayRect();
            say(QStringLiteral("pressed ok %1x%2 %3 %4")
                    .arg(rect.width())
                    .arg(rect.height())
                    .arg(start)
                    .arg(end));
        } else if (words.value(0) == "quit") {
            QCoreApplication::processEvents();
            say(QStringLiteral("total %1 %2 %3").arg(presses).arg(notifications).arg(errors.shown().size()));
            QApplication::exit(0);
        }
    };
    QByteArray pending;
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[256];
        const ssize_t count = ::read(0, buffer, sizeof buffer);
        if (count <= 0) {
            QApplication::exit(1);
            return;
        }
        pending.append(buffer, count);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QStringList words = QString::fromUtf8(pending.left(end)).trimmed().split(' ');
            pending.remove(0, end + 1);
            run(words);
        }
    });
    say("ready");
    return QApplication::exec();
}
