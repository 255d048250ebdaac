/*
 * Renders a character's animation slot by slot and encodes it as a clip. writeClip builds the
 * timeline, refuses one that is too long, takes the stroke starts as markers, and passes each
 * changed picture to an AsfWriter. The data goes to a temporary file that gets the clip's name
 * only after the writer has finished.
 */
#include "tools/clipgen/ClipGenerator.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

#include "strokes/Timeline.h"
#include "tools/clipgen/AsfWriter.h"
#include "tools/clipgen/ClipFrames.h"

namespace clipgen {

std::filesystem::path writeClip(const strokes::StrokeLibrary& library, const std::filesystem::path& outputDir,
                                const catalogue::Entry& entry) {
    const strokes::Character& character = library.character(entry);
    const strokes::Timeline timeline(character);
    if (timeline.duration() > kMaxClipSeconds)
        throw std::runtime_error("The clip of " + catalogue::characterUtf8(entry) + " would last " +
                                 std::to_string(timeline.duration()) + " s, longer than the limit.");
    std::vector<double> markers;
    for (int k = 0; k < timeline.strokeCount(); ++k)
        markers.push_back(timeline.strokeStart(k));

    const std::filesystem::path file = outputDir / (std::string(entry.key) + ".wmv");
    // Written beside the clip and renamed when complete, so that a failed run never leaves a broken clip.
    std::filesystem::path part = file;
    part += ".part";
    // Runs on every way out of the function and deletes the temporary file unless `done` was set
    // after the rename. The error_code overload keeps the destructor from throwing while another
    // exception is under way.
    struct RemoveOnFailure {
        const std::filesystem::path& path;
        bool done = false;
        ~RemoveOnFailure() {
            std::error_code ignored;
            if (!done)
                std::filesystem::remove(path, ignored);
        }
    } cleanup{part};
    {
        // The writer lives only in this block, so it is destroyed before the file is renamed or,
        // after a throw, removed.
        AsfWriter::Settings settings;
        settings.width = kFrameWidth;
        settings.height = kFrameHeight;
        settings.ticksPerSecond = kFramesPerSecond;
        settings.quantiser = kQuantiser;
        settings.markers = markers;
        settings.duration = timeline.duration();
        AsfWriter writer(part, settings);
        // A timeline of 2.5 s gives 75 slots, numbered 0 to 74.
        const auto slotCount = static_cast<int64_t>(std::lround(timeline.duration() * kFramesPerSecond));
        // A null image equals no rendered frame, so slot 0 is always written.
        QImage previous;
        for (int64_t slot = 0; slot < slotCount; ++slot) {
            const QImage frame =
                clipFrame(character, timeline, static_cast<double>(slot) / kFramesPerSecond, library);
            // The last slot is always written so that the clip lasts its full length.
            if (frame == previous && slot != slotCount - 1)
                continue;
            // The slot number is the timestamp, so skipped slots leave a gap during which the
            // previous picture stays up.
            writer.addFrame(frame, slot);
            previous = frame;
        }
        writer.finish();
    }
    std::error_code ec;
    // An existing clip of the same name is replaced.
    std::filesystem::rename(part, file, ec);
    if (ec)
        throw std::runtime_error("Cannot write clip " + file.string() + ": " + ec.message() + ".");
    cleanup.done = true;
    return file;
}

const catalogue::Entry& entryForKey(std::string_view key) {
    for (const catalogue::Entry& e : catalogue::entries())
        if (e.key == key)
            return e;
    throw std::invalid_argument("No character has the clip key \"" + std::string(key) + "\".");
}

} // namespace clipgen
