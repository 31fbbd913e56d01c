#pragma once

#include <cstddef>
#include <cstdint>

// The bytes of a run of list text that matter to its lines and values, found 64 at a time and
// kept one bit a byte, so that a line and its values are cut in one walk over the bits rather
// than by looking at every byte once for the line end and again for the commas.
//
// Three ways to find them, each giving the same bits: 32 bytes a step where the processor has
// AVX2, 16 where it has SSE2 (every x86-64 has), and a plain loop for any other processor. The
// best one this processor has is chosen once; tests and the fuzzer choose each in turn.
namespace pricelist::bytescan {

inline constexpr std::size_t BlockBytes = 64;

// One block of 64 bytes, bit i for the block's byte i.
struct BlockClasses
{
    std::uint64_t valueEnds = 0; // commas without a backslash right before them
    std::uint64_t lineFeeds = 0;
    // Bytes a value does not keep as they stand: a carriage return (it vanishes), a bar (it
    // reads as a comma) and an escaped comma (its backslash, the byte before, goes).
    std::uint64_t changes = 0;
    // Carriage returns right after a backslash. A comma behind them would be escaped once they
    // vanish, which the bits above do not tell: lines with one are cut the long way.
    std::uint64_t returnsAfterBackslash = 0;
};

enum class ScanPath { Plain, Sse2, Avx2 };

// The fastest path this processor has.
ScanPath bestScanPath();
// The path classifyBlocks() takes: bestScanPath() unless chosen otherwise.
ScanPath scanPath();
// Chooses the path for every classifyBlocks() from now on; false, and nothing changes, if this
// processor lacks it. Not while another thread classifies: for tests and the fuzzer.
bool useScanPath(ScanPath path);
const char *scanPathName(ScanPath path);

// Classifies the bytes [0, size) of `bytes` into `out`, a block for every 64 of them begun;
// the whole last block is read, so the bytes up to its end must be readable, but the bits of
// those past `size` are clear. `backslashBefore` says whether
// the byte before `bytes` is a backslash, and comes back saying the same of the last byte.
void classifyBlocks(const char *bytes, std::size_t size, BlockClasses *out, bool &backslashBefore);

} // namespace pricelist::bytescan
