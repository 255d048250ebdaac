/*
 * Maps clip indexes that start at 1 to slots holding views of the clips' bytes, and hands those
 * views to the export functions. openAll has to fill the slots first. Both exports reach the bytes
 * through stream, so a bad index or an empty slot throws before an export begins.
 */
#include "clips/ClipTable.h"

#include <stdexcept>

#include "clips/ClipExport.h"
#include "clips/ClipStoreError.h"

namespace clips {

namespace {

std::size_t slotOf(int clipIndex) {
    if (clipIndex < 1 || clipIndex > catalogue::RSMaxNum)
        throw std::out_of_range("clip index out of range: " + std::to_string(clipIndex));
    // Index 1 gives slot 0. The range check comes first because index 0 would turn into a huge
    // unsigned number here.
    return static_cast<std::size_t>(clipIndex - 1);
}

} // namespace

void ClipTable::openAll(const ResourceDirectory& resources) {
    for (int clipIndex = 1; clipIndex <= catalogue::RSMaxNum; ++clipIndex) {
        const std::string_view key = catalogue::clipKey(clipIndex);
        const auto bytes = resources.find(key);
        if (!bytes)
            throw ClipStoreError::notFound(key);
        // emplace replaces a view already in the slot, so openAll may run again without
        // releaseAll.
        m_slots[slotOf(clipIndex)].emplace(*bytes);
    }
}

void ClipTable::releaseAll() {
    for (auto& slot : m_slots)
        slot.reset();
}

bool ClipTable::isOpen(int clipIndex) const {
    return m_slots[slotOf(clipIndex)].has_value();
}

const ClipStream& ClipTable::stream(int clipIndex) const {
    const auto& slot = m_slots[slotOf(clipIndex)];
    if (!slot)
        throw ClipStoreError::notFound(catalogue::clipKey(clipIndex));
    return *slot;
}

ExportedFile ClipTable::exportClip(int clipIndex, const std::string& fileName) const {
    return exportToFile(stream(clipIndex).bytes(), fileName);
}

Export ClipTable::exportClip(int clipIndex, const std::vector<ExportPlace>& places) const {
    return exportToFirstPlace(stream(clipIndex).bytes(), places);
}

} // namespace clips
