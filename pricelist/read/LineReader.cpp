#include "pricelist/read/LineReader.h"

#include "pricelist/read/ByteScan.h"
#include "pricelist/read/SystemMemory.h"
#include "pricelist/table/GridColumns.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pricelist {

namespace {

constexpr char EndOfFileMark = '\x1A';
constexpr std::size_t MaxLineBytes = std::numeric_limits<std::uint32_t>::max();
constexpr const char *LineTooLongMessage = "Eine Zeile der Preisliste ist zu lang.";

class FileByteSource final : public ByteSource
{
public:
    FileByteSource(int descriptor, const struct stat &opened) : m_descriptor(descriptor), m_opened(opened) { }
    ~FileByteSource() override { ::close(m_descriptor); }
    FileByteSource(const FileByteSource &) = delete;
    FileByteSource &operator=(const FileByteSource &) = delete;

    ssize_t read(char *buffer, std::size_t size) override
    {
        if (m_end) {
            // The first half ends where the second begins, and is checked there as the whole
            // file is at its end: the later of the two checks sees the file as it was last.
            if (m_start + m_bytesRead == *m_end)
                return changedWhileRead() ? -1 : 0;
            size = std::min(size, static_cast<std::size_t>(*m_end - m_start - m_bytesRead));
        }
        for (;;) {
            // The second half is read from its place, leaving the first half's file position be.
            const ssize_t got = m_start == 0 ? ::read(m_descriptor, buffer, size)
                                             : ::pread(m_descriptor, buffer, size, m_start + m_bytesRead);
            if (got > 0)
                m_bytesRead += got;
            if (got == 0 && changedWhileRead())
                return -1; // what was read is not the file that was chosen: a read error
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

    std::unique_ptr<ByteSource> cutAtMiddleLine(std::size_t minimumBytes) override
    {
        const off_t size = m_opened.st_size;
        if (m_bytesRead != 0 || m_start != 0 || m_end || size <= 0 || static_cast<std::uint64_t>(size) < minimumBytes)
            return nullptr;
        // A line runs to the next line feed: one is looked for behind the middle, within
        // reason, as a list of one long line has no second half.
        constexpr off_t LookFor = 16 << 20;
        std::string chunk(64 * 1024, '\0');
        std::optional<off_t> cut;
        for (off_t at = size / 2; !cut && at < size && at < size / 2 + LookFor;) {
            const ssize_t got = ::pread(m_descriptor, chunk.data(), chunk.size(), at);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return nullptr;
            if (const void *lineFeed = std::memchr(chunk.data(), '\n', static_cast<std::size_t>(got)))
                cut = at + (static_cast<const char *>(lineFeed) - chunk.data()) + 1;
            at += got;
        }
        if (!cut || *cut >= size)
            return nullptr;
        const int second = ::fcntl(m_descriptor, F_DUPFD_CLOEXEC, 0);
        if (second < 0)
            return nullptr;
        m_end = *cut;
        return std::unique_ptr<ByteSource>(new FileByteSource(second, m_opened, *cut));
    }

private:
    FileByteSource(int descriptor, const struct stat &opened, off_t start)
        : m_descriptor(descriptor), m_opened(opened), m_start(start)
    {
    }

    // A file cut short or rewritten while it was read ends in a fragment of some line, which
    // must not pass for an article. Files that give no size, such as those in /proc, are
    // read as far as they go.
    bool changedWhileRead() const
    {
        if (m_opened.st_size == 0)
            return false;
        struct stat now {};
        if (::fstat(m_descriptor, &now) != 0)
            return true;
        const off_t reachedEnd = m_end ? m_opened.st_size : m_start + m_bytesRead;
        return now.st_size != reachedEnd || now.st_size != m_opened.st_size || now.st_mtim.tv_sec != m_opened.st_mtim.tv_sec
            || now.st_mtim.tv_nsec != m_opened.st_mtim.tv_nsec;
    }

    int m_descriptor;
    struct stat m_opened;
    off_t m_start = 0;         // where a second half begins in the file
    std::optional<off_t> m_end; // where a first half ends, once a second one was cut off
    off_t m_bytesRead = 0;
};

} // namespace

ReadStatus LineSource::readLineInPlace(std::string_view &line)
{
    const ReadStatus status = readLine(m_copy);
    line = m_copy;
    return status;
}

ReadStatus LineSource::readLineValues(LineValues &values, std::string_view &longLine)
{
    longLine = {};
    std::string_view line;
    const ReadStatus status = readLineInPlace(line);
    if (status != ReadStatus::Line)
        return status;
    if (line.size() >= LongLineStep)
        longLine = line;
    else
        values.split(line);
    return status;
}

TextLineReader::Buffer::Buffer(std::size_t size)
    : m_data(static_cast<char *>(std::malloc(size + bytescan::BlockBytes))), m_size(size)
{
    if (!m_data)
        throw std::bad_alloc();
}

void TextLineReader::Buffer::grow(std::size_t size)
{
    void *grown = std::realloc(m_data, size + bytescan::BlockBytes);
    if (!grown)
        throw std::bad_alloc();
    m_data = static_cast<char *>(grown);
    m_size = size;
}

TextLineReader::TextLineReader(std::unique_ptr<ByteSource> bytes, std::size_t blockSize)
    : m_classes((ClassesBytes + bytescan::BlockBytes - 1) / bytescan::BlockBytes), m_bytes(std::move(bytes)),
      m_blockSize(std::max<std::size_t>(blockSize, 1)), m_buffer(2 * m_blockSize)
{
}

bool TextLineReader::readBlockBehind(std::size_t &lineStart, std::size_t &lineEnd)
{
    if (m_atEnd || m_failed)
        return false;
    forgetClasses();
    const std::size_t kept = lineEnd - lineStart;
    if (lineStart > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + lineStart, kept);
    lineStart = 0;
    lineEnd = kept;
    if (m_buffer.size() - kept < m_blockSize) {
        // No row can hold a line of 4 GiB: it is refused before memory runs out for it.
        if (kept + m_blockSize > MaxLineBytes)
            throw std::length_error(LineTooLongMessage);
        try {
            m_buffer.grow(std::min(std::max(2 * m_buffer.size(), kept + m_blockSize), MaxLineBytes + m_blockSize));
        } catch (const std::bad_alloc &) {
            throw std::length_error(LineTooLongMessage);
        }
    }

    const ssize_t got = m_bytes->read(m_buffer.data() + kept, m_blockSize);
    if (got < 0) {
        m_failed = true;
        return false;
    }
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_end = kept + static_cast<std::size_t>(got);
    if (const void *mark = std::memchr(m_buffer.data() + kept, EndOfFileMark, static_cast<std::size_t>(got))) {
        m_end = static_cast<std::size_t>(static_cast<const char *>(mark) - m_buffer.data());
        m_atEnd = true; // nothing behind the mark is read, not even the rest of this block
        m_markMet = true;
    }
    return true;
}

ReadStatus TextLineReader::readLineInPlace(std::string_view &line)
{
    // The line is gathered where it lies in the buffer; carriage returns are squeezed out in
    // place, so the bytes before `write` are the line so far and `scan` is where to look on.
    std::size_t lineStart = m_position;
    std::size_t write = m_position;
    m_longLineSteps = 0;
    m_nextMemoryCheck = LongLineStep;
    std::size_t scan = m_position;
    const bytescan::Matcher2 lineEndOrReturn('\n', '\r');
    for (;;) {
        char *const data = m_buffer.data();
        const char *const found = bytescan::findFirst(data + scan, data + m_end, lineEndOrReturn);
        const auto stop = static_cast<std::size_t>(found - data);
        if (write != scan)
            std::memmove(data + write, data + scan, stop - scan);
        write += stop - scan;
        scan = stop;
        if (stop < m_end) {
            scan = stop + 1;
            if (data[stop] == '\r')
                continue;
            m_position = scan;
            line = std::string_view(data + lineStart, write - lineStart);
            keepLine(lineStart, line.size());
            return ReadStatus::Line;
        }

        // The line goes on behind the bytes read so far. A long one lets the window live
        // on while it is read, and may be stopped.
        const std::size_t written = write - lineStart;
        if (written / LongLineStep != m_longLineSteps) {
            m_longLineSteps = written / LongLineStep;
            if (written >= m_nextMemoryCheck) {
                m_nextMemoryCheck = written + MemoryCheckStep;
                if (!lineStillFits(written))
                    throw std::length_error(LineTooLongMessage);
            }
            if (!keepReadingLongLine())
                return ReadStatus::Stopped;
        }
        if (!readBlockBehind(lineStart, write)) {
            m_position = m_end = write;
            if (m_failed)
                return ReadStatus::Error;
            line = std::string_view(m_buffer.data() + lineStart, written);
            keepLine(lineStart, written);
            return written == 0 ? ReadStatus::EndOfFile : ReadStatus::Line; // a last line without a line feed
        }
        scan = write;
    }
}

ReadStatus TextLineReader::readLineValues(LineValues &values, std::string_view &longLine)
{
    std::size_t lineEnd = 0;
    static_assert(ClassesBytes < LongLineStep, "a line the classes hold whole is never a long one");
    if (classifiedLineEnd(m_position, lineEnd) && !returnAfterBackslash(m_position, lineEnd)) {
        longLine = {};
        cutValuesInPlace(m_position, lineEnd, values);
        keepLine(m_position, 0);
        m_position = lineEnd + 1;
        return ReadStatus::Line;
    }
    return LineSource::readLineValues(values, longLine);
}

bool TextLineReader::classifiedLineEnd(std::size_t start, std::size_t &lineEnd)
{
    if (start >= m_end)
        return false;
    constexpr std::size_t Block = bytescan::BlockBytes;
    bool fresh = false;
    for (;;) {
        if (start < m_classesFrom || start >= m_classesFrom + m_classesBytes) {
            // From the line start on: the byte before it is a line feed, not a backslash.
            m_classesFrom = start;
            m_classesBytes = std::min(m_end - start, ClassesBytes);
            bool backslashBefore = false;
            bytescan::classifyBlocks(m_buffer.data() + start, m_classesBytes, m_classes.data(), backslashBefore);
            fresh = true;
        }
        const std::size_t offset = start - m_classesFrom;
        std::size_t block = offset / Block;
        std::uint64_t feeds = m_classes[block].lineFeeds & (~std::uint64_t(0) << (offset % Block));
        const std::size_t blocks = (m_classesBytes + Block - 1) / Block;
        while (!feeds && ++block < blocks)
            feeds = m_classes[block].lineFeeds;
        if (feeds) {
            lineEnd = m_classesFrom + block * Block + static_cast<unsigned>(__builtin_ctzll(feeds));
            return true;
        }
        // Not read whole yet, or longer than the classes reach.
        if (fresh || m_classesFrom + m_classesBytes == m_end)
            return false;
        forgetClasses();
    }
}

bool TextLineReader::returnAfterBackslash(std::size_t start, std::size_t lineEnd) const
{
    constexpr std::size_t Block = bytescan::BlockBytes;
    const std::size_t first = (start - m_classesFrom) / Block;
    const std::size_t last = (lineEnd - m_classesFrom) / Block;
    std::uint64_t any = 0;
    for (std::size_t block = first; block <= last; ++block)
        any |= m_classes[block].returnsAfterBackslash;
    // A few in the blocks the line shares with its neighbours are not necessarily its own:
    // looked at byte by byte then, which is as good as never.
    if (!any)
        return false;
    const char *const data = m_buffer.data();
    for (std::size_t at = start + 1; at < lineEnd; ++at)
        if (data[at] == '\r' && data[at - 1] == '\\')
            return true;
    return false;
}

namespace {

constexpr std::size_t ClassBlock = bytescan::BlockBytes;

inline std::uint64_t bitsFrom(std::size_t bit)
{
    return ~std::uint64_t(0) << bit;
}

// Moves `size` bytes to a lower address, which they may overlap. The runs between a value's
// changes are a few bytes ("\\,40" of a price): a library call each would cost more than the move.
inline void moveBytesDown(char *to, const char *from, std::size_t size)
{
    // Every load before any store: moving down, a store never overwrites bytes not yet loaded
    // as long as the loads come first.
    if (size >= 8 && size <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + size - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + size - 8, &tail, 8);
    } else if (size >= 4 && size < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + size - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + size - 4, &tail, 4);
    } else if (size < 4) {
        for (std::size_t i = 0; i < size; ++i)
            to[i] = from[i];
    } else {
        std::memmove(to, from, size);
    }
}

// Resolves the value [start, end) where it lies, its changes found in the classes from
// `classes`, whose first block begins at `classesFrom`; returns its new size. A value keeps
// every byte but those: a carriage return vanishes, a bar reads as a comma, and an escaped
// comma's backslash goes.
std::size_t resolveInPlace(char *data, const bytescan::BlockClasses *classes, std::size_t classesFrom,
                           std::size_t start, std::size_t end)
{
    std::size_t from = start;  // the bytes from here to the next change stay as they are,
    std::size_t write = start; // to be moved down to here
    const auto moveDown = [&](std::size_t to) {
        if (write != from)
            moveBytesDown(data + write, data + from, to - from);
        write += to - from;
    };
    const std::size_t lastBlock = (end - classesFrom) / ClassBlock;
    for (std::size_t block = (start - classesFrom) / ClassBlock; block <= lastBlock; ++block) {
        const std::size_t blockStart = classesFrom + block * ClassBlock;
        std::uint64_t changes = classes[block].changes;
        if (start > blockStart)
            changes &= bitsFrom(start - blockStart);
        if (block == lastBlock)
            changes &= ~bitsFrom(end - blockStart);
        for (; changes; changes &= changes - 1) {
            const std::size_t at = blockStart + static_cast<unsigned>(__builtin_ctzll(changes));
            const char byte = data[at];
            if (byte == ',') {
                moveDown(at - 1);
                from = at; // the comma stays, with the bytes after it
            } else {
                moveDown(at);
                if (byte == '|')
                    data[write++] = ',';
                from = at + 1;
            }
        }
    }
    moveDown(end);
    return write - start;
}

[[gnu::always_inline]] inline void cutValues(char *data, const bytescan::BlockClasses *classes, std::size_t classesFrom,
                                            std::size_t start, std::size_t lineEnd, LineValues &values)
{
    constexpr unsigned Fields = PriceRecord::FieldCount;
    const std::size_t firstBlock = (start - classesFrom) / ClassBlock;
    const std::size_t lastBlock = (lineEnd - classesFrom) / ClassBlock;

    // Where the values end, and which values have a change to resolve, are taken from the
    // masks with no branch for each value: a price list line has a dozen of them, and a
    // branch that guesses wrong costs more than the rest of a value's work.
    std::array<std::size_t, Fields + 2 * ClassBlock> ends; // room for two blocks' worth past the last kept
    unsigned endCount = 0;
    std::uint32_t changedValues = 0; // bit f: value f has a change
    for (std::size_t block = firstBlock; block <= lastBlock; ++block) {
        const std::size_t blockStart = classesFrom + block * ClassBlock;
        std::uint64_t inLine = ~std::uint64_t(0);
        if (block == firstBlock)
            inLine &= bitsFrom(start - blockStart);
        if (block == lastBlock)
            inLine &= ~bitsFrom(lineEnd - blockStart);
        std::uint64_t valueEnds = classes[block].valueEnds & inLine;
        for (std::uint64_t changes = classes[block].changes & inLine; changes; changes &= changes - 1) {
            const unsigned field = endCount + static_cast<unsigned>(std::popcount(valueEnds & ((changes & -changes) - 1)));
            changedValues |= field < Fields ? std::uint32_t(1) << field : 0;
        }
        const auto count = static_cast<unsigned>(std::popcount(valueEnds));
#pragma GCC unroll 8
        for (unsigned i = 0; i < 8; ++i) {
            ends[endCount + i] = blockStart + static_cast<unsigned>(std::countr_zero(valueEnds));
            valueEnds &= valueEnds - 1;
        }
        for (unsigned i = 8; i < count; ++i) {
            ends[endCount + i] = blockStart + static_cast<unsigned>(std::countr_zero(valueEnds));
            valueEnds &= valueEnds - 1;
        }
        endCount = std::min(endCount + count, Fields); // text after the last comma belongs to no value
    }

    std::size_t valueStart = start;
    for (unsigned field = 0; field < endCount; ++field) {
        values.set(field, std::string_view(data + valueStart, ends[field] - valueStart));
        valueStart = ends[field] + 1;
    }
    for (unsigned field = endCount; field < Fields; ++field)
        values.set(field, {});
    for (std::uint32_t changed = changedValues & ((std::uint32_t(1) << endCount) - 1); changed; changed &= changed - 1) {
        const auto field = static_cast<unsigned>(std::countr_zero(changed));
        const std::size_t from = field == 0 ? start : ends[field - 1] + 1;
        values.set(field, std::string_view(data + from, resolveInPlace(data, classes, classesFrom, from, ends[field])));
    }
    if (const std::string_view number = values[ArticleNumberField]; number.size() >= LongArticleCaption.size()) {
        char *const at = data + (number.data() - data);
        values.set(ArticleNumberField, std::string_view(at, shortenArticleCaption(at, number.size())));
    }
}

void cutValuesPlain(char *data, const bytescan::BlockClasses *classes, std::size_t classesFrom, std::size_t start,
                    std::size_t lineEnd, LineValues &values)
{
    cutValues(data, classes, classesFrom, start, lineEnd, values);
}

#if defined(__x86_64__) || defined(__i386__)
// The same with the processor's own instructions for counting and finding bits, which the
// plain build cannot assume: there they are loops of a library's.
[[gnu::target("popcnt,bmi")]] void cutValuesCountingBits(char *data, const bytescan::BlockClasses *classes,
                                                         std::size_t classesFrom, std::size_t start,
                                                         std::size_t lineEnd, LineValues &values)
{
    cutValues(data, classes, classesFrom, start, lineEnd, values);
}
#endif

} // namespace

void TextLineReader::cutValuesInPlace(std::size_t start, std::size_t lineEnd, LineValues &values)
{
#if defined(__x86_64__) || defined(__i386__)
    // Taken with the AVX2 path, and only there, so that the tests choosing a path try both.
    static const bool countsBits = __builtin_cpu_supports("popcnt") && __builtin_cpu_supports("bmi");
    if (countsBits && bytescan::scanPath() == bytescan::ScanPath::Avx2) {
        cutValuesCountingBits(m_buffer.data(), m_classes.data(), m_classesFrom, start, lineEnd, values);
        return;
    }
#endif
    cutValuesPlain(m_buffer.data(), m_classes.data(), m_classesFrom, start, lineEnd, values);
}

bool TextLineReader::lineStillFits(std::size_t bytesSoFar) const
{
    const std::optional<std::uint64_t> available = m_availableMemory ? m_availableMemory() : availableMemoryBytes();
    return !available || *available >= MemoryReserve + bytesSoFar / 8;
}

void TextLineReader::keepLine(std::size_t start, std::size_t size)
{
    m_lineStart = start;
    m_lineSize = size;
    m_lineReleased = 0;
}

void releasePages(const char *bytes, std::size_t size)
{
    static const auto pageSize = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto from = reinterpret_cast<std::uintptr_t>(bytes);
    const std::uintptr_t first = (from + pageSize - 1) / pageSize * pageSize;
    const std::uintptr_t last = (from + size) / pageSize * pageSize;
    if (last > first)
        ::madvise(reinterpret_cast<void *>(first), last - first, MADV_DONTNEED);
}

void TextLineReader::releaseLineStart(std::size_t bytes)
{
    // Only a buffer that grew for a long line, and in runs: its pages read back as zeros,
    // which no one looks at any more, and the buffer stays whole for the next read.
    if (m_buffer.size() <= 2 * m_blockSize)
        return;
    bytes = std::min(bytes, m_lineSize);
    if (bytes < m_lineReleased + ReleaseStep)
        return;
    releasePages(m_buffer.data() + m_lineStart, bytes); // from the start: no page is left between runs
    m_lineReleased = bytes;
}

void TextLineReader::releaseLine()
{
    const std::size_t unread = m_end - m_position;
    const std::size_t startSize = 2 * m_blockSize;
    if (m_buffer.size() <= startSize || unread > m_blockSize)
        return;
    Buffer smaller(startSize);
    forgetClasses();
    std::memcpy(smaller.data(), m_buffer.data() + m_position, unread);
    m_buffer.swap(smaller);
    m_position = 0;
    m_end = unread;
}

ReadStatus TextLineReader::readLine(std::string &line)
{
    std::string_view inPlace;
    const ReadStatus status = readLineInPlace(inPlace);
    line.assign(inPlace);
    return status;
}

std::unique_ptr<LineSource> TextLineReader::splitOffSecondHalf(std::size_t minimumBytes)
{
    if (m_end != 0 || m_atEnd || m_failed)
        return nullptr;
    std::unique_ptr<ByteSource> second = m_bytes->cutAtMiddleLine(minimumBytes);
    if (!second)
        return nullptr;
    auto reader = std::make_unique<TextLineReader>(std::move(second), m_blockSize);
    reader->m_availableMemory = m_availableMemory;
    return reader;
}

std::unique_ptr<ByteSource> MemoryByteSource::cutAtMiddleLine(std::size_t minimumBytes)
{
    if (m_position != 0 || m_end < minimumBytes || m_end == 0)
        return nullptr;
    const std::size_t lineFeed = m_bytes.find('\n', m_end / 2);
    if (lineFeed == std::string::npos || lineFeed + 1 >= m_end)
        return nullptr;
    auto second = std::make_unique<MemoryByteSource>(m_bytes.substr(lineFeed + 1, m_end - lineFeed - 1));
    m_end = lineFeed + 1;
    return second;
}

ssize_t MemoryByteSource::read(char *buffer, std::size_t size)
{
    const std::size_t count = std::min(size, m_end - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return static_cast<ssize_t>(count);
}

std::unique_ptr<LineSource> openPriceListFile(const std::string &path)
{
    // Looked at before it is opened: opening a device can already do something (rewind a
    // tape, arm a watchdog), and opening a pipe would wait for a writer.
    struct stat before {};
    if (::stat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode))
        return nullptr;
    // O_NONBLOCK still, in case the name is swapped for a pipe in between; then the
    // descriptor is checked to be the file that was looked at.
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0)
        return nullptr;
    struct stat opened {};
    if (::fstat(descriptor, &opened) != 0 || !S_ISREG(opened.st_mode) || opened.st_dev != before.st_dev
        || opened.st_ino != before.st_ino) {
        ::close(descriptor);
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return std::make_unique<TextLineReader>(std::make_unique<FileByteSource>(descriptor, opened));
}

} // namespace pricelist
