#pragma once
// The clip table: one read-only stream per catalogue entry, slots 1..RSMaxNum.
//
// Empty until openAll, open until releaseAll, then empty again. A stream views its clip in place in
// the program's image: opening costs a lookup, never a copy.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "catalogue/Catalogue.h"
#include "clips/ClipExport.h"
#include "clips/ResourceDirectory.h"

namespace clips {

// A read-only view of one clip's bytes.
class ClipStream {
public:
    explicit ClipStream(std::span<const std::byte> bytes) : m_bytes(bytes) {}
    std::span<const std::byte> bytes() const { return m_bytes; }
    const std::byte* data() const { return m_bytes.data(); }
    std::size_t size() const { return m_bytes.size(); }

private:
    std::span<const std::byte> m_bytes;
};

class ClipTable {
public:
    // Opens slot i with the clip named by clip index i's key, for i = 1..RSMaxNum in order. Throws
    // ClipStoreError::notFound at the first key with no clip; the slots after it stay empty.
    void openAll(const ResourceDirectory& resources);

    // Empties every slot; empty slots are skipped.
    void releaseAll();

    bool isOpen(int clipIndex) const;
    // Throws std::out_of_range outside 1..RSMaxNum, ClipStoreError::notFound for an empty slot.
    const ClipStream& stream(int clipIndex) const;

    // Writes the whole clip of slot `clipIndex` to `fileName`, whatever else happened before, and returns
    // the written file's descriptor; see exportToFile for the file's rules and errors. The table is
    // unchanged by a failed export.
    ExportedFile exportClip(int clipIndex, const std::string& fileName) const;
    // The same, to the first of `places` that takes it; see exportToFirstPlace.
    Export exportClip(int clipIndex, const std::vector<ExportPlace>& places) const;

private:
    std::array<std::optional<ClipStream>, catalogue::RSMaxNum> m_slots;
};

} // namespace clips
