#pragma once
// The entry selected when the program starts: a generator seeded from the clock, then one uniform draw
// over all list positions. Seeding and drawing are separate steps because the window does them at the
// start and at the end of its creation.

#include <cstdint>
#include <random>

#include "catalogue/Catalogue.h"

namespace catalogue {

// One uniform draw over 0..RSMaxNum-1 from any uniform random bit generator.
template <class UniformRandomBitGenerator> int drawStartPosition(UniformRandomBitGenerator& generator) {
    std::uniform_int_distribution<int> positions(0, RSMaxNum - 1);
    return positions(generator);
}

class StartEntryPicker {
public:
    // Seeds the generator from the high-resolution clock, so every start can select another entry.
    void seedFromClock();
    void seed(std::uint64_t value) { m_engine.seed(value); }
    int draw() { return drawStartPosition(m_engine); }

private:
    std::mt19937_64 m_engine;
};

} // namespace catalogue
