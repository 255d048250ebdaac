#pragma once
// What this process holds open, told from /proc/self/fd: how tests see that a player has let a file go.

#include <QDir>
#include <QFileInfo>
#include <QString>

namespace testsupport {

// How many descriptors this process has open, of every kind (files, folders, pipes, sockets).
inline int openDescriptorCount() {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    return int(descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Whether one of them is the file at path.
inline bool processHoldsOpen(const QString& path) {
    const QString target = QFileInfo(path).canonicalFilePath();
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System))
        if (QFileInfo(descriptors.filePath(fd)).symLinkTarget() == target)
            return true;
    return false;
}

} // namespace testsupport
