/*
 * Writes characters to a compact stroke file, reads them back and finds them by code. Reading only
 * steps over each character, checking its structure and noting its offset; the outline and paths
 * are decoded when the character is first asked for, and then kept. Added characters are rounded
 * to the file's precision at once, so their coordinates are the same before and after a trip
 * through the bytes. The byte layout is spelled out in toBytes(), readCharacter() and
 * skipCharacter(), which must change together.
 */
#include "strokes/StrokeLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

namespace strokes {

namespace {

// There is no closing zero, so sizeof gives exactly the bytes written and compared.
constexpr char kMagic[8] = {'K', 'T', 'S', 'T', 'R', 'O', 'K', '1'};
// In 16 signed bits this reaches from -128 to just under 128 box units, in steps of 1/256.
constexpr double kScale = 256; // file units per box unit

// These values are stored in the file, so renumbering them would make existing files unreadable.
enum Element : std::uint8_t { kMoveTo = 0, kLineTo = 1, kCurveTo = 2 };

std::int16_t toFixed(double v) {
    const double f = std::round(v * kScale);
    // Written as a negated range so that NaN, which fails every comparison, is refused too. 1.5 is
    // stored as 384; 128 would need 32768 and throws.
    if (!(f >= -32768 && f <= 32767))
        throw std::out_of_range("A coordinate lies too far outside the writing box to be stored.");
    return static_cast<std::int16_t>(f);
}

double fromFixed(std::int16_t v) {
    return v / kScale;
}

// Goes through the stored form itself, so that a second rounding changes nothing: 0.3 becomes
// 77/256, which is 0.30078125, and stays there.
QPointF rounded(QPointF p) {
    return {fromFixed(toFixed(p.x())), fromFixed(toFixed(p.y()))};
}

class Writer {
public:
    void u8(std::uint8_t v) { m_bytes.append(static_cast<char>(v)); }
    void u16(std::uint16_t v) {
        // Low byte first whatever the machine's own order: 0x1234 is written as 34 12.
        u8(static_cast<std::uint8_t>(v & 0xff));
        u8(static_cast<std::uint8_t>(v >> 8));
    }
    void point(QPointF p) {
        u16(static_cast<std::uint16_t>(toFixed(p.x())));
        u16(static_cast<std::uint16_t>(toFixed(p.y())));
    }
    void raw(const char* data, int size) { m_bytes.append(data, size); }
    QByteArray take() { return std::move(m_bytes); }

private:
    QByteArray m_bytes;
};

class Reader {
public:
    // Keeps only a view, so the bytes must outlive the reader.
    explicit Reader(QByteArrayView bytes) : m_bytes(bytes) {}
    std::uint8_t u8() {
        need(1);
        return static_cast<std::uint8_t>(m_bytes[m_at++]);
    }
    std::uint16_t u16() {
        // Read in its own statement because the operands of | may be evaluated in either order.
        const std::uint16_t lo = u8();
        return static_cast<std::uint16_t>(lo | u8() << 8);
    }
    QPointF point() {
        const auto x = static_cast<std::int16_t>(u16());
        return {fromFixed(x), fromFixed(static_cast<std::int16_t>(u16()))};
    }
    // Moves past the compared bytes whether or not they match.
    bool startsWith(const char* data, qsizetype size) {
        need(size);
        const bool same = std::memcmp(m_bytes.data(), data, static_cast<std::size_t>(size)) == 0;
        m_at += size;
        return same;
    }
    bool atEnd() const { return m_at == m_bytes.size(); }
    qsizetype position() const { return m_at; }
    void skip(qsizetype n) {
        need(n);
        m_at += n;
    }

private:
    void need(qsizetype n) const {
        if (m_bytes.size() - m_at < n)
            throw std::runtime_error("The stroke file ends in the middle of a character.");
    }
    QByteArrayView m_bytes;
    qsizetype m_at = 0;
};

// A copy of `c` with every coordinate rounded to the file's precision.
Character roundedCopy(const Character& c) {
    QPainterPath glyph;
    for (int i = 0; i < c.glyph().elementCount(); ++i) {
        const QPainterPath::Element e = c.glyph().elementAt(i);
        const QPointF p = rounded(e);
        if (e.isMoveTo())
            glyph.moveTo(p);
        else if (e.isLineTo())
            glyph.lineTo(p);
        else if (e.isCurveTo()) {
            // A path holds a cubic as three elements: the first control point, the second, and the
            // end point. The two after this one are used up here and skipped.
            glyph.cubicTo(p, rounded(c.glyph().elementAt(i + 1)), rounded(c.glyph().elementAt(i + 2)));
            i += 2;
        }
    }
    std::vector<Stroke> strokes;
    for (const Stroke& s : c.strokes()) {
        std::vector<QPointF> path;
        for (const QPointF& p : s.penPath())
            path.push_back(rounded(p));
        strokes.emplace_back(std::move(path), s.endKind(), rounded(s.numberAt()));
    }
    return Character(c.character(), glyph, std::move(strokes), std::round(c.halfWidth() * kScale) / kScale,
                     c.ownPen());
}

// Reads one character at the reader's position.
Character readCharacter(Reader& r) {
    const auto character = static_cast<char16_t>(r.u16());
    const bool ownPen = r.u8() & 1;
    const int strokeCount = r.u8();
    const double halfWidth = r.u16() / kScale;
    const int elements = r.u16();
    QPainterPath glyph;
    for (int i = 0; i < elements; ++i) {
        const std::uint8_t type = r.u8();
        const QPointF p = r.point();
        if (type == kMoveTo) {
            glyph.moveTo(p);
        } else if (type == kLineTo) {
            glyph.lineTo(p);
        } else if (type == kCurveTo && i + 2 < elements) {
            // The other two elements of the curve carry type bytes as well, which are read and
            // dropped. c2 is read before the call because the order in which arguments are
            // evaluated is not fixed.
            r.u8();
            const QPointF c2 = r.point();
            r.u8();
            glyph.cubicTo(p, c2, r.point());
            i += 2;
        } else {
            throw std::runtime_error("The stroke file holds a broken glyph outline.");
        }
    }
    std::vector<Stroke> strokes;
    strokes.reserve(static_cast<std::size_t>(strokeCount));
    for (int k = 0; k < strokeCount; ++k) {
        const std::uint8_t end = r.u8();
        const QPointF numberAt = r.point();
        const int points = r.u16();
        std::vector<QPointF> path;
        path.reserve(static_cast<std::size_t>(points));
        for (int i = 0; i < points; ++i)
            path.push_back(r.point());
        // The cast is made without a test because skipCharacter() has already refused values above
        // EndKind::Sweep.
        strokes.emplace_back(std::move(path), static_cast<EndKind>(end), numberAt);
    }
    return Character(character, std::move(glyph), std::move(strokes), halfWidth, ownPen);
}

// Steps over one character at the reader's position, checking what can be checked without decoding it.
char16_t skipCharacter(Reader& r) {
    const auto character = static_cast<char16_t>(r.u16());
    r.u8();
    const int strokeCount = r.u8();
    r.u16();
    // Five bytes an element: its type and two 16-bit coordinates, so 3 elements take 15. Their
    // types are not looked at, so a broken outline comes to light only in readCharacter().
    r.skip(r.u16() * 5);
    if (strokeCount == 0)
        throw std::runtime_error("The stroke file holds a character without strokes.");
    for (int k = 0; k < strokeCount; ++k) {
        if (r.u8() > static_cast<std::uint8_t>(EndKind::Sweep))
            throw std::runtime_error("The stroke file names an unknown stroke end.");
        r.skip(4);
        const int points = r.u16();
        // Two points are the least a Polyline accepts.
        if (points < 2)
            throw std::runtime_error("The stroke file holds a pen path of fewer than two points.");
        r.skip(points * 4);
    }
    return character;
}

} // namespace

// Held through a pointer because a mutex cannot be moved and the library can. A library that has
// been moved from has no Data and may only be destroyed or assigned to.
struct StrokeLibrary::Data {
    QByteArray bytes; // the stroke file, when the library was read from one
    struct Slot {
        char16_t character;
        qsizetype offset; // in `bytes`; -1 for a character added by add()
        // On the heap, so that references handed out by decoded() stay valid when the index grows
        // or the library is moved; they end when add() replaces the character.
        std::unique_ptr<Character> decoded;
    };
    std::vector<Slot> index;
    std::mutex mutex; // guards the decoding of the index's characters
};

StrokeLibrary::StrokeLibrary() : m_data(std::make_unique<Data>()) {}
// Defined here, where Data is complete, as unique_ptr needs in order to delete it.
StrokeLibrary::~StrokeLibrary() = default;
StrokeLibrary::StrokeLibrary(StrokeLibrary&&) noexcept = default;
StrokeLibrary& StrokeLibrary::operator=(StrokeLibrary&&) noexcept = default;

StrokeLibrary StrokeLibrary::fromBytes(QByteArrayView bytes) {
    // Copies the bytes, so the caller's buffer need not outlive the call.
    return read(bytes.toByteArray());
}

StrokeLibrary StrokeLibrary::read(QByteArray bytes) {
    StrokeLibrary library;
    Reader r(bytes);
    // The size is tested first so that a short input is reported as no stroke file, not as one
    // that ends within a character.
    if (bytes.size() < static_cast<qsizetype>(sizeof kMagic) || !r.startsWith(kMagic, sizeof kMagic))
        throw std::runtime_error("This is not a stroke file.");
    const int count = r.u16();
    library.m_data->index.reserve(static_cast<std::size_t>(count));
    for (int n = 0; n < count; ++n) {
        // Taken before skipCharacter() moves the reader on, so that it marks the character's first
        // byte.
        const qsizetype offset = r.position();
        library.m_data->index.push_back({skipCharacter(r), offset, nullptr});
    }
    if (!r.atEnd())
        throw std::runtime_error("The stroke file has bytes after its last character.");
    // Moved only now because the reader looks into these bytes until the last check.
    library.m_data->bytes = std::move(bytes);
    return library;
}

const Character& StrokeLibrary::decoded(std::size_t index) const {
    // Two threads may ask for the same character at once; the lock lets one decode it and the
    // other find it done.
    const std::lock_guard lock(m_data->mutex);
    Data::Slot& slot = m_data->index[index];
    // An added character is already filled in, so its offset of -1 is never used. If decoding
    // throws, the slot stays empty and the next request tries again.
    if (!slot.decoded) {
        Reader r(m_data->bytes);
        r.skip(slot.offset);
        slot.decoded = std::make_unique<Character>(readCharacter(r));
    }
    return *slot.decoded;
}

void StrokeLibrary::add(const Character& character) {
    // Made before the index is touched, so a coordinate out of range throws and leaves the library
    // as it was. The index is changed without the lock, so no other thread may use the library
    // during this call.
    auto copy = std::make_unique<Character>(roundedCopy(character));
    for (Data::Slot& slot : m_data->index)
        if (slot.character == character.character()) {
            slot = {character.character(), -1, std::move(copy)};
            return;
        }
    m_data->index.push_back({character.character(), -1, std::move(copy)});
}

int StrokeLibrary::size() const {
    return static_cast<int>(m_data->index.size());
}

std::vector<std::reference_wrapper<const Character>> StrokeLibrary::characters() const {
    std::vector<std::reference_wrapper<const Character>> all;
    // Decodes whatever has not been asked for yet, so a broken outline anywhere makes this throw,
    // and toBytes() with it.
    for (std::size_t i = 0; i < m_data->index.size(); ++i)
        all.emplace_back(decoded(i));
    return all;
}

QByteArray StrokeLibrary::toBytes() const {
    Writer w;
    w.raw(kMagic, sizeof kMagic);
    w.u16(static_cast<std::uint16_t>(m_data->index.size()));
    for (const Character& c : characters()) {
        w.u16(c.character());
        w.u8(c.ownPen() ? 1 : 0);
        w.u8(static_cast<std::uint8_t>(c.strokeCount()));
        w.u16(static_cast<std::uint16_t>(std::lround(c.halfWidth() * kScale)));
        const QPainterPath& g = c.glyph();
        w.u16(static_cast<std::uint16_t>(g.elementCount()));
        for (int i = 0; i < g.elementCount(); ++i) {
            const QPainterPath::Element e = g.elementAt(i);
            // The second and third elements of a curve are neither moves nor lines and so are
            // written as kCurveTo too; the reader ignores their types.
            w.u8(e.isMoveTo() ? kMoveTo : e.isLineTo() ? kLineTo : kCurveTo);
            w.point(e);
        }
        for (const Stroke& s : c.strokes()) {
            w.u8(static_cast<std::uint8_t>(s.endKind()));
            w.point(s.numberAt());
            w.u16(static_cast<std::uint16_t>(s.penPath().size()));
            for (const QPointF& p : s.penPath())
                w.point(p);
        }
    }
    return w.take();
}

const Character* StrokeLibrary::find(char16_t character) const {
    // Codes are compared without the lock because lookups change only a slot's decoded character.
    for (std::size_t i = 0; i < m_data->index.size(); ++i)
        if (m_data->index[i].character == character)
            return &decoded(i);
    return nullptr;
}

const Character& StrokeLibrary::character(char16_t character) const {
    if (const Character* c = find(character))
        return *c;
    // The longest text, such as U+FFFF, takes seven bytes with its closing zero.
    char code[16];
    std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(character));
    throw std::out_of_range(std::string("The stroke library has no character ") + code + ".");
}

} // namespace strokes
