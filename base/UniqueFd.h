#pragma once
// An owned POSIX file descriptor: the one owner of every descriptor the program, its tools and its tests
// keep open beyond a single call.

#include <utility>

#include <unistd.h>

namespace base {

// A POSIX file descriptor; -1 is empty. Closed when it goes out of scope, unless released.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : m_fd(fd) {}
    UniqueFd(UniqueFd&& other) noexcept : m_fd(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other)
            reset(other.release());
        return *this;
    }
    ~UniqueFd() { reset(); }

    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }
    // Closes what it holds and takes `fd` instead. A failing close() is not reported: by then the data
    // is written or was only read, and the descriptor is gone either way.
    void reset(int fd = -1) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }
    // Hands the descriptor over to the caller, who closes it; leaves this owner empty.
    [[nodiscard]] int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd = -1;
};

} // namespace base
