#include "clips/ReplacingFile.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <utility>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clips/ClipStoreError.h"

namespace clips {

namespace {

// Tries of a fresh hidden name before giving up: each clashes only with a file already there.
constexpr int kNameAttempts = 100;
constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
constexpr std::size_t kRandomLetters = 6;
// A hidden file younger than this may belong to a save that is still running, in this or another copy.
constexpr auto kLeftoverAge = std::chrono::minutes(1);

[[noreturn]] void throwCannotCreate(const std::string& target, int error) {
    throw ClipStoreError::cannotCreate(absolutePath(target), error);
}

struct SplitName {
    std::string folder; // with its closing '/', or empty for the working folder
    std::string base;
};

SplitName split(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {{}, path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string hiddenName(const std::string& target, std::mt19937& random) {
    const SplitName parts = split(target);
    std::string name = parts.folder + '.' + parts.base + '.';
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kLetters - 2);
    for (std::size_t i = 0; i < kRandomLetters; ++i)
        name += kLetters[pick(random)];
    return name;
}

bool isLeftoverName(const std::string& entry, const std::string& base) {
    const std::string prefix = '.' + base + '.';
    if (entry.size() != prefix.size() + kRandomLetters || !entry.starts_with(prefix))
        return false;
    for (std::size_t i = prefix.size(); i < entry.size(); ++i)
        if (std::string_view(kLetters).find(entry[i]) == std::string_view::npos)
            return false;
    return true;
}

std::mt19937 seededRandom() {
    std::random_device seed;
    return std::mt19937(seed());
}

} // namespace

ReplacingFile::ReplacingFile(std::string target) : m_target(std::move(target)) {
    const SplitName parts = split(m_target);
    if (parts.base.empty())
        throwCannotCreate(m_target, EISDIR);
    // An unnamed file needs /proc to be given a name later; without it, it could never be saved.
    if (::faccessat(AT_FDCWD, "/proc/self/fd", X_OK, AT_EACCESS) == 0) {
        const std::string folder = parts.folder.empty() ? std::string(".") : parts.folder;
        const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_file = base::UniqueFd(fd);
            return;
        }
        // The file system may have no unnamed files (EOPNOTSUPP; EISDIR or EINVAL from older kernels).
        // Whatever the error, a named file says it as the user knows it (a deleted folder: ENOENT).
    }
    createHidden();
}

void ReplacingFile::createHidden() {
    std::mt19937 random = seededRandom();
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = hiddenName(m_target, random);
        // O_EXCL: a file of our own, never whatever someone put at that name (O_EXCL also refuses a
        // symbolic link there; O_NOFOLLOW says so again).
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            m_file = base::UniqueFd(fd);
            m_hiddenPath = std::move(path);
            return;
        }
        if (errno != EEXIST)
            throwCannotCreate(m_target, errno);
    }
    throwCannotCreate(m_target, EEXIST);
}

ReplacingFile::~ReplacingFile() {
    if (!m_file || m_hiddenPath.empty())
        return; // committed, or never named: an unnamed file goes with its descriptor
    // Only if the name still holds our file: in a folder others may write to it could have been replaced
    // meanwhile, and their file is not ours to remove.
    struct stat ours {};
    struct stat named {};
    if (::fstat(m_file.get(), &ours) == 0 && ::lstat(m_hiddenPath.c_str(), &named) == 0 &&
        ours.st_dev == named.st_dev && ours.st_ino == named.st_ino)
        ::unlink(m_hiddenPath.c_str());
}

base::UniqueFd ReplacingFile::commit(const SaveStepHook& hook) {
    if (hook)
        hook(SaveStep::Written);
    if (m_hiddenPath.empty()) {
        // linkat cannot replace a name, so the file first takes a hidden name of its own.
        const std::string self = "/proc/self/fd/" + std::to_string(m_file.get());
        std::mt19937 random = seededRandom();
        for (int attempt = 0; attempt < kNameAttempts && m_hiddenPath.empty(); ++attempt) {
            std::string path = hiddenName(m_target, random);
            if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_hiddenPath = std::move(path);
            else if (errno != EEXIST)
                break;
        }
        if (m_hiddenPath.empty())
            copyIntoHidden(); // /proc refuses (another user's view of it): a named copy instead
    }
    if (hook)
        hook(SaveStep::Named);
    if (::rename(m_hiddenPath.c_str(), m_target.c_str()) != 0)
        throwCannotCreate(m_target, errno);
    m_hiddenPath.clear();
    return std::move(m_file);
}

void ReplacingFile::copyIntoHidden() {
    base::UniqueFd unnamed = std::move(m_file);
    createHidden();
    char buffer[65536];
    for (off_t offset = 0;;) {
        const ssize_t got = ::pread(unnamed.get(), buffer, sizeof buffer, offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw ClipStoreError::writeFailed(absolutePath(m_target), errno);
        if (got == 0)
            return;
        for (ssize_t done = 0; done < got;) {
            const ssize_t put = ::pwrite(m_file.get(), buffer + done, std::size_t(got - done), offset + done);
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                throw ClipStoreError::writeFailed(absolutePath(m_target), put < 0 ? errno : 0);
            done += put;
        }
        offset += got;
    }
}

void removeOwnLeftovers(const std::string& target) {
    const SplitName parts = split(target);
    const std::string folder = parts.folder.empty() ? std::string(".") : parts.folder;
    struct CloseDir {
        void operator()(DIR* dir) const { ::closedir(dir); }
    };
    std::unique_ptr<DIR, CloseDir> dir(::opendir(folder.c_str()));
    if (!dir)
        return;
    const int folderFd = ::dirfd(dir.get());
    const uid_t me = ::geteuid();
    const auto now = std::chrono::system_clock::now();
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!isLeftoverName(entry->d_name, parts.base))
            continue;
        struct stat info {};
        if (::fstatat(folderFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != me)
            continue;
        const auto changed = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(info.st_mtim.tv_sec) + std::chrono::nanoseconds(info.st_mtim.tv_nsec)));
        if (now - changed > kLeftoverAge)
            ::unlinkat(folderFd, entry->d_name, 0);
    }
}

std::string absolutePath(const std::string& fileName) {
    if (fileName.starts_with('/'))
        return fileName;
    std::string folder;
    if (std::unique_ptr<char, decltype(&std::free)> cwd(::getcwd(nullptr, 0), &std::free); cwd) {
        folder = cwd.get();
    } else {
        // getcwd fails once the working folder is deleted; the kernel still knows its last name.
        char link[4096];
        const ssize_t length = ::readlink("/proc/self/cwd", link, sizeof link);
        if (length <= 0 || std::size_t(length) >= sizeof link)
            return fileName;
        folder.assign(link, std::size_t(length));
        constexpr std::string_view deleted = " (deleted)";
        if (folder.ends_with(deleted))
            folder.resize(folder.size() - deleted.size());
        if (!folder.starts_with('/'))
            return fileName;
    }
    if (!folder.ends_with('/'))
        folder += '/';
    return folder + fileName;
}

} // namespace clips
