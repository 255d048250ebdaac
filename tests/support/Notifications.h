#pragma once
// What a spy on a player's or a device's notification signal has seen: each notification's value, in
// the order they arrived.

#include <QList>
#include <QSignalSpy>
#include <QVariant>

#include "playback/Notification.h"

namespace testsupport {

inline QList<playback::Notification> notifications(const QSignalSpy& spy) {
    QList<playback::Notification> values;
    for (const QList<QVariant>& arguments : spy)
        values << arguments.at(0).value<playback::Notification>();
    return values;
}

} // namespace testsupport
