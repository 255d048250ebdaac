/*
 * Memory is first sought as a shareable mapping; if any step of that fails, an anonymous one
 * replaces it, and callers can tell by fd().
 */
#include "playback/SharedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

#include "base/UniqueFd.h"

namespace playback {

std::shared_ptr<SharedMemory> SharedMemory::create(std::size_t bytes) {
    if (bytes == 0)
        return nullptr;
    base::UniqueFd fd(memfd_create("video-picture", MFD_CLOEXEC));
    // A new memfd is empty: without this length, touching the mapped pages would raise SIGBUS.
    if (fd && ftruncate(fd.get(), static_cast<off_t>(bytes)) == 0) {
        void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd.get(), 0);
        if (data != MAP_FAILED)
            return std::shared_ptr<SharedMemory>(new SharedMemory(data, bytes, fd.release()));
    }
    void* data = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED)
        return nullptr;
    return std::shared_ptr<SharedMemory>(new SharedMemory(data, bytes, -1));
}

SharedMemory::~SharedMemory() {
    munmap(m_data, m_size);
    // Takes over the descriptor, closing it on scope exit.
    base::UniqueFd closed(m_fd);
}

} // namespace playback
