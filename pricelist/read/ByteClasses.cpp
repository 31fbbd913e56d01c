/*
 * Turns text into per-block bit masks in two stages: one of three loops compares all 64 bytes of a
 * block with five byte values, then classesOf combines the resulting masks with plain bit
 * arithmetic. The loops differ only in how they compare, so the escape rule and the cut at the end
 * of the text exist once. A single flag passed by reference carries a backslash from block to
 * block, so blocks must be classified in text order. Which loop runs is a process-wide atomic, set
 * on first use from what the processor supports.
 */
#include "pricelist/read/ByteClasses.h"

#include <atomic>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
// Gates the vector loops, their processor checks and their dispatch together: without it hasPath()
// refuses both vector paths and classifyBlocks() has only the plain loop.
#define PRICELIST_X86 1
#endif

namespace pricelist::bytescan {

namespace {

// Where the five kinds of byte stand in a block, before escapes are looked at.
struct RawBits
{
    // In the last block these masks may also hold hits from bytes past the text's end; classesOf()
    // masks them out of its results.
    std::uint64_t commas = 0;
    std::uint64_t backslashes = 0;
    std::uint64_t bars = 0;
    std::uint64_t lineFeeds = 0;
    std::uint64_t returns = 0;
};

// A comma ends a value unless a backslash stands right before it; a backslash right before
// the block's first byte belongs to the block before.
inline BlockClasses classesOf(const RawBits &raw, std::uint64_t inBlock, bool &backslashBefore)
{
    // Shifting moves each backslash's bit onto the byte behind it. For "a\,b," the backslash is
    // bit 1 and the commas bits 2 and 4, so bit 2 goes to `changes` and bit 4 to `valueEnds`. The
    // flag still describes the previous block here, so it must be read before the next statement
    // overwrites it.
    const std::uint64_t afterBackslash = (raw.backslashes << 1) | std::uint64_t(backslashBefore);
    backslashBefore = (raw.backslashes >> 63) != 0;
    BlockClasses classes;
    classes.valueEnds = raw.commas & ~afterBackslash & inBlock;
    classes.lineFeeds = raw.lineFeeds & inBlock;
    classes.changes = ((raw.commas & afterBackslash) | raw.bars | raw.returns) & inBlock;
    classes.returnsAfterBackslash = raw.returns & afterBackslash & inBlock;
    return classes;
}

inline std::uint64_t bitsBelow(std::size_t count)
{
    // Shifting a 64-bit value by 64 is undefined, so full blocks are answered separately. With 70
    // bytes of text the first block gets all ones and the second, with 6 bytes left, gets 0x3F.
    return count >= BlockBytes ? ~std::uint64_t(0) : (std::uint64_t(1) << count) - 1;
}

RawBits plainBits(const char *bytes)
{
    RawBits raw;
    for (unsigned i = 0; i < BlockBytes; ++i) {
        const std::uint64_t bit = std::uint64_t(1) << i;
        switch (bytes[i]) {
        case ',': raw.commas |= bit; break;
        case '\\': raw.backslashes |= bit; break;
        case '|': raw.bars |= bit; break;
        case '\n': raw.lineFeeds |= bit; break;
        case '\r': raw.returns |= bit; break;
        default: break;
        }
    }
    return raw;
}

void classifyPlain(const char *bytes, std::size_t size, BlockClasses *out, bool &backslashBefore)
{
    // A size of 0 writes no block and leaves the flag as it was; 130 bytes write three.
    for (std::size_t at = 0; at < size; at += BlockBytes)
        *out++ = classesOf(plainBits(bytes + at), bitsBelow(size - at), backslashBefore);
}

#if defined(PRICELIST_X86)

// The loops are written out for each path: a lambda or template called from them would not
// be compiled for the path's instructions.

__attribute__((target("sse2"))) inline std::uint64_t sse2Bits(const __m128i (&chunks)[4], char wanted)
{
    const __m128i pattern = _mm_set1_epi8(wanted);
    std::uint64_t bits = 0;
    // Each chunk yields 16 bits, placed at its offset in the block: byte 37 is bit 5 of chunk 2,
    // and 2 * 16 + 5 = 37.
    for (unsigned i = 0; i < 4; ++i)
        bits |= std::uint64_t(static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunks[i], pattern))))
            << (16 * i);
    return bits;
}

__attribute__((target("sse2"))) void classifySse2(const char *bytes, std::size_t size, BlockClasses *out,
                                                  bool &backslashBefore)
{
    for (std::size_t at = 0; at < size; at += BlockBytes) {
        __m128i chunks[4];
        for (unsigned i = 0; i < 4; ++i)
            chunks[i] = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes + at + 16 * i));
        RawBits raw;
        raw.commas = sse2Bits(chunks, ',');
        raw.backslashes = sse2Bits(chunks, '\\');
        raw.bars = sse2Bits(chunks, '|');
        raw.lineFeeds = sse2Bits(chunks, '\n');
        raw.returns = sse2Bits(chunks, '\r');
        *out++ = classesOf(raw, bitsBelow(size - at), backslashBefore);
    }
}

__attribute__((target("avx2"))) inline std::uint64_t avx2Bits(__m256i low, __m256i high, char wanted)
{
    const __m256i pattern = _mm256_set1_epi8(wanted);
    // The mask comes back as a signed int, negative when byte 31 matches. Without the cast to
    // unsigned, widening it would set all 32 upper bits as false hits.
    const auto lowBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, pattern)));
    const auto highBits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, pattern)));
    return lowBits | (std::uint64_t(highBits) << 32);
}

__attribute__((target("avx2"))) void classifyAvx2(const char *bytes, std::size_t size, BlockClasses *out,
                                                  bool &backslashBefore)
{
    for (std::size_t at = 0; at < size; at += BlockBytes) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + at));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(bytes + at + 32));
        RawBits raw;
        raw.commas = avx2Bits(low, high, ',');
        raw.backslashes = avx2Bits(low, high, '\\');
        raw.bars = avx2Bits(low, high, '|');
        raw.lineFeeds = avx2Bits(low, high, '\n');
        raw.returns = avx2Bits(low, high, '\r');
        *out++ = classesOf(raw, bitsBelow(size - at), backslashBefore);
    }
}

#endif

bool hasPath(ScanPath path)
{
    switch (path) {
    case ScanPath::Plain: return true;
#if defined(PRICELIST_X86)
    case ScanPath::Sse2: return __builtin_cpu_supports("sse2");
    case ScanPath::Avx2: return __builtin_cpu_supports("avx2");
#else
    case ScanPath::Sse2:
    case ScanPath::Avx2: return false;
#endif
    }
    return false;
}

std::atomic<ScanPath> &chosenPath()
{
    // Initialized once, on the first call, even if several threads arrive together. It must only
    // ever hold a path that hasPath() accepts, since classifyBlocks() runs it unchecked.
    static std::atomic<ScanPath> path{bestScanPath()};
    return path;
}

} // namespace

ScanPath bestScanPath()
{
    // Tried from widest to narrowest, so the order of this list is the preference.
    for (const ScanPath path : {ScanPath::Avx2, ScanPath::Sse2})
        if (hasPath(path))
            return path;
    return ScanPath::Plain;
}

ScanPath scanPath()
{
    // Relaxed order is enough because no other data is published through this value.
    return chosenPath().load(std::memory_order_relaxed);
}

bool useScanPath(ScanPath path)
{
    if (!hasPath(path))
        return false;
    chosenPath().store(path, std::memory_order_relaxed);
    return true;
}

const char *scanPathName(ScanPath path)
{
    switch (path) {
    case ScanPath::Plain: return "plain";
    case ScanPath::Sse2: return "SSE2";
    case ScanPath::Avx2: return "AVX2";
    }
    return "?";
}

void classifyBlocks(const char *bytes, std::size_t size, BlockClasses *out, bool &backslashBefore)
{
    // The path is loaded once per call, so one call never mixes loops.
    switch (scanPath()) {
#if defined(PRICELIST_X86)
    case ScanPath::Avx2: classifyAvx2(bytes, size, out, backslashBefore); return;
    case ScanPath::Sse2: classifySse2(bytes, size, out, backslashBefore); return;
#endif
    default: classifyPlain(bytes, size, out, backslashBefore); return;
    }
}

} // namespace pricelist::bytescan
