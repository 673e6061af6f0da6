#include <gtest/gtest.h>

#include "AtomicFile.h"
#include "L10n.h"
#include "TempDir.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmet {
namespace {

TEST(AtomicFileRead, RefusesWhatIsNotARegularFileOfBoundedSizeWithoutBlocking) {
    test::TempDir dir;
    test::writeFile(dir / "small", "12345");
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    // A sparse file: its size costs nothing on disk, only a reader that trusts it.
    {
        const int fd = ::open((dir / "huge").c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, off_t(64) << 30), 0);
        ::close(fd);
    }

    int error = 0;
    EXPECT_EQ(AtomicFile::read(dir / "small", error, 5), "12345");
    EXPECT_EQ(error, 0);
    EXPECT_EQ(AtomicFile::read(dir / "small", error, 4), std::nullopt);
    EXPECT_EQ(error, AtomicFile::tooLarge);
    EXPECT_EQ(AtomicFile::read(dir / "huge", error), std::nullopt);
    EXPECT_EQ(error, AtomicFile::tooLarge);
    EXPECT_EQ(AtomicFile::read(dir / "fifo", error), std::nullopt);
    EXPECT_EQ(error, AtomicFile::notRegular);
    EXPECT_EQ(AtomicFile::read(dir / "missing", error), std::nullopt);
    EXPECT_EQ(error, ENOENT);
}

TEST(AtomicFileRead, NamesWhyInTheInterfaceLanguage) {
    EXPECT_EQ(systemErrorText(AtomicFile::tooLarge), tr("Fichier trop volumineux", "File too large"));
    EXPECT_EQ(systemErrorText(AtomicFile::notRegular),
              tr("Ce n'est pas un fichier ordinaire", "Not a regular file"));
}

TEST(AtomicFileCreate, ANewFileAppearsWholeAndNeverReplacesAnother) {
    test::TempDir dir;
    EXPECT_TRUE(AtomicFile::create(dir / "copy", "first", 0640));
    EXPECT_EQ(test::readFile(dir / "copy"), "first");
    EXPECT_EQ(test::permissions(dir / "copy"), 0640u);
    EXPECT_FALSE(AtomicFile::create(dir / "copy", "second", 0600));
    EXPECT_EQ(test::readFile(dir / "copy"), "first");
    ::symlink("nowhere", (dir / "link").c_str()); // a dangling link takes its name too
    EXPECT_FALSE(AtomicFile::create(dir / "link", "third", 0600));
    // No temporary is left behind, and a failure tells its errno.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
    try {
        AtomicFile::create(dir / "missing/copy", "x", 0600);
        ADD_FAILURE() << "no error";
    } catch (const SystemError& error) {
        EXPECT_EQ(error.code(), ENOENT);
        EXPECT_EQ(error.what(), systemErrorText(ENOENT));
    }
}

} // namespace
} // namespace quillmet
