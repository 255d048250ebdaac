#include "tools/clipgen/ClipGenerator.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

#include "tools/clipgen/AsfWriter.h"
#include "tools/clipgen/StrokeData.h"

namespace clipgen {

Animation animationFor(const std::filesystem::path& kanjivg, const catalogue::Entry& entry) {
    std::vector<std::vector<Stroke>> digits;
    for (char16_t d = u'０'; d <= u'９'; ++d)
        digits.push_back(loadStrokes(kanjivg, d));
    return Animation(loadStrokes(kanjivg, entry.character), std::move(digits));
}

std::filesystem::path writeClip(const std::filesystem::path& kanjivg, const std::filesystem::path& outputDir,
                                const catalogue::Entry& entry) {
    const Animation animation = animationFor(kanjivg, entry);

    const std::filesystem::path file = outputDir / (std::string(entry.key) + ".wmv");
    // Written beside the clip and renamed when complete, so that a failed run never leaves a broken clip.
    std::filesystem::path part = file;
    part += ".part";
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
        AsfWriter writer(part, kFrameWidth, kFrameHeight, kFramesPerSecond, kQuantiser);
        const auto slotCount = static_cast<int64_t>(std::lround(animation.duration() * kFramesPerSecond));
        QImage previous;
        for (int64_t slot = 0; slot < slotCount; ++slot) {
            const QImage frame = animation.frameAt(static_cast<double>(slot) / kFramesPerSecond);
            // The last slot is always written so that the clip lasts its full length.
            if (frame == previous && slot != slotCount - 1)
                continue;
            writer.addFrame(frame, slot);
            previous = frame;
        }
        writer.finish();
    }
    std::error_code ec;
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
