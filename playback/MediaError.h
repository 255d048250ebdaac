#pragma once
// Errors of the media device and the player control.
//
// A MediaError's what() is the exact text the user sees, in UTF-8; code() tells the cases apart for the
// control's error() and for tests. The texts come from one small table (errorText), so a case always
// reads the same wherever it is raised; only LibraryMissing carries a text of its own, which names the
// library.

#include <stdexcept>
#include <string>

namespace playback {

enum class ErrorCode {
    None = 0,       // the last operation succeeded
    FileNotFound,   // the file named for open does not exist
    NoDevice,       // no device plays files with that extension (only .wmv and .asf have one)
    NotAClip,       // the file is not a clip this device can play (not ASF, damaged, or without video)
    NoDecoder,      // the clip's video is coded in a format this device does not decode
    NotOpen,        // an operation that needs an open clip was issued with none open
    LibraryMissing, // FFmpeg's libraries (or a function in them) cannot be loaded
    Unknown,        // anything else (out of memory, a read error, ...)
};

// The user-facing text of a code, UTF-8. ErrorCode::None gives an empty string.
const char* errorText(ErrorCode code);

class MediaError : public std::runtime_error {
public:
    explicit MediaError(ErrorCode code) : std::runtime_error(errorText(code)), m_code(code) {}
    // A case whose text says more than the table's, such as which library is missing.
    MediaError(ErrorCode code, const std::string& message) : std::runtime_error(message), m_code(code) {}
    ErrorCode code() const { return m_code; }

private:
    ErrorCode m_code;
};

} // namespace playback
