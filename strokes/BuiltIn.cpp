// The stroke file linked into the program (strokes.S) and its parsed form.

#include "strokes/StrokeLibrary.h"

extern "C" {
extern const char kt_strokes_bin[];
extern const char kt_strokes_bin_end[];
}

namespace strokes {

const StrokeLibrary& StrokeLibrary::builtIn() {
    static const StrokeLibrary library = fromBytes(QByteArrayView(kt_strokes_bin, kt_strokes_bin_end));
    return library;
}

} // namespace strokes
