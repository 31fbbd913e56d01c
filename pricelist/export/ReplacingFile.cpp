#include "pricelist/export/ReplacingFile.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pricelist {

ReplacingFile::ReplacingFile(std::string path) : m_path(std::move(path)) { }

ReplacingFile::~ReplacingFile()
{
    discard();
}

int ReplacingFile::create()
{
    // Said at once, rather than by the rename once everything is written.
    struct stat target{};
    if (::stat(m_path.c_str(), &target) == 0 && S_ISDIR(target.st_mode))
        return EISDIR;
    const std::size_t slash = m_path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : m_path.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? m_path : m_path.substr(slash + 1);
    // A name the file system just takes must not fail for its longer temporary one.
    constexpr std::size_t LongestKept = 200;
    if (name.size() > LongestKept) {
        std::size_t cut = LongestKept;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
            --cut; // not inside a UTF-8 character
        name.resize(cut);
    }
    // Hidden, and named after the file it becomes, so that a file manager showing the folder
    // meanwhile tells what it is. Created with 0666, so that the user's umask gives the finished
    // file the rights any new file of theirs gets.
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, ".%06x", static_cast<unsigned>(random() & 0xFFFFFF));
        std::string candidate = folder + "." + name + suffix;
        const int descriptor = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (descriptor >= 0) {
            m_descriptor = descriptor;
            m_temporaryPath = std::move(candidate);
            return 0;
        }
        if (errno != EEXIST)
            return errno;
    }
    return EEXIST;
}

void ReplacingFile::closeDescriptor()
{
    if (m_descriptor >= 0)
        ::close(m_descriptor);
    m_descriptor = -1;
}

int ReplacingFile::commit()
{
    int error = 0;
    if (m_descriptor < 0) {
        m_descriptor = ::open(m_temporaryPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (m_descriptor < 0)
            error = errno;
    }
    // A file that is replaced must not be lost to a crash right after the rename, before its
    // successor is on the disk; a new file has nothing to lose, and is not made to wait for the
    // disk (a busy one can take seconds).
    struct stat target{};
    const bool replacing = ::stat(m_path.c_str(), &target) == 0;
    if (error == 0 && replacing && ::fsync(m_descriptor) != 0)
        error = errno;
    if (m_descriptor >= 0 && ::close(m_descriptor) != 0 && error == 0)
        error = errno;
    m_descriptor = -1;
    if (error == 0 && std::rename(m_temporaryPath.c_str(), m_path.c_str()) != 0)
        error = errno;
    if (error != 0) {
        discard();
        return error;
    }
    m_temporaryPath.clear();
    return 0;
}

void ReplacingFile::discard()
{
    closeDescriptor();
    if (!m_temporaryPath.empty())
        ::unlink(m_temporaryPath.c_str());
    m_temporaryPath.clear();
}

} // namespace pricelist
