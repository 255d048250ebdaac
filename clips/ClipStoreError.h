#pragma once
// The clip store's failures. what() is the exact text the user sees, in UTF-8; a text of several lines holds
// one sentence a line, each without its closing full stop (the error box adds it).

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace clips {

class ClipStoreError : public std::runtime_error {
public:
    explicit ClipStoreError(const std::string& text, int error = 0)
        : std::runtime_error(text), m_error(error) {}

    // No embedded clip answers to the key.
    static ClipStoreError notFound(std::string_view key);
    // The file could not be made or could not take its name; fullPath is the name resolved against the
    // working folder, error the system's errno (told by systemReason).
    static ClipStoreError cannotCreate(const std::string& fullPath, int error);
    // A write failed or made no progress (error 0) part-way through the clip.
    static ClipStoreError writeFailed(const std::string& fullPath, int error);
    // Every place tried failed: a line that says so, then one line per place, in the order they were tried.
    static ClipStoreError noPlaceWorks(const std::vector<ClipStoreError>& attempts);

    // The errno behind the failure; 0 when there is none.
    int error() const { return m_error; }

private:
    int m_error;
};

} // namespace clips
