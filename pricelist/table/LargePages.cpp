/*
 * Narrows a buffer to the whole 2 MiB pages inside it and asks Linux for huge pages there;
 * elsewhere it does nothing.
 */
#include "pricelist/table/LargePages.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace pricelist {

void adviseLargePages([[maybe_unused]] void *data, [[maybe_unused]] std::size_t size)
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    constexpr std::uintptr_t LargePage = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // A buffer from 3 to 9 MiB is advised from 4 to 8 MiB.
    const std::uintptr_t begin = (start + LargePage - 1) & ~(LargePage - 1);
    const std::uintptr_t end = (start + size) & ~(LargePage - 1);
    if (end > begin)
        ::madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

} // namespace pricelist
