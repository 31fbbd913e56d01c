#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Finding a few kinds of byte in a run of text, sixteen bytes at a time where the processor
// can (every x86-64 can). A price list line is about a hundred bytes with a dozen commas, so
// one library call per comma or per line end would cost more than the scan itself.
namespace pricelist::bytescan {

inline constexpr std::size_t Width = 16;

// Bit i set where bytes[i] is one of the wanted ones; bytes[0..16) must be readable.
struct Matcher1
{
#if defined(__SSE2__)
    explicit Matcher1(char a) : m_a(_mm_set1_epi8(a)) { }
    std::uint32_t operator()(const char *bytes) const
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, m_a)));
    }

private:
    __m128i m_a;
#else
    explicit Matcher1(char a) : m_a(a) { }
    std::uint32_t operator()(const char *bytes) const
    {
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < Width; ++i)
            mask |= std::uint32_t(bytes[i] == m_a) << i;
        return mask;
    }

private:
    char m_a;
#endif
};

struct Matcher2
{
#if defined(__SSE2__)
    Matcher2(char a, char b) : m_a(_mm_set1_epi8(a)), m_b(_mm_set1_epi8(b)) { }
    std::uint32_t operator()(const char *bytes) const
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        return static_cast<std::uint32_t>(
            _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(chunk, m_a), _mm_cmpeq_epi8(chunk, m_b))));
    }

private:
    __m128i m_a, m_b;
#else
    Matcher2(char a, char b) : m_a(a), m_b(b) { }
    std::uint32_t operator()(const char *bytes) const
    {
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < Width; ++i)
            mask |= std::uint32_t(bytes[i] == m_a || bytes[i] == m_b) << i;
        return mask;
    }

private:
    char m_a, m_b;
#endif
};

struct Matcher3
{
#if defined(__SSE2__)
    Matcher3(char a, char b, char c) : m_a(_mm_set1_epi8(a)), m_b(_mm_set1_epi8(b)), m_c(_mm_set1_epi8(c)) { }
    std::uint32_t operator()(const char *bytes) const
    {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i *>(bytes));
        const __m128i hits = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(chunk, m_a), _mm_cmpeq_epi8(chunk, m_b)),
                                          _mm_cmpeq_epi8(chunk, m_c));
        return static_cast<std::uint32_t>(_mm_movemask_epi8(hits));
    }

private:
    __m128i m_a, m_b, m_c;
#else
    Matcher3(char a, char b, char c) : m_a(a), m_b(b), m_c(c) { }
    std::uint32_t operator()(const char *bytes) const
    {
        std::uint32_t mask = 0;
        for (std::size_t i = 0; i < Width; ++i)
            mask |= std::uint32_t(bytes[i] == m_a || bytes[i] == m_b || bytes[i] == m_c) << i;
        return mask;
    }

private:
    char m_a, m_b, m_c;
#endif
};

// The sixteen bytes from `bytes`, of which only the first `count` (below 16) are readable,
// padded with zero bytes: the last piece of a text is scanned like the others.
struct Tail
{
    Tail(const char *bytes, std::size_t count) { std::memcpy(padded, bytes, count); }
    char padded[Width] = {};
};

// The first byte in [begin, end) that `match` finds, or end.
template<typename Matcher>
const char *findFirst(const char *begin, const char *end, const Matcher &match)
{
    for (; end - begin >= static_cast<std::ptrdiff_t>(Width); begin += Width) {
        if (const std::uint32_t mask = match(begin))
            return begin + __builtin_ctz(mask);
    }
    if (begin == end)
        return end;
    const Tail tail(begin, static_cast<std::size_t>(end - begin));
    const std::uint32_t mask = match(tail.padded) & ((1u << (end - begin)) - 1u);
    return mask ? begin + __builtin_ctz(mask) : end;
}

inline constexpr std::size_t BlockWidth = 64;

// Where the bytes that matter to the line format stand in text[block, block + 64), one bit
// a byte; bits for bytes at or past `size` are clear.
struct LineMasks
{
    std::uint64_t commas = 0;
    std::uint64_t backslashes = 0;
    std::uint64_t bars = 0;
    std::uint64_t lineFeeds = 0;
};

namespace detail {

inline void addChunkMasks(LineMasks &masks, const char *bytes, unsigned shift, unsigned at)
{
    const Matcher1 comma(',');
    const Matcher1 backslash('\\');
    const Matcher1 bar('|');
    const Matcher1 lineFeed('\n');
    masks.commas |= std::uint64_t(comma(bytes) >> shift) << at;
    masks.backslashes |= std::uint64_t(backslash(bytes) >> shift) << at;
    masks.bars |= std::uint64_t(bar(bytes) >> shift) << at;
    masks.lineFeeds |= std::uint64_t(lineFeed(bytes) >> shift) << at;
}

} // namespace detail

inline LineMasks lineMasks(const char *text, std::size_t size, std::size_t block)
{
    LineMasks masks;
    const std::size_t end = std::min(size, block + BlockWidth);
    std::size_t chunk = block;
    for (; chunk + Width <= end; chunk += Width)
        detail::addChunkMasks(masks, text + chunk, 0, static_cast<unsigned>(chunk - block));
    if (chunk < end) {
        if (size >= Width) {
            // The last bytes, read as the sixteen that end the text, and moved into place.
            detail::addChunkMasks(masks, text + size - Width, static_cast<unsigned>(chunk + Width - size),
                                  static_cast<unsigned>(chunk - block));
        } else {
            const Tail tail(text + chunk, size - chunk);
            detail::addChunkMasks(masks, tail.padded, 0, static_cast<unsigned>(chunk - block));
        }
    }
    return masks;
}

} // namespace pricelist::bytescan
