/*
 * Seeds the generator with the clock's count since its epoch, converted to nanoseconds whatever
 * its tick.
 */
#include "catalogue/StartEntry.h"

#include <chrono>

namespace catalogue {

void StartEntryPicker::seedFromClock() {
    const auto now = std::chrono::high_resolution_clock::now().time_since_epoch();
    seed(static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

} // namespace catalogue
