#include "pricelist/ReplacingFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace pricelist {

namespace {

// Links followed before a chain of them counts as a loop, as the system counts.
constexpr int MostLinksFollowed = 40;
// A name the file system just takes must not fail for its longer temporary one.
constexpr std::size_t LongestKeptName = 200;

std::string folderOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string nameOf(const std::string &path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether the system would follow `link`, standing in `folder`: in a folder where everyone may
// put files and only their owners remove them (/tmp), a link is followed only if it is the
// user's own or the folder owner's, so that nobody can plant a link there that makes the user
// write over a file of theirs elsewhere (the rule of the kernel's protected_symlinks).
bool mayFollow(const struct stat &link, const std::string &folder)
{
    struct stat status{};
    if (::stat(folder.empty() ? "." : folder.c_str(), &status) != 0)
        return false;
    const bool shared = (status.st_mode & S_ISVTX) != 0 && (status.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == ::geteuid() || link.st_uid == status.st_uid;
}

// `path` with its symbolic links followed, to the file they name in the end, whether that
// exists or not; "" with `error` set for a loop, a link that cannot be read, or one the system
// would not follow.
std::string followLinks(std::string path, int &error)
{
    error = 0;
    for (int followed = 0;; ++followed) {
        struct stat link{};
        if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode))
            return path;
        if (followed == MostLinksFollowed) {
            error = ELOOP;
            return {};
        }
        if (!mayFollow(link, folderOf(path))) {
            error = EACCES;
            return {};
        }
        std::vector<char> target(std::max<std::size_t>(std::size_t(link.st_size), PATH_MAX) + 1);
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0 || std::size_t(length) >= target.size()) {
            error = length < 0 ? errno : ENAMETOOLONG;
            return {};
        }
        std::string next(target.data(), std::size_t(length));
        path = next.starts_with('/') ? next : folderOf(path) + next;
    }
}

// A hidden name beside `target`, named after it, so that a file manager showing the folder
// meanwhile tells what it is.
std::string temporaryNameFor(const std::string &target, std::mt19937 &random)
{
    std::string name = nameOf(target);
    if (name.size() > LongestKeptName) {
        std::size_t cut = LongestKeptName;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        name.resize(cut);
    }
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(random() & 0xFFFFFF));
    return folderOf(target) + "." + name + suffix;
}

std::mt19937 seededRandom()
{
    std::random_device seed;
    return std::mt19937(seed());
}

int writeAllAt(int descriptor, const char *data, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t written = ::pwrite(descriptor, data, size, offset);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        data += written;
        size -= std::size_t(written);
        offset += written;
    }
    return 0;
}

// What stands at `target` (followed already): whether a file is replaced, or why none can be.
int lookAtTarget(const std::string &target, bool &replacing, struct stat &replaced)
{
    replacing = false;
    if (nameOf(target).size() > NAME_MAX)
        return ENAMETOOLONG;
    if (::stat(target.c_str(), &replaced) != 0)
        return errno == ENOENT ? 0 : errno;
    if (S_ISDIR(replaced.st_mode))
        return EISDIR;
    if (!S_ISREG(replaced.st_mode))
        return NotARegularFile;
    replacing = true;
    return 0;
}

bool writtenInPlace(bool replacing, const struct stat &replaced)
{
    return replacing && replaced.st_nlink > 1;
}

} // namespace

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)) { }

ReplacingFile::~ReplacingFile()
{
    discard();
}

int ReplacingFile::problemWith(const std::string &path)
{
    int error = 0;
    const std::string target = followLinks(path, error);
    if (error != 0)
        return error;
    const std::string folder = folderOf(target).empty() ? std::string(".") : folderOf(target);
    struct stat status{};
    if (::stat(folder.c_str(), &status) != 0)
        return errno;
    if (!S_ISDIR(status.st_mode))
        return ENOTDIR;
    bool replacing = false;
    if (const int problem = lookAtTarget(target, replacing, status))
        return problem;
    // The file is written aside in the folder, and a file the user made read-only is kept as it is.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        return errno;
    if (replacing && ::access(target.c_str(), W_OK) != 0)
        return errno;
    return 0;
}

int ReplacingFile::resolveTarget()
{
    int error = 0;
    m_target = followLinks(m_path, error);
    if (error != 0)
        return error;
    m_folder = folderOf(m_target);
    return lookAtTarget(m_target, m_replacing, m_replaced);
}

int ReplacingFile::create()
{
    discard();
    if (const int error = resolveTarget())
        return error;
    // A file the user made read-only is kept as it is; said at once, rather than once
    // everything is written.
    if (m_replacing && ::access(m_target.c_str(), W_OK) != 0)
        return errno;

    // While it is written the file is its owner's alone; it takes its final rights when it is
    // put in place.
    const mode_t mode = m_replacing ? 0600 : 0666;
    const std::string folder = m_folder.empty() ? std::string(".") : m_folder;
    const int unnamed = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
    if (unnamed >= 0) {
        // Writers that open the file themselves (the workbook's) reach it through its descriptor.
        const std::string byDescriptor = "/proc/self/fd/" + std::to_string(unnamed);
        if (::access(byDescriptor.c_str(), W_OK) == 0) {
            m_descriptor = unnamed;
            m_writablePath = byDescriptor;
            return 0;
        }
        ::close(unnamed);
    } else if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) {
        return errno;
    }

    // A file system without unnamed files: a hidden name in the same folder.
    std::mt19937 random = seededRandom();
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string candidate = temporaryNameFor(m_target, random);
        const int descriptor = ::open(candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (descriptor >= 0) {
            m_descriptor = descriptor;
            m_temporaryPath = std::move(candidate);
            m_writablePath = m_temporaryPath;
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

int ReplacingFile::replaceInPlace()
{
    struct stat written{};
    if (::fstat(m_descriptor, &written) != 0)
        return errno;
    // Still the file that was looked at: what stands there now may have been swapped (a FIFO
    // would hold the write forever).
    const int out = ::open(m_target.c_str(), O_WRONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (out < 0)
        return errno;
    struct stat now{};
    if (::fstat(out, &now) != 0 || now.st_dev != m_replaced.st_dev || now.st_ino != m_replaced.st_ino) {
        ::close(out);
        return EAGAIN;
    }
    // Room for the whole new content before a byte of the old is overwritten: a full disk fails
    // here, with the old content as it was.
    int error = 0;
    if (written.st_size > 0 && ::fallocate(out, FALLOC_FL_KEEP_SIZE, 0, written.st_size) != 0
        && errno != EOPNOTSUPP && errno != ENOSYS)
        error = errno;
    std::vector<char> buffer(std::size_t(1) << 20);
    for (off_t offset = 0; error == 0 && offset < written.st_size;) {
        const ssize_t got = ::pread(m_descriptor, buffer.data(), buffer.size(), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0) {
            error = got < 0 ? errno : EIO;
            break;
        }
        error = writeAllAt(out, buffer.data(), std::size_t(got), offset);
        offset += got;
    }
    if (error == 0 && ::ftruncate(out, written.st_size) != 0)
        error = errno;
    if (error == 0 && ::fsync(out) != 0)
        error = errno;
    if (::close(out) != 0 && error == 0)
        error = errno;
    return error;
}

int ReplacingFile::commit()
{
    if (m_descriptor < 0)
        return EBADF;
    if (writtenInPlace(m_replacing, m_replaced)) {
        const int error = replaceInPlace();
        discard();
        return error;
    }
    int error = 0;
    if (m_replacing) {
        // The rights, owner and group the user gave the file it replaces; an owner or group the
        // user may not give stays the user's own.
        if (::fchown(m_descriptor, m_replaced.st_uid, m_replaced.st_gid) != 0
            && ::fchown(m_descriptor, uid_t(-1), m_replaced.st_gid) != 0) {
            // the user's own group, as any new file of theirs
        }
        if (::fchmod(m_descriptor, m_replaced.st_mode & 07777) != 0)
            error = errno;
        // A file that is replaced must not be lost to a crash right after the rename, before
        // its successor is on the disk; a new file has nothing to lose, and is not made to wait
        // for the disk (a busy one can take seconds).
        if (error == 0 && ::fsync(m_descriptor) != 0)
            error = errno;
    }
    bool inPlace = false;
    if (error == 0 && m_temporaryPath.empty()) {
        // An unnamed file gets its name: the final one at once where it is new, else a
        // temporary one to be renamed over the old file.
        if (!m_replacing) {
            if (::linkat(AT_FDCWD, m_writablePath.c_str(), AT_FDCWD, m_target.c_str(), AT_SYMLINK_FOLLOW) == 0)
                inPlace = true;
            else if (errno != EEXIST)
                error = errno;
        }
        std::mt19937 random = seededRandom();
        for (int attempt = 0; error == 0 && !inPlace && m_temporaryPath.empty() && attempt < 100; ++attempt) {
            std::string candidate = temporaryNameFor(m_target, random);
            if (::linkat(AT_FDCWD, m_writablePath.c_str(), AT_FDCWD, candidate.c_str(), AT_SYMLINK_FOLLOW) == 0)
                m_temporaryPath = std::move(candidate);
            else if (errno != EEXIST)
                error = errno;
        }
        if (error == 0 && !inPlace && m_temporaryPath.empty())
            error = EEXIST;
    }
    if (::close(m_descriptor) != 0 && error == 0)
        error = errno;
    m_descriptor = -1;
    if (error == 0 && !inPlace && std::rename(m_temporaryPath.c_str(), m_target.c_str()) != 0)
        error = errno;
    if (error != 0) {
        if (inPlace)
            ::unlink(m_target.c_str()); // new, so nothing of the user's is lost
        discard();
        return error;
    }
    m_temporaryPath.clear();
    m_writablePath.clear();
    return 0;
}

void ReplacingFile::discard()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
    if (!m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
    m_temporaryPath.clear();
    m_writablePath.clear();
}

} // namespace pricelist
