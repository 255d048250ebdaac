#pragma once
// Named, read-only blobs that live in the program's own image, looked up by name without regard to
// case. The directory only views the bytes; it never copies them.

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace clips {

struct Resource {
    std::string_view name;
    std::span<const std::byte> bytes;
};

class ResourceDirectory {
public:
    // The resources are viewed, not copied: they must outlive the directory.
    explicit ResourceDirectory(std::span<const Resource> resources) : m_resources(resources) {}

    // The bytes of the resource called `name` (ASCII case ignored), or nothing when there is none.
    std::optional<std::span<const std::byte>> find(std::string_view name) const;

    std::span<const Resource> resources() const { return m_resources; }

private:
    std::span<const Resource> m_resources;
};

// The clips linked into this executable, one per catalogue entry, named by clip key in upper case.
const ResourceDirectory& embeddedClips();

} // namespace clips
