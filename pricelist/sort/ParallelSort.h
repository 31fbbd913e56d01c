#pragma once

// Work shared out over a few threads, and a sort that can be stopped between steps of a few
// milliseconds: what lets a sort of millions of rows use every core and still give way at once
// to a newer click, a new list or the window closing.

#include "pricelist/table/LargePages.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <stop_token>
#include <thread>
#include <vector>

namespace pricelist {

// Calls part(index, begin, end) for `parts` consecutive slices of [0, count): the first slice on
// the calling thread, every other one on a thread of its own. Returns when all are done.
template<typename Part>
void forEachPart(std::size_t count, unsigned parts, Part &&part)
{
    parts = std::max(1u, parts);
    const auto begin = [&](unsigned index) { return count * index / parts; };
    std::vector<std::jthread> helpers;
    helpers.reserve(parts - 1);
    for (unsigned index = 1; index < parts; ++index)
        helpers.emplace_back([&part, &begin, index] { part(index, begin(index), begin(index + 1)); });
    part(0u, begin(0), begin(1));
}

namespace sortdetail {

// A chunk sorts within the second-level cache in about a millisecond; merges look at the
// stop request after this many elements.
inline constexpr std::size_t ChunkElements = std::size_t{1} << 15;
inline constexpr std::size_t MergeStep = std::size_t{1} << 16;

// How many of the first k elements of the merge of a[0, m) and b[0, n) come from a; on ties a
// comes first, so that a merge of parts is the merge of the whole.
template<typename T>
std::size_t takenFromFirst(std::size_t k, const T *a, std::size_t m, const T *b, std::size_t n)
{
    std::size_t low = k > n ? k - n : 0;
    std::size_t high = std::min(k, m);
    while (low < high) {
        const std::size_t i = low + (high - low) / 2;
        const std::size_t j = k - i;
        if (j > 0 && i < m && !(b[j - 1] < a[i]))
            low = i + 1;
        else
            high = i;
    }
    return low;
}

template<typename T>
bool merge(const T *a, std::size_t m, const T *b, std::size_t n, T *out, const std::stop_token &stop)
{
    std::size_t i = 0, j = 0, k = 0;
    while (i < m && j < n) {
        const std::size_t stepEnd = k + MergeStep;
        while (i < m && j < n && k < stepEnd)
            out[k++] = b[j] < a[i] ? b[j++] : a[i++];
        if (stop.stop_requested())
            return false;
    }
    out = std::copy(a + i, a + m, out + k);
    std::copy(b + j, b + n, out);
    return true;
}

} // namespace sortdetail

// Sorts data[0, n) by operator< over `threads` threads: chunks sorted apart, then merged in
// passes, each pass's output shared out evenly however few runs are left. Takes room for n
// elements more while it runs. False when `stop` was requested; the elements are then all
// still there, in no particular order.
template<typename T>
bool sortStoppable(T *data, std::size_t n, const std::stop_token &stop, unsigned threads)
{
    using namespace sortdetail;
    threads = std::max(1u, threads);
    if (n <= ChunkElements) {
        std::sort(data, data + n);
        return !stop.stop_requested();
    }
    const std::size_t chunks = (n + ChunkElements - 1) / ChunkElements;
    forEachPart(chunks, threads, [&](unsigned, std::size_t begin, std::size_t end) {
        for (std::size_t c = begin; c < end && !stop.stop_requested(); ++c)
            std::sort(data + c * ChunkElements, data + std::min(n, (c + 1) * ChunkElements));
    });
    if (stop.stop_requested())
        return false;

    const std::unique_ptr<T[]> room(new T[n]);
    adviseLargePages(room.get(), n * sizeof(T));
    T *from = data;
    T *to = room.get();
    for (std::size_t width = ChunkElements; width < n; width *= 2) {
        const std::size_t pairs = (n + 2 * width - 1) / (2 * width);
        forEachPart(threads, threads, [&](unsigned part, std::size_t, std::size_t) {
            for (std::size_t pair = 0; pair < pairs; ++pair) {
                const std::size_t begin = pair * 2 * width;
                const std::size_t middle = std::min(n, begin + width);
                const std::size_t end = std::min(n, begin + 2 * width);
                const T *a = from + begin;
                const T *b = from + middle;
                const std::size_t m = middle - begin;
                const std::size_t length = end - begin;
                const std::size_t k0 = length * part / threads;
                const std::size_t k1 = length * (part + 1) / threads;
                const std::size_t i0 = takenFromFirst(k0, a, m, b, length - m);
                const std::size_t i1 = takenFromFirst(k1, a, m, b, length - m);
                if (!merge(a + i0, i1 - i0, b + (k0 - i0), (k1 - i1) - (k0 - i0), to + begin + k0, stop))
                    return;
            }
        });
        if (stop.stop_requested())
            return false;
        std::swap(from, to);
    }
    if (from != data) {
        forEachPart(n, threads, [&](unsigned, std::size_t begin, std::size_t end) {
            std::copy(from + begin, from + end, data + begin);
        });
    }
    return true;
}

} // namespace pricelist
