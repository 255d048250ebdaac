/*
 * Finds a blob by scanning the viewed table from its start; the first name that matches wins, so a
 * later duplicate is not reached.
 */
#include "clips/ResourceDirectory.h"

#include <algorithm>

namespace clips {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    // Folds A to Z only, whatever the locale; other bytes must match exactly.
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return std::ranges::equal(a, b, [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::optional<std::span<const std::byte>> ResourceDirectory::find(std::string_view name) const {
    const auto match =
        std::ranges::find_if(m_resources, [&](const Resource& r) { return equalIgnoringCase(r.name, name); });
    if (match == m_resources.end())
        return std::nullopt;
    return match->bytes;
}

} // namespace clips
