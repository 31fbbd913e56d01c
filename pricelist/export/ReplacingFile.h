#pragma once

#include <string>

namespace pricelist {

// A file written under a temporary name in the folder of the file it is meant to be, and put
// in that file's place only once it is complete: an export that is cancelled or fails, the
// disk full, leaves no part of a file behind and a file of that name as it was.
class ReplacingFile
{
public:
    explicit ReplacingFile(std::string path);
    // Removes the temporary file unless it was put in place.
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary file, open for writing: 0, or the errno why not.
    int create();
    int descriptor() const { return m_descriptor; }
    const std::string &temporaryPath() const { return m_temporaryPath; }
    // Closes the descriptor, for a writer that opens the temporary file by its name.
    void closeDescriptor();

    // Gives the file its name, replacing a file of that name (written through to the disk
    // first then): 0, or the errno why not (the temporary file is gone then too).
    int commit();
    void discard();

private:
    std::string m_path;
    std::string m_temporaryPath;
    int m_descriptor = -1;
};

} // namespace pricelist
