#include "clips/ClipExport.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "clips/ClipStoreError.h"

namespace clips {

namespace {

// An open descriptor, closed when it goes out of scope (which also drops its lock).
class UniqueFd {
public:
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&&) = delete;
    ~UniqueFd() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

[[noreturn]] void throwCannotCreate(const std::string& fileName, int error) {
    throw ClipStoreError::cannotCreate(absolutePath(fileName), std::strerror(error));
}

// Opens for writing without truncating, so that a file someone else holds keeps its content.
UniqueFd openForExport(const std::string& fileName) {
    // O_NONBLOCK: a planted FIFO must not hang the open; O_NOFOLLOW: a planted link must not redirect it.
    const int fd = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
    if (fd < 0)
        throwCannotCreate(fileName, errno);
    UniqueFd file(fd);

    struct stat info {};
    if (::fstat(fd, &info) != 0)
        throwCannotCreate(fileName, errno);
    if (!S_ISREG(info.st_mode))
        throwCannotCreate(fileName, EINVAL);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        throwCannotCreate(fileName, errno);
    if (::ftruncate(fd, 0) != 0)
        throwCannotCreate(fileName, errno);
    return file;
}

} // namespace

std::string absolutePath(const std::string& fileName) {
    if (fileName.starts_with('/'))
        return fileName;
    std::unique_ptr<char, decltype(&std::free)> folder(::getcwd(nullptr, 0), &std::free);
    if (!folder)
        return fileName;
    std::string path(folder.get());
    if (!path.ends_with('/'))
        path += '/';
    return path + fileName;
}

void exportToFile(std::span<const std::byte> bytes, const std::string& fileName) {
    const UniqueFd file = openForExport(fileName);
    const int fd = file.get();
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            throw ClipStoreError::writeFailed();
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

} // namespace clips
