#pragma once

#include <cstddef>

namespace pricelist {

// Asks the system to back [data, data + size) with large pages where it can, before the
// memory is first written. A million rows make buffers of tens of megabytes that are new to
// the process; in 2 MiB pages they cost a few dozen page faults instead of tens of thousands,
// which take longer than filling the buffer, above all in a virtual machine. Only a hint: it
// may do nothing, and the memory behaves the same either way.
void adviseLargePages(void *data, std::size_t size);

} // namespace pricelist
