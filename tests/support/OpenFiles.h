#pragma once
// What this process holds open, told from /proc/self/fd: how tests see that a player has let a file go.

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

namespace testsupport {

// How many descriptors this process has open, of every kind (files, folders, pipes, sockets).
inline int openDescriptorCount() {
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    return int(descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

// Whether one of them is the file at path. Told by the file itself (device and inode), not by the name
// the descriptor shows: a file made unnamed and named later shows its first, hidden name there.
inline bool processHoldsOpen(const QString& path) {
    struct stat named {};
    if (::stat(QFile::encodeName(path).constData(), &named) != 0)
        return false;
    const QDir descriptors(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : descriptors.entryList(QDir::Files | QDir::System)) {
        struct stat opened {};
        if (::stat(QFile::encodeName(descriptors.filePath(fd)).constData(), &opened) == 0 &&
            opened.st_dev == named.st_dev && opened.st_ino == named.st_ino)
            return true;
    }
    return false;
}

} // namespace testsupport
