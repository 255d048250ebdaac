// The 81 committed stroke-order clips: their container and stream, their size budget, that the generator
// reproduces them byte for byte from the stroke library, their stroke markers, and what their first and last
// pictures show.

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QTemporaryDir>
#include <QTest>

#include "base/FFmpegOwners.h"
#include "catalogue/Catalogue.h"
#include "strokes/StrokeLibrary.h"
#include "strokes/Timeline.h"
#include "support/DecodeClip.h"
#include "tools/clipgen/AsfWriter.h"
#include "tools/clipgen/ClipGenerator.h"

namespace {

// Checks the committed clips at three levels: the raw container bytes, what libavformat reports,
// and the decoded pixels. Four tests get one row per catalogue entry from addRowPerClip and turn
// its key into a path with clipFile. readBytes, guidAt and le step through the ASF objects,
// readMarkers fetches chapters, and decodeFirstAndLast supplies the two Pictures whose pixels are
// sorted into ink and goal. Two more tests write a clip into a temporary directory, one to compare
// it with the committed bytes and one to read its markers back. The tests share no mutable state,
// so their order does not matter.
const std::filesystem::path kClipDir = KT_CLIPS_DATA_DIR;
constexpr std::uintmax_t kMaxClipBytes = 250'000;
// Tighter than the per-clip limit: 81 clips of 250,000 bytes would come to 20,250,000, so the
// average has to stay near 160,000.
constexpr std::uintmax_t kMaxTotalBytes = 13'000'000;

using InputPtr = base::AVFormatContextUPtr;

// Returns an empty vector when the file cannot be opened, so a caller sees a missing clip as a
// size of 0.
std::vector<char> readBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The size is asked for only after a successful open, because this form of file_size throws
    // when the file does not exist.
    std::vector<char> bytes(in ? std::filesystem::file_size(file) : 0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// An ASF GUID as it is written in documents ("75B22630-668E-11CF-A6D9-00AA0062CE6C"), in its on-disk byte
// order: the first three groups little-endian, the rest as written.
std::array<unsigned char, 16> asfGuid(const char* text) {
    std::array<unsigned char, 16> hex{};
    int n = 0;
    // Two digits make one byte: n counts digits without the dashes, and n / 2 picks the byte. "75"
    // stores 7 first, then 7 * 16 + 5 = 0x75.
    for (const char* c = text; *c && n < 32; ++c) {
        if (*c == '-')
            continue;
        // Setting bit 0x20 turns an upper-case letter into lower case, so 'B' and 'b' both give
        // 11. The input must hold nothing but hex digits and dashes.
        const int v = *c <= '9' ? *c - '0' : (*c | 0x20) - 'a' + 10;
        hex[static_cast<std::size_t>(n / 2)] =
            static_cast<unsigned char>(hex[static_cast<std::size_t>(n / 2)] * 16 + v);
        ++n;
    }
    // Reverses the groups of 4, 2 and 2 bytes and leaves the last 8 alone: 75B22630 becomes 30 26
    // B2 75.
    return {hex[3], hex[2], hex[1],  hex[0],  hex[5],  hex[4],  hex[7],  hex[6],
            hex[8], hex[9], hex[10], hex[11], hex[12], hex[13], hex[14], hex[15]};
}

// An offset too close to the end of the file compares as false instead of reading past the buffer.
bool guidAt(const std::vector<char>& bytes, std::size_t offset, const char* guid) {
    const auto g = asfGuid(guid);
    return offset + 16 <= bytes.size() && std::memcmp(bytes.data() + offset, g.data(), 16) == 0;
}

// Reads a little-endian number of up to 8 bytes by starting at the highest byte and shifting down:
// 40 1F 00 00 gives 0x1F40 = 8000. The whole range must lie inside the buffer. The cast keeps
// bytes above 0x7F from being sign-extended.
std::uint64_t le(const std::vector<char>& bytes, std::size_t offset, int size) {
    std::uint64_t v = 0;
    for (int i = size - 1; i >= 0; --i)
        v = v << 8 | static_cast<unsigned char>(bytes[offset + static_cast<std::size_t>(i)]);
    return v;
}

const char* const kHeaderObject = "75B22630-668E-11CF-A6D9-00AA0062CE6C";
const char* const kFilePropertiesObject = "8CABDCA1-A947-11CF-8EE4-00C00C205365";
const char* const kDataObject = "75B22636-668E-11CF-A6D9-00AA0062CE6C";
const char* const kSimpleIndexObject = "33000890-E5B1-11CF-89F4-00A0C90349CB";

// What the luma and chroma of a decoded pixel say it is. Ink is near black; the pale goal is neutral grey,
// and the writing-box guide, though about as light, is tinted so that it never passes for the goal.
struct Pixel {
    int y, u, v;
    // Luma from 128 to 149 is neither ink nor goal, which keeps half-covered edge pixels of that
    // brightness out of both counts.
    bool isDarkInk() const { return y < 128; }
    bool isPaleGoal() const {
        // Both chroma values must be close to the neutral 128. Luma alone could not tell the goal
        // from the tinted guide.
        return y >= 150 && y <= 212 && std::abs(u - 128) <= 6 && std::abs(v - 128) <= 8;
    }
};

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> y, u, v; // full-resolution luma, half-resolution chroma

    // Four neighbouring pixels share one chroma sample. In a picture 1040 wide, pixel (5, 3) reads
    // luma 3 * 1040 + 5 = 3125 and chroma 1 * 520 + 2 = 522. The arithmetic relies on even
    // dimensions.
    Pixel at(int x, int row) const {
        const std::size_t c = static_cast<std::size_t>(row / 2 * (width / 2) + x / 2);
        return {y[static_cast<std::size_t>(row * width + x)], u[c], v[c]};
    }
};

Picture copyPicture(const AVFrame* f) {
    Picture p;
    p.width = f->width;
    p.height = f->height;
    // Copies row by row because a decoder may pad its rows: linesize can exceed the visible width,
    // while the stored plane is packed with exactly w bytes per row.
    auto plane = [&](int i, int w, int h, std::vector<std::uint8_t>& out) {
        out.resize(static_cast<std::size_t>(w * h));
        for (int row = 0; row < h; ++row)
            std::memcpy(out.data() + row * w, f->data[i] + row * f->linesize[i], static_cast<std::size_t>(w));
    };
    plane(0, f->width, f->height, p.y);
    plane(1, f->width / 2, f->height / 2, p.u);
    plane(2, f->width / 2, f->height / 2, p.v);
    return p;
}

// Decodes the whole clip and keeps its first and last pictures. False on any decoding error, or a frame
// that is not 4:2:0.
bool decodeFirstAndLast(const std::filesystem::path& file, Picture& first, Picture& last, int& frames) {
    const base::AVFrameUPtr latest(av_frame_alloc()); // a reference, copied out only at the end
    bool planar = true;
    frames = 0;
    try {
        testsupport::decodeEveryFrame(file.string(), [&](const AVFrame& frame, double) {
            // Once a frame has another format the flag stays false, so a single odd frame fails
            // the whole clip.
            planar = planar && frame.format == AV_PIX_FMT_YUV420P;
            if (frames++ == 0)
                first = copyPicture(&frame);
            // The old reference has to be dropped before the next is taken, since av_frame_ref
            // expects an empty destination and would otherwise leak the earlier buffers.
            av_frame_unref(latest.get());
            av_frame_ref(latest.get(), &frame);
        });
    } catch (const std::runtime_error& error) {
        qWarning("%s", error.what());
        return false;
    }
    if (!planar || frames == 0)
        return false;
    // Runs after decoding ends, when the reference holds the final frame, so only the first and
    // last pictures are copied pixel by pixel.
    last = copyPicture(latest.get());
    return true;
}

// Names each row after its clip key, so a failure report shows which clip is at fault.
void addRowPerClip() {
    QTest::addColumn<QString>("key");
    for (const catalogue::Entry& e : catalogue::entries())
        QTest::newRow(std::string(e.key).c_str())
            << QString::fromUtf8(e.key.data(), static_cast<int>(e.key.size()));
}

std::filesystem::path clipFile(const QString& key) {
    return kClipDir / (key.toStdString() + ".wmv");
}

// The chapters libavformat reads from a clip's markers: start times in seconds and titles.
bool readMarkers(const std::filesystem::path& file, std::vector<double>& starts,
                 std::vector<QString>& titles) {
    AVFormatContext* raw = nullptr;
    if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0)
        return false;
    // Ownership passes to the smart pointer only once opening has succeeded; on failure
    // avformat_open_input leaves nothing to close.
    const InputPtr input(raw);
    for (unsigned i = 0; i < input->nb_chapters; ++i) {
        const AVChapter* c = input->chapters[i];
        // Chapter times count units of the chapter's own time base. With a base of 1/10,000,000, a
        // start of 12,500,000 is 1.25 s.
        starts.push_back(static_cast<double>(c->start) * c->time_base.num / c->time_base.den);
        const AVDictionaryEntry* title = av_dict_get(c->metadata, "title", nullptr, 0);
        // A chapter without a title still adds an empty string, so both vectors keep matching
        // indices.
        titles.push_back(title ? QString::fromUtf8(title->value) : QString());
    }
    return true;
}

} // namespace

class TestClips : public QObject {
    Q_OBJECT

private slots:
    void clip_isAsfWithOneWindowsMediaVideoStream_data() { addRowPerClip(); }
    void clip_isAsfWithOneWindowsMediaVideoStream() {
        QFETCH(QString, key);
        const std::filesystem::path file = clipFile(key);
        // Tested first so that a missing clip is reported by its path and not as a bare
        // libavformat error code.
        QVERIFY2(std::filesystem::exists(file), file.c_str());

        AVFormatContext* raw = nullptr;
        QCOMPARE(avformat_open_input(&raw, file.c_str(), nullptr, nullptr), 0);
        const InputPtr input(raw);
        // Reads some packets to fill in stream details that the header may not give, before the
        // codec parameters and duration are checked.
        QVERIFY(avformat_find_stream_info(input.get(), nullptr) >= 0);

        QCOMPARE(QString(input->iformat->name), QString("asf"));
        QCOMPARE(input->nb_streams, 1u); // one stream: video, and no audio
        const AVCodecParameters* video = input->streams[0]->codecpar;
        QCOMPARE(video->codec_type, AVMEDIA_TYPE_VIDEO);
        QCOMPARE(video->width, 1040);
        QCOMPARE(video->height, 720);
        const AVCodecID id = video->codec_id;
        // Any of the four Windows Media codecs passes; a failure names the codec that was found.
        QVERIFY2(id == AV_CODEC_ID_WMV1 || id == AV_CODEC_ID_WMV2 || id == AV_CODEC_ID_WMV3 ||
                     id == AV_CODEC_ID_VC1,
                 avcodec_get_name(id));
        // The duration is in units of 1/1,000,000 s, so 4,500,000 means 4.5 s.
        const double seconds = static_cast<double>(input->duration) / AV_TIME_BASE;
        QVERIFY2(seconds >= 3.0 && seconds <= 9.0, qPrintable(QString::number(seconds)));
        QVERIFY2(std::filesystem::file_size(file) <= kMaxClipBytes,
                 qPrintable(QString::number(std::filesystem::file_size(file))));
    }

    // The layout the player relies on: header, fixed 8,000-byte data packets, and a simple index ending the
    // file.
    void clip_hasFixedSizePacketsAndEndsWithAnIndex_data() { addRowPerClip(); }
    void clip_hasFixedSizePacketsAndEndsWithAnIndex() {
        QFETCH(QString, key);
        const std::vector<char> bytes = readBytes(clipFile(key));
        // Stops on a missing or tiny file before the fixed header offsets are read.
        QVERIFY(bytes.size() > 100);

        QVERIFY(guidAt(bytes, 0, kHeaderObject));
        const std::uint64_t headerSize = le(bytes, 16, 8);
        std::size_t at = 30; // the header object's children follow its 30-byte preamble
        bool sawProperties = false;
        // Every ASF object starts with a 16-byte GUID and an 8-byte size that includes those 24
        // bytes. Adding the size therefore leads from one child to the next, whatever its type.
        while (at + 24 <= headerSize) {
            if (guidAt(bytes, at, kFilePropertiesObject)) {
                sawProperties = true;
                const std::size_t body = at + 24;
                // The flags follow 64 bytes of identifier, sizes and times; bit 1, value 2, means
                // seekable.
                QVERIFY2(le(bytes, body + 64, 4) & 2, "not marked seekable");
                QCOMPARE(le(bytes, body + 68, 4), 8000u); // minimum data packet size
                QCOMPARE(le(bytes, body + 72, 4), 8000u); // maximum data packet size
            }
            at += le(bytes, at + 16, 8);
        }
        QVERIFY(sawProperties);

        const std::size_t data = headerSize;
        QVERIFY(guidAt(bytes, data, kDataObject));
        const std::uint64_t dataSize = le(bytes, data + 16, 8);
        const std::uint64_t packets = le(bytes, data + 40, 8);
        // The 50 bytes are the data object's own preamble, with the packet count at offset 40.
        // Three packets would give 24,050, so a short or padded packet breaks the equation.
        QCOMPARE(dataSize, 50 + packets * 8000);

        const std::size_t index = data + dataSize;
        QVERIFY(guidAt(bytes, index, kSimpleIndexObject));
        // The index has to end exactly at the last byte, which rules out trailing data or a
        // truncated index.
        QCOMPARE(index + le(bytes, index + 16, 8), bytes.size());
    }

    void allClips_fitTheSizeBudget() {
        std::uintmax_t total = 0;
        for (const catalogue::Entry& e : catalogue::entries())
            total += std::filesystem::file_size(kClipDir / (std::string(e.key) + ".wmv"));
        QVERIFY2(total <= kMaxTotalBytes, qPrintable(QString::number(total)));
    }

    void regeneratedClip_matchesTheCommittedFile_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("strokes");
        QTest::newRow("の, one stroke") << "NOhira" << 1;
        QTest::newRow("ぼ, six strokes") << "BOhira" << 6;
    }
    // Writes into a temporary directory, so the committed clip is never overwritten. A change to
    // the stroke data, drawing or encoding that alters these bytes needs the committed clips
    // regenerated with it.
    void regeneratedClip_matchesTheCommittedFile() {
        QFETCH(QString, key);
        QTemporaryDir out;
        QVERIFY(out.isValid());

        const std::filesystem::path made =
            clipgen::writeClip(strokes::StrokeLibrary::builtIn(), out.path().toStdString(),
                               clipgen::entryForKey(key.toStdString()));

        const std::vector<char> committed = readBytes(clipFile(key));
        const std::vector<char> regenerated = readBytes(made);
        QCOMPARE(regenerated.size(), committed.size());
        QVERIFY2(regenerated == committed, "same size, different bytes");
    }

    // Each stroke's start is a marker in the clip's header, read back by libavformat as a chapter.
    void markers_areTheStrokeStartTimes_data() { addRowPerClip(); }
    void markers_areTheStrokeStartTimes() {
        QFETCH(QString, key);
        // Rebuilds the timing from the stroke library, so a clip left behind after a timing change
        // fails here.
        const strokes::Timeline timeline(
            strokes::StrokeLibrary::builtIn().character(clipgen::entryForKey(key.toStdString())));
        std::vector<double> starts;
        std::vector<QString> titles;

        QVERIFY(readMarkers(clipFile(key), starts, titles));

        // Equal counts must be established first, as the loop indexes both vectors by stroke
        // number.
        QCOMPARE(static_cast<int>(starts.size()), timeline.strokeCount());
        for (int k = 0; k < timeline.strokeCount(); ++k) {
            QVERIFY2(std::abs(starts[static_cast<std::size_t>(k)] - timeline.strokeStart(k)) < 1e-6,
                     qPrintable(QString("stroke %1: %2 s, drawn from %3 s")
                                    .arg(k + 1)
                                    .arg(starts[static_cast<std::size_t>(k)])
                                    .arg(timeline.strokeStart(k))));
            QCOMPARE(titles[static_cast<std::size_t>(k)], QString("Stroke %1").arg(k + 1));
        }
    }

    // The writer's markers, read back: any times, in order, to the 100 ns the container keeps.
    void asfWriter_markersReadBackAsChapters() {
        QTemporaryDir out;
        QVERIFY(out.isValid());
        const std::filesystem::path file = out.filePath("markers.wmv").toStdString();
        // The second and last values use the seventh decimal, the container's finest step:
        // 2.0000001 s is 20,000,001 units of 100 ns.
        const std::vector<double> markers{0.0, 0.3333333, 1.25, 2.0000001};
        {
            clipgen::AsfWriter::Settings settings;
            settings.width = 64;
            settings.height = 48;
            settings.ticksPerSecond = 30;
            settings.quantiser = 6;
            settings.markers = markers;
            settings.duration = 2.5;
            clipgen::AsfWriter writer(file, settings);
            QImage frame(64, 48, QImage::Format_RGB32);
            // Five frames at slots 0 to 60 are half a second apart at 30 ticks per second; the
            // end, slot 75, matches the 2.5 s duration.
            for (int slot = 0; slot < 75; slot += 15) {
                frame.fill(qRgb(slot * 3, 100, 200));
                writer.addFrame(frame, slot);
            }
            // The file is finished and the writer destroyed at the end of this block, before the
            // markers are read back.
            writer.finish();
        }
        std::vector<double> starts;
        std::vector<QString> titles;

        QVERIFY(readMarkers(file, starts, titles));

        QCOMPARE(starts.size(), markers.size());
        // The tolerance is half a 100 ns unit, so a marker that is off by even one unit fails.
        for (std::size_t i = 0; i < markers.size(); ++i)
            QVERIFY2(std::abs(starts[i] - markers[i]) <= 0.5e-7,
                     qPrintable(QString::number(starts[i], 'g', 10)));
        QCOMPARE(titles.back(), QString("Stroke 4"));
    }

    void frames_startWithOnlyTheGuideAndEndWithTheGoalInked_data() { addRowPerClip(); }
    void frames_startWithOnlyTheGuideAndEndWithTheGoalInked() {
        QFETCH(QString, key);
        Picture first, last;
        int frames = 0;
        QVERIFY(decodeFirstAndLast(clipFile(key), first, last, frames));
        // With a single frame, first and last would be the same picture and the comparison would
        // say nothing.
        QVERIFY(frames >= 2);

        int darkAtStart = 0, pale = 0, paleInkedAtEnd = 0;
        for (int row = 0; row < first.height; ++row) {
            for (int x = 0; x < first.width; ++x) {
                const Pixel p = first.at(x, row);
                darkAtStart += p.isDarkInk();
                if (p.isPaleGoal()) {
                    ++pale;
                    // Looks up the same position in the last picture, which relies on both
                    // pictures having equal dimensions.
                    paleInkedAtEnd += last.at(x, row).isDarkInk();
                }
            }
        }
        QCOMPARE(darkAtStart, 0);
        // Guards the ratio below: with no pale pixels at all, 0 >= 0 would pass.
        QVERIFY2(pale > 3000, qPrintable(QString("only %1 pale pixels in the first frame").arg(pale)));
        // Up to 5% of the goal may stay uninked: 20,000 pale pixels need at least 19,000 dark
        // ones.
        QVERIFY2(paleInkedAtEnd >= pale * 0.95,
                 qPrintable(QString("%1 of %2 pale pixels inked at the end").arg(paleInkedAtEnd).arg(pale)));
    }
};

QTEST_MAIN(TestClips)
#include "tst_clips.moc"
