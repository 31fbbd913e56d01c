#pragma once

#include <string>

#include <sys/stat.h>

namespace pricelist {

// Not an errno: the file to be replaced is a FIFO, a device or a socket, not a file that can be
// written whole. Outside the range of the system's error numbers.
inline constexpr int NotARegularFile = 0x10000;

// A file written aside and put in the place of the file it is meant to be only once it is
// complete: a print or an export that is cancelled or fails, the disk full, leaves no part of a
// file behind and a file of that name as it was.
//
// Where the file system allows, the file being written has no name at all until it is complete,
// so that not even a program killed mid-way leaves a part of it behind; elsewhere it has a
// hidden name in the same folder.
//
// Replacing a file keeps what the user set on it: a symbolic link stays a link, and the file it
// names is replaced (in that file's folder); the new file takes the old one's permissions and,
// where the user may give it, its owner and group; a file with several hard links is written in
// place once complete, so that every name shows the new content (room for it is taken first, so
// that a full disk leaves the old content; an error of the disk while it is copied in can leave
// it mixed, and is reported). What is not a regular file (a FIFO, a device), a file the user made
// read-only, and a link the system would not follow (another user's, in /tmp) are refused before
// anything is written.
class ReplacingFile
{
public:
    explicit ReplacingFile(std::string path);
    // Removes what was written unless it was put in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Why `path` cannot be replaced by a new file, looking only and creating nothing: 0, or an
    // errno (or NotARegularFile). A folder that does not exist, a file where a folder should
    // be, a name too long, a folder of that name, no permission.
    static int problemWith(const std::string &path);

    // Creates the file being written, open for writing: 0, or the errno why not.
    int create();
    int descriptor() const { return m_descriptor; }
    // A name a writer may open the file being written by, while the descriptor is open; it
    // must not close the descriptor.
    const std::string &writablePath() const { return m_writablePath; }
    // The file that is replaced: the path given with its symbolic links followed.
    const std::string &targetPath() const { return m_target; }

    // Puts the file in its place, written through to the disk first where it replaces one:
    // 0, or the errno why not (what was written is gone then too).
    int commit();
    void discard();

private:
    int resolveTarget();
    int replaceInPlace();

    std::string m_path;
    std::string m_target;
    std::string m_folder;        // the target's folder, ending in '/'
    std::string m_temporaryPath; // a named file being written; empty for an unnamed one
    std::string m_writablePath;
    int m_descriptor = -1;
    bool m_replacing = false;    // a file of that name exists
    struct stat m_replaced{};    // ... and this is it
};

} // namespace pricelist
