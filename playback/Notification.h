#pragma once
// How a play ended, as the device reports it in its one notification per play.
// The values are those of the old media-control API, so they can be stored and compared as plain numbers.

#include <QObject>

namespace playback {
Q_NAMESPACE

enum class Notification {
    Successful = 1, // played to the end
    Aborted = 4,    // stopped, closed, re-opened or played again before the end
    Failure = 8,    // the clip could not be read or decoded on the way; playing stopped there
};
Q_ENUM_NS(Notification)

} // namespace playback
