#pragma once
// A block of memory that another process can map too: a memfd mapped here, its descriptor kept so that it
// can be handed on (to an X server, say). Where memfd is missing it is private anonymous memory with no
// descriptor. The picture pool's buffers are made of these.
//
// Immutable once made (the memory itself is the owner's to write); may be released on any thread.

#include <cstddef>
#include <memory>

namespace playback {

class SharedMemory {
public:
    // `bytes` of zero-filled memory, page-aligned; nullptr when none can be had.
    static std::shared_ptr<SharedMemory> create(std::size_t bytes);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    void* data() const { return m_data; }
    std::size_t size() const { return m_size; }
    // The memfd behind the memory (owned by this object), or -1 when it cannot be shared.
    int fd() const { return m_fd; }

private:
    SharedMemory(void* data, std::size_t size, int fd) : m_data(data), m_size(size), m_fd(fd) {}

    void* m_data;
    std::size_t m_size;
    int m_fd;
};

} // namespace playback
