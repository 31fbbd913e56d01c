#pragma once

#include "pricelist/read/ByteClasses.h"

#include <array>

namespace pricelist::test {

// Every way the reader can look at bytes, best first; those this processor lacks are passed over.
inline constexpr std::array<bytescan::ScanPath, 3> AllScanPaths = {bytescan::ScanPath::Avx2, bytescan::ScanPath::Sse2,
                                                                   bytescan::ScanPath::Plain};

// Has the reader look at bytes the given way while it lives, and the best way again after.
struct ScanPathChoice
{
    explicit ScanPathChoice(bytescan::ScanPath path) : taken(bytescan::useScanPath(path)) { }
    ~ScanPathChoice() { bytescan::useScanPath(bytescan::bestScanPath()); }
    ScanPathChoice(const ScanPathChoice &) = delete;
    ScanPathChoice &operator=(const ScanPathChoice &) = delete;
    const bool taken;
};

} // namespace pricelist::test
