/*
 * Turns a stream of bytes into text lines, read buffer by buffer. openPriceListFile wraps a
 * checked descriptor in a byte source that a TextLineReader then owns; MemoryByteSource feeds the
 * same reader from bytes already held. readLine consumes the buffer between m_position and m_end
 * and calls refill once the two meet. End and failure are remembered, so the source is not asked
 * again after either.
 */
#include "pricelist/LineReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pricelist {

namespace {

constexpr char EndOfFileMark = '\x1A';

// Drops carriage returns wherever they stand, not just before a line feed: "a\rb\r" adds "ab". The
// runs between them are appended whole.
void appendWithoutCarriageReturns(std::string &line, const char *begin, std::size_t size)
{
    const char *const end = begin + size;
    while (begin < end) {
        const auto *carriageReturn =
            static_cast<const char *>(std::memchr(begin, '\r', static_cast<std::size_t>(end - begin)));
        const char *stop = carriageReturn ? carriageReturn : end;
        line.append(begin, stop);
        begin = carriageReturn ? carriageReturn + 1 : end;
    }
}

class FileByteSource final : public ByteSource
{
public:
    explicit FileByteSource(int descriptor) : m_descriptor(descriptor) { }
    ~FileByteSource() override { ::close(m_descriptor); }
    FileByteSource(const FileByteSource &) = delete;
    FileByteSource &operator=(const FileByteSource &) = delete;

    ssize_t read(char *buffer, std::size_t size) override
    {
        // A signal can interrupt the read before any byte arrives; that is no failure of the file,
        // so it is tried again.
        for (;;) {
            const ssize_t got = ::read(m_descriptor, buffer, size);
            if (got >= 0 || errno != EINTR)
                return got;
        }
    }

private:
    int m_descriptor;
};

} // namespace

// The buffer holds at least one byte: a read of size 0 would return 0, which refill takes for the
// end of the file.
TextLineReader::TextLineReader(std::unique_ptr<ByteSource> bytes, std::size_t bufferSize)
    : m_bytes(std::move(bytes)), m_buffer(std::max<std::size_t>(bufferSize, 1))
{
}

bool TextLineReader::refill()
{
    if (m_atEnd || m_failed)
        return false;
    const ssize_t got = m_bytes->read(m_buffer.data(), m_buffer.size());
    if (got < 0) {
        m_failed = true;
        return false;
    }
    if (got == 0) {
        m_atEnd = true;
        return false;
    }
    m_position = 0;
    m_end = static_cast<std::size_t>(got);
    // With the mark as the first byte, m_end becomes 0 and this still returns true; readLine then
    // takes nothing, and its next refill reports the end.
    if (const void *mark = std::memchr(m_buffer.data(), EndOfFileMark, m_end)) {
        m_end = static_cast<std::size_t>(static_cast<const char *>(mark) - m_buffer.data());
        m_atEnd = true; // nothing behind the mark is read, not even the rest of this buffer
    }
    return true;
}

// A line longer than the buffer is gathered over several refills. "a\n\nb" gives "a", "", "b" and
// then EndOfFile: a last line needs no line feed, but an empty rest is no line. After Error,
// `line` may hold the start of an unfinished line.
ReadStatus TextLineReader::readLine(std::string &line)
{
    line.clear();
    for (;;) {
        if (m_position == m_end && !refill()) {
            if (m_failed)
                return ReadStatus::Error;
            return line.empty() ? ReadStatus::EndOfFile : ReadStatus::Line;
        }
        const char *begin = m_buffer.data() + m_position;
        const std::size_t available = m_end - m_position;
        const auto *lineFeed = static_cast<const char *>(std::memchr(begin, '\n', available));
        const std::size_t taken = lineFeed ? static_cast<std::size_t>(lineFeed - begin) : available;
        appendWithoutCarriageReturns(line, begin, taken);
        m_position += taken;
        if (lineFeed) {
            ++m_position;
            return ReadStatus::Line;
        }
    }
}

// At the end of the bytes the count is 0, which the reader understands as the end of the file.
ssize_t MemoryByteSource::read(char *buffer, std::size_t size)
{
    const std::size_t count = std::min(size, m_bytes.size() - m_position);
    std::memcpy(buffer, m_bytes.data() + m_position, count);
    m_position += count;
    return static_cast<ssize_t>(count);
}

// Null for whatever is not a regular file or cannot be opened; stat follows symbolic links, so a
// link to a regular file is accepted.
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
    return std::make_unique<TextLineReader>(std::make_unique<FileByteSource>(descriptor));
}

} // namespace pricelist
