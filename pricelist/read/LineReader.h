#pragma once

#include "pricelist/read/ByteClasses.h"
#include "pricelist/read/LineFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>
#include <sys/types.h>

namespace pricelist {

enum class ReadStatus {
    Line,      // a line was read (possibly empty)
    EndOfFile, // nothing more to read
    Error,     // the file could not be read further
    Stopped,   // the reader was told to stop in the middle of a long line
};

// Where a price list's lines come from, one at a time.
class LineSource
{
public:
    virtual ~LineSource() = default;

    // Reads the next whole line, however long, without its line feed.
    virtual ReadStatus readLine(std::string &line) = 0;

    // The same, but the line may stay where the source keeps it: `line` is valid until the
    // next read. Saves copying every line once more on its way to the parser.
    virtual ReadStatus readLineInPlace(std::string_view &line);

    // The same, with the line cut into its values as LineValues::split cuts it: `values` holds
    // them until the next read. A line of LongLineStep bytes and more is left whole for the
    // caller to take in slices: it comes in `longLine`, which is empty for any other line.
    virtual ReadStatus readLineValues(LineValues &values, std::string_view &longLine);

    // The line last read is no longer needed: room that only a long line needed may go back
    // now, before the next read, so that a long line is not held a third time while its
    // values are stored.
    virtual void releaseLine() { }
    // The first `bytes` bytes of the line last read are no longer needed while the rest of it
    // still is: a long line's room may go back behind the parser as it stores the values.
    virtual void releaseLineStart(std::size_t bytes) { static_cast<void>(bytes); }

    // Called again and again while one line takes long to read, every LongLineStep bytes of
    // it; returning false stops the reading with ReadStatus::Stopped. A reader of lines that
    // are always short may never call it.
    using WhileReadingLongLine = std::function<bool()>;
    void whileReadingLongLine(WhileReadingLongLine callback) { m_whileReadingLongLine = std::move(callback); }
    static constexpr std::size_t LongLineStep = 1 << 20;

    // A list of many lines can be read in two halves side by side: this gives a source of the
    // lines from the first line start at or behind the middle of the bytes on, and this source
    // then ends where that one begins. Nothing for fewer than `minimumBytes` bytes, once
    // reading has begun, or where the bytes cannot be read from two places at once.
    virtual std::unique_ptr<LineSource> splitOffSecondHalf(std::size_t minimumBytes)
    {
        static_cast<void>(minimumBytes);
        return nullptr;
    }
    // True once the end mark (0x1A) has ended the reading: nothing behind it belongs to the
    // list, not even a second half split off.
    virtual bool endMarkMet() const { return false; }

protected:
    bool keepReadingLongLine() const { return !m_whileReadingLongLine || m_whileReadingLongLine(); }

private:
    std::string m_copy;
    WhileReadingLongLine m_whileReadingLongLine;
};

// Raw bytes for the reader: a file descriptor in the program, memory in tests and fuzzing.
class ByteSource
{
public:
    virtual ~ByteSource() = default;

    // Like read(2): the number of bytes read, 0 at the end, -1 on an error.
    virtual ssize_t read(char *buffer, std::size_t size) = 0;

    // The bytes from the first line start at or behind the middle on, as a source of their
    // own, readable while this one is read; this source then ends there. Only before the
    // first read and for at least `minimumBytes` bytes; nothing where that cannot be.
    virtual std::unique_ptr<ByteSource> cutAtMiddleLine(std::size_t minimumBytes)
    {
        static_cast<void>(minimumBytes);
        return nullptr;
    }
};

// Reads text the way the price lists were always written and read on Windows: carriage
// returns vanish wherever they stand, a line ends after its line feed, and the first
// byte 0x1A (Ctrl-Z) ends the file. A last line without a line feed still counts.
class TextLineReader final : public LineSource
{
public:
    // `blockSize` bytes are asked of the source at a time; a line longer than that grows the
    // buffer to hold it whole.
    explicit TextLineReader(std::unique_ptr<ByteSource> bytes, std::size_t blockSize = DefaultBlockSize);

    static constexpr std::size_t DefaultBlockSize = 256 * 1024;

    ReadStatus readLine(std::string &line) override;
    ReadStatus readLineInPlace(std::string_view &line) override;
    // Cuts a line and its values in one walk over the classes of its bytes (ByteClasses.h),
    // and resolves the values where they lie in the buffer. Lines the walk does not take
    // (one not yet read whole, a long one, one with a carriage return after a backslash) are
    // read the long way: readLineInPlace(), then LineValues::split().
    ReadStatus readLineValues(LineValues &values, std::string_view &longLine) override;
    void releaseLine() override;
    void releaseLineStart(std::size_t bytes) override;
    std::unique_ptr<LineSource> splitOffSecondHalf(std::size_t minimumBytes) override;
    bool endMarkMet() const override { return m_markMet; }

    // Bytes the buffer holds room for now, for the tests of its growth.
    std::size_t bufferCapacity() const { return m_buffer.size(); }

    // Asked at the first LongLineStep of a long line and every MemoryCheckStep bytes after
    // (asking costs a tenth of a millisecond) how much memory the system can still give:
    // availableMemoryBytes() unless set; nothing means it cannot tell. A line whose
    // storing would leave less than MemoryReserve is refused as soon as that shows, with the
    // message of a line too long, not when the system has run out and kills the program.
    using AvailableMemory = std::function<std::optional<std::uint64_t>()>;
    void setAvailableMemory(AvailableMemory availableMemory) { m_availableMemory = std::move(availableMemory); }
    static constexpr std::uint64_t MemoryReserve = 64 << 20;
    static constexpr std::size_t MemoryCheckStep = 8 * LongLineStep;

private:
    // Keeps the unfinished line [lineStart, lineEnd) at the front of the buffer and reads
    // the next block behind it; false at the end of the file or on a read error.
    bool readBlockBehind(std::size_t &lineStart, std::size_t &lineEnd);
    void keepLine(std::size_t start, std::size_t size);
    // Storing a line takes about an eighth of it on top of the line itself.
    bool lineStillFits(std::size_t bytesSoFar) const;
    // Pages go back in runs of at least this many bytes, not one call to the system per page.
    static constexpr std::size_t ReleaseStep = 256 * 1024;

    // The line feed that ends the line from `start` on, where the classes show one; classifies
    // the bytes anew from `start` when the classes do not reach that far.
    bool classifiedLineEnd(std::size_t start, std::size_t &lineEnd);
    bool returnAfterBackslash(std::size_t start, std::size_t lineEnd) const;
    // Cuts the line [start, lineEnd) into its values, resolving them where they lie.
    void cutValuesInPlace(std::size_t start, std::size_t lineEnd, LineValues &values);
    void forgetClasses() { m_classesBytes = 0; }
    // The classes of the buffer's bytes [m_classesFrom, m_classesFrom + m_classesBytes), always
    // from a line start on; at most ClassesBytes of them are classified at once, so that they
    // stay in the processor's nearest cache while their lines are cut.
    static constexpr std::size_t ClassesBytes = 16 * 1024;
    std::vector<bytescan::BlockClasses> m_classes;
    std::size_t m_classesFrom = 0;
    std::size_t m_classesBytes = 0;

    // Room for the bytes read, and a block of ByteClasses' behind it, so that the last bytes are
    // classified like the others. It grows with realloc, which moves a large block by remapping
    // its pages instead of copying them, and leaves the new room untouched until it is read
    // into: a line of hundreds of megabytes costs its own size here, not twice or three times.
    class Buffer
    {
    public:
        explicit Buffer(std::size_t size);
        ~Buffer() { std::free(m_data); }
        Buffer(const Buffer &) = delete;
        Buffer &operator=(const Buffer &) = delete;
        char *data() const { return m_data; }
        std::size_t size() const { return m_size; }
        void grow(std::size_t size); // keeps the bytes; throws std::bad_alloc
        void swap(Buffer &other) noexcept
        {
            std::swap(m_data, other.m_data);
            std::swap(m_size, other.m_size);
        }

    private:
        char *m_data;
        std::size_t m_size;
    };

    std::unique_ptr<ByteSource> m_bytes;
    std::size_t m_blockSize;
    Buffer m_buffer;
    std::size_t m_position = 0; // first byte not yet handed out
    std::size_t m_end = 0;      // end of the bytes read (or of those before the end mark)
    bool m_atEnd = false;
    bool m_markMet = false;
    bool m_failed = false;
    std::size_t m_longLineSteps = 0; // of the line being read
    std::size_t m_nextMemoryCheck = 0; // bytes into the line being read
    std::size_t m_lineStart = 0;     // of the line last read, in the buffer
    std::size_t m_lineSize = 0;
    std::size_t m_lineReleased = 0;  // bytes at its start whose pages went back
    AvailableMemory m_availableMemory;
};

// Bytes of a string; for tests and the fuzzer.
class MemoryByteSource final : public ByteSource
{
public:
    explicit MemoryByteSource(std::string bytes) : m_bytes(std::move(bytes)), m_end(m_bytes.size()) { }
    ssize_t read(char *buffer, std::size_t size) override;
    std::unique_ptr<ByteSource> cutAtMiddleLine(std::size_t minimumBytes) override;
    std::size_t bytesRead() const { return m_position; }

private:
    std::string m_bytes;
    std::size_t m_position = 0;
    std::size_t m_end; // of the bytes this source reads: a second half cut off starts there
};


// Gives the whole pages within these bytes back to the system: bytes that are no longer
// needed, of a large allocation that is still kept. They read as zeros afterwards.
void releasePages(const char *bytes, std::size_t size);

// Opens a price list for reading. Only a regular file opens: a folder, a device or a pipe
// gives nullptr like a missing or unreadable file, and opening never blocks.
std::unique_ptr<LineSource> openPriceListFile(const std::string &path);

} // namespace pricelist
