#pragma once
// The clip store's failures. what() is the exact text the user sees, in UTF-8.

#include <stdexcept>
#include <string>
#include <string_view>

namespace clips {

class ClipStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // No embedded clip answers to the key.
    static ClipStoreError notFound(std::string_view key);
    // The file could not be opened for writing; fullPath is the name resolved against the working
    // folder, reason the operating system's text for the failure.
    static ClipStoreError cannotCreate(const std::string& fullPath, const std::string& reason);
    // A write failed or made no progress part-way through the clip.
    static ClipStoreError writeFailed();
};

} // namespace clips
