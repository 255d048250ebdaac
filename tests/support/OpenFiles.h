#pragma once
// Whether this process holds a file open, told from /proc/self/fd: how tests see that a player has let a
// file go.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace testsupport {

inline bool processHoldsOpen(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

} // namespace testsupport
