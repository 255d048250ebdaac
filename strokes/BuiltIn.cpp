// The stroke file linked into the program (strokes.S) and its parsed form.

#include "strokes/StrokeLibrary.h"

extern "C" {
extern const char kt_strokes_bin[];
extern const char kt_strokes_bin_end[];
}

namespace strokes {

const StrokeLibrary& StrokeLibrary::builtIn() {
    // Read in place: the bytes stay in the program's read-only image.
    static const StrokeLibrary library = read(
        QByteArray::fromRawData(kt_strokes_bin, static_cast<qsizetype>(kt_strokes_bin_end - kt_strokes_bin)));
    return library;
}

} // namespace strokes
