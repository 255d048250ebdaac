#pragma once
// Order statistics of a sample, and the table rows every benchmark prints.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace bench {

// The p-th percentile (0 < p <= 100) by nearest rank: a value that was measured, never an interpolation.
// NaN for an empty sample.
inline double percentile(std::vector<double> sample, double p) {
    if (sample.empty())
        return NAN;
    std::ranges::sort(sample);
    const auto rank = static_cast<std::size_t>(std::ceil(p / 100.0 * static_cast<double>(sample.size())));
    return sample[std::clamp<std::size_t>(rank, 1, sample.size()) - 1];
}

// The median; for an even count the mean of the two middle values.
inline double median(std::vector<double> sample) {
    if (sample.empty())
        return NAN;
    std::ranges::sort(sample);
    const std::size_t half = sample.size() / 2;
    return sample.size() % 2 ? sample[half] : (sample[half - 1] + sample[half]) / 2.0;
}

inline std::string format(const char* pattern, double value) {
    char text[64];
    std::snprintf(text, sizeof text, pattern, value);
    return text;
}

// One row of the results table: | figure | measured | reference | ratio | goal |. Empty cells print as "–".
inline void printRow(const std::string& figure, const std::string& measured,
                     const std::string& reference = {}, const std::string& ratio = {},
                     const std::string& goal = {}) {
    const auto cell = [](const std::string& text) { return text.empty() ? std::string("–") : text; };
    std::printf("| %s | %s | %s | %s | %s |\n", figure.c_str(), cell(measured).c_str(),
                cell(reference).c_str(), cell(ratio).c_str(), cell(goal).c_str());
    std::fflush(stdout);
}

} // namespace bench
