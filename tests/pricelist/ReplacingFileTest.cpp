// Replacing a file with one written aside: what the user set on the old file (its rights, its
// links) survives, what is no file is refused, and nothing half-written is ever seen.

#include "pricelist/ReplacingFile.h"

#include "TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace pricelist {
namespace {

namespace fs = std::filesystem;

// Each test works in a scratch folder of its own; at() turns a bare name into a path there, while
// replace() and entries() take full paths.
class ReplacingFiles : public testing::Test
{
protected:
    std::string at(const std::string &name) const { return m_scratch.path(name); }
    std::string read(const std::string &name) const { return testfiles::readBytes(at(name)); }
    void write(const std::string &name, const std::string &text) const { m_scratch.file(name, text); }
    // Lists one folder without descending, the scratch folder when none is given. Sorted because
    // directory_iterator promises no order, and the tests compare whole lists.
    std::vector<std::string> entries(const std::string &folder = {}) const
    {
        std::vector<std::string> names;
        for (const auto &entry : fs::directory_iterator(folder.empty() ? m_folder : folder))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Writes `text` through a ReplacingFile to `path`: the commit's errno.
    static int replace(const std::string &path, const std::string &text)
    {
        ReplacingFile file(path);
        if (const int error = file.create())
            return error;
        if (::write(file.descriptor(), text.data(), text.size()) != ssize_t(text.size()))
            return errno;
        // Only here does the new text take effect: a ReplacingFile destroyed without a commit
        // leaves the old content, as the hard link test shows.
        return file.commit();
    }

    // Whether this folder's file system has unnamed files (an overlay /tmp may not).
    bool unnamedFiles() const
    {
        // O_TMPFILE opens a file that has no name in the folder and fails where the file system
        // cannot do that. The probe's file vanishes with its descriptor, so it leaves no entry
        // behind.
        const int descriptor = ::open(m_folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (descriptor < 0)
            return false;
        ::close(descriptor);
        return true;
    }

    testfiles::ScratchDir m_scratch;
    // Bound to m_scratch, so it must stay declared after it: members are initialised in the order
    // of their declaration.
    const std::string &m_folder = m_scratch.folder();
};

TEST_F(ReplacingFiles, NewFileAppearsOnlyWhenComplete)
{
    if (!unnamedFiles())
        GTEST_SKIP() << "no unnamed files on this file system";
    ReplacingFile file(at("neu.csv"));
    ASSERT_EQ(file.create(), 0);
    ASSERT_EQ(::write(file.descriptor(), "abc", 3), 3);
    // On a file system with unnamed files (this one's) nothing is seen while it is written.
    EXPECT_TRUE(entries().empty());
    ASSERT_EQ(file.commit(), 0);
    EXPECT_EQ(entries(), std::vector<std::string>{"neu.csv"});
    EXPECT_EQ(read("neu.csv"), "abc");
}

TEST_F(ReplacingFiles, ProgramKilledWhileWritingLeavesNothing)
{
    if (!unnamedFiles())
        GTEST_SKIP() << "no unnamed files on this file system";
    write("alt.csv", "bleibt");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ReplacingFile file(at("alt.csv"));
        // SIGKILL cannot be caught, so no destructor runs in the child. What it wrote can vanish
        // only because the file has no name yet and the kernel frees it with its last descriptor.
        if (file.create() == 0 && ::write(file.descriptor(), "halb", 4) == 4)
            ::kill(::getpid(), SIGKILL);
        // Reached when create() or the write failed. _exit keeps the forked child from going on
        // with the test run, and a normal exit makes the WIFSIGNALED check in the parent fail.
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(entries(), std::vector<std::string>{"alt.csv"});
    EXPECT_EQ(read("alt.csv"), "bleibt");
}

TEST_F(ReplacingFiles, ReplacedFileKeepsItsRights)
{
    for (const mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0444), mode_t(0755)}) {
        SCOPED_TRACE(mode);
        write("privat.csv", "alt");
        // chmod is not subject to the umask, so the old file has exactly these bits before it is
        // replaced.
        ASSERT_EQ(::chmod(at("privat.csv").c_str(), mode), 0);
        ASSERT_EQ(replace(at("privat.csv"), "neu"), 0);
        struct stat info{};
        ASSERT_EQ(::stat(at("privat.csv").c_str(), &info), 0);
        // 07777 drops the file type from st_mode but keeps the setuid, setgid and sticky bits
        // beside the nine for access.
        EXPECT_EQ(info.st_mode & 07777, mode);
        EXPECT_EQ(read("privat.csv"), "neu");
        // The next mode starts with a fresh file; an ordinary user could not open the 0444 one to
        // write it again.
        fs::remove(at("privat.csv"));
    }
}

TEST_F(ReplacingFiles, LinkStaysAndTheFileItNamesIsReplaced)
{
    fs::create_directory(at("archiv"));
    write("archiv/export-2024.csv", "alt");
    // Relative to the link's own folder, and through a second link.
    fs::create_symlink("archiv/export-2024.csv", at("aktuell.csv"));
    fs::create_symlink("aktuell.csv", at("zeiger.csv"));
    // Goes from zeiger.csv to aktuell.csv and on to archiv/export-2024.csv. Replacing either link
    // itself would leave "alt" in the archive and a plain file in the link's place.
    ASSERT_EQ(replace(at("zeiger.csv"), "neu"), 0);
    EXPECT_TRUE(fs::is_symlink(at("aktuell.csv")));
    EXPECT_TRUE(fs::is_symlink(at("zeiger.csv")));
    EXPECT_EQ(read("archiv/export-2024.csv"), "neu");
    EXPECT_EQ(entries(), (std::vector<std::string>{"aktuell.csv", "archiv", "zeiger.csv"}));
    EXPECT_EQ(entries(at("archiv")), std::vector<std::string>{"export-2024.csv"});

    // A link that names no file yet: the file is made where it points.
    fs::create_symlink("archiv/neu.csv", at("kommend.csv"));
    ASSERT_EQ(replace(at("kommend.csv"), "erst"), 0);
    EXPECT_TRUE(fs::is_symlink(at("kommend.csv")));
    EXPECT_EQ(read("archiv/neu.csv"), "erst");
}

TEST_F(ReplacingFiles, AnotherUsersLinkInASharedFolderIsNotFollowed)
{
    // A folder like /tmp: everyone may put files there, only their owners remove them.
    fs::create_directory(at("geteilt"));
    // Set by chmod because the umask would cut the bits of a folder just created; the leading 1 is
    // the sticky bit.
    ASSERT_EQ(::chmod(at("geteilt").c_str(), 01777), 0);
    write("wichtig.txt", "bleibt");
    fs::create_symlink(at("wichtig.txt"), at("geteilt/preise.csv"));
    const uid_t stranger = ::geteuid() + 4242;
    // lchown changes the link itself, not wichtig.txt behind it, and a group of -1 leaves the
    // group alone. The owner is a bare number, so no account with that id need exist.
    ASSERT_EQ(::lchown(at("geteilt/preise.csv").c_str(), stranger, gid_t(-1)), 0) << "needs root, as the tests run";
    EXPECT_EQ(replace(at("geteilt/preise.csv"), "neu"), EACCES);
    // problemWith() gives the same answer as an attempt to write, here and in the tests below, so
    // a path can be checked beforehand.
    EXPECT_EQ(ReplacingFile::problemWith(at("geteilt/preise.csv")), EACCES);
    EXPECT_EQ(read("wichtig.txt"), "bleibt");
    // The user's own link there is followed.
    ASSERT_EQ(::lchown(at("geteilt/preise.csv").c_str(), ::geteuid(), gid_t(-1)), 0);
    EXPECT_EQ(replace(at("geteilt/preise.csv"), "neu"), 0);
    EXPECT_EQ(read("wichtig.txt"), "neu");
}

TEST_F(ReplacingFiles, LinksInACircleAreRefused)
{
    // a.csv leads to b.csv and back, so following them never reaches a file; the links need no
    // target to be created.
    fs::create_symlink("b.csv", at("a.csv"));
    fs::create_symlink("a.csv", at("b.csv"));
    EXPECT_EQ(replace(at("a.csv"), "x"), ELOOP);
    EXPECT_EQ(ReplacingFile::problemWith(at("a.csv")), ELOOP);
}

TEST_F(ReplacingFiles, WhatIsNoRegularFileIsRefusedBeforeAnythingIsWritten)
{
    // A plain write-only open of a FIFO blocks until someone reads from it, so a create() that did
    // this before checking the type would hang here.
    ASSERT_EQ(::mkfifo(at("rohr.csv").c_str(), 0644), 0);
    fs::create_symlink("/dev/null", at("nichts.csv"));
    fs::create_directory(at("ordner.csv"));
    const struct
    {
        // nichts.csv and /dev/null expect the same error: what counts is the file a link names,
        // not the link.
        std::string path;
        int error;
    } cases[] = {
        {at("rohr.csv"), NotARegularFile},
        {at("nichts.csv"), NotARegularFile},
        {"/dev/null", NotARegularFile},
        {at("ordner.csv"), EISDIR},
        {at("fehlt/a.csv"), ENOENT},
    };
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.path);
        ReplacingFile file(testCase.path);
        EXPECT_EQ(file.create(), testCase.error);
        EXPECT_EQ(ReplacingFile::problemWith(testCase.path), testCase.error);
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"nichts.csv", "ordner.csv", "rohr.csv"}));
    struct stat info{};
    ASSERT_EQ(::lstat(at("rohr.csv").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(ReplacingFiles, HardLinkedFileIsWrittenInPlace)
{
    // Longer than the "neu" that replaces it, so old bytes left behind the new text would show.
    write("hl.csv", "ein alter, langer Inhalt");
    ASSERT_EQ(::link(at("hl.csv").c_str(), at("hl2.csv").c_str()), 0);
    ASSERT_EQ(replace(at("hl.csv"), "neu"), 0);
    EXPECT_EQ(read("hl.csv"), "neu");
    EXPECT_EQ(read("hl2.csv"), "neu");
    struct stat first{}, second{};
    ASSERT_EQ(::stat(at("hl.csv").c_str(), &first), 0);
    ASSERT_EQ(::stat(at("hl2.csv").c_str(), &second), 0);
    // Same inode, still two names: renaming a new file over hl.csv would have given it another
    // inode and left the old text in hl2.csv.
    EXPECT_EQ(first.st_ino, second.st_ino);
    EXPECT_EQ(first.st_nlink, 2u);
    EXPECT_EQ(entries(), (std::vector<std::string>{"hl.csv", "hl2.csv"}));

    // Discarded, both names keep the old content.
    {
        ReplacingFile file(at("hl2.csv"));
        ASSERT_EQ(file.create(), 0);
        // Goes through the other name and is not committed; "neu" must survive, so these bytes may
        // not reach the shared inode before commit().
        ASSERT_EQ(::write(file.descriptor(), "verworfen", 9), 9);
    }
    EXPECT_EQ(read("hl.csv"), "neu");
    EXPECT_EQ(entries(), (std::vector<std::string>{"hl.csv", "hl2.csv"}));
}

} // namespace
} // namespace pricelist
