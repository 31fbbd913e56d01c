#include "pricelist/read/LineReader.h"

#include "pricelist/read/ByteScan.h"
#include "pricelist/read/SystemMemory.h"

#include <algorithm>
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

TextLineReader::Buffer::Buffer(std::size_t size) : m_data(static_cast<char *>(std::malloc(size))), m_size(size)
{
    if (!m_data)
        throw std::bad_alloc();
}

void TextLineReader::Buffer::grow(std::size_t size)
{
    void *grown = std::realloc(m_data, size);
    if (!grown)
        throw std::bad_alloc();
    m_data = static_cast<char *>(grown);
    m_size = size;
}

TextLineReader::TextLineReader(std::unique_ptr<ByteSource> bytes, std::size_t blockSize)
    : m_bytes(std::move(bytes)), m_blockSize(std::max<std::size_t>(blockSize, 1)), m_buffer(2 * m_blockSize)
{
}

bool TextLineReader::readBlockBehind(std::size_t &lineStart, std::size_t &lineEnd)
{
    if (m_atEnd || m_failed)
        return false;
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
