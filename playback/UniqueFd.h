#pragma once
// An owned POSIX file descriptor, for the files the playback module reads.

#include <utility>

#include <unistd.h>

namespace playback {

// A POSIX file descriptor; -1 is empty. Closed when it goes out of scope.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd); // nothing useful can be done when closing fails: we only read through it
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

} // namespace playback
