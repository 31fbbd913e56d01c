/*
 * Gives the tests their file input: checked-in data files under PRICELIST_TEST_DATA, whole files
 * read as raw bytes, and files written into a folder that lives as long as its ScratchDir.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <stdlib.h>
#include <string>

namespace testfiles {

inline std::string fixture(const std::string &name)
{
    return std::string(PRICELIST_TEST_DATA) + "/" + name;
}

inline std::string readBytes(const std::string &path)
{
    // Binary mode keeps "\r\n" and code page bytes as they stand on disk.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A folder of its own for one test, removed with it.
class ScratchDir
{
public:
    ScratchDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "pricelist-test-XXXXXX").string();
        // mkdtemp writes the chosen name over the six X in place, so the pattern has to be a
        // writable string.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot make a scratch folder");
        m_path = pattern;
    }
    ~ScratchDir() { std::filesystem::remove_all(m_path); }
    ScratchDir(const ScratchDir &) = delete;
    ScratchDir &operator=(const ScratchDir &) = delete;

    std::string file(const std::string &name, const std::string &bytes) const
    {
        const std::string path = m_path + "/" + name;
        // The unnamed stream closes at the end of this statement, so the bytes are written out
        // before the caller gets the path.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::string path(const std::string &name) const { return m_path + "/" + name; }
    const std::string &folder() const { return m_path; }

private:
    std::string m_path;
};

} // namespace testfiles
