// Replacing files through symbolic links, beside hard links, with permissions, owners and extended
// attributes, and failing without a trace.

#include "files/FileReplacement.h"

#include "testsupport/TestPaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace {

using files::FileReplacement;
using files::ReplaceFailed;

// ASSERT_TRUE leaves only this helper, not the test that called it, and needs a void function. The
// bytes are flushed when f is destroyed, so the file is complete on return.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The marker keeps a file that cannot be opened apart from an empty one in comparisons.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// The whole cycle through stream(). When the constructor or commit() throws, the exception reaches
// the test after the local object has cleaned up.
void replace(const QString& path, const QByteArray& bytes) {
    FileReplacement file(path);
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file.stream());
    file.commit();
}

struct stat statOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st;
}

// Hidden is needed to see a leftover temporary file, whose name starts with a dot, and System to
// see links that lead nowhere. Sorting by name lets two listings be compared directly.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

TEST(FileReplacement, ALinkStaysALinkAndTheFileItLeadsToIsReplaced) {
    testsupport::ScratchDir dir;
    QDir().mkpath(dir.file(QStringLiteral("a/b")));
    const QString real = dir.file(QStringLiteral("a/b/book.xls"));
    writeFile(real, "old");
    // A relative link to a link in another folder.
    ASSERT_TRUE(QFile::link(QStringLiteral("b/book.xls"), dir.file(QStringLiteral("a/inner.xls"))));
    ASSERT_TRUE(QFile::link(QStringLiteral("a/inner.xls"), dir.file(QStringLiteral("outer.xls"))));
    replace(dir.file(QStringLiteral("outer.xls")), "new");
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("outer.xls"))).isSymLink());
    EXPECT_TRUE(QFileInfo(dir.file(QStringLiteral("a/inner.xls"))).isSymLink());
    EXPECT_EQ(readFile(real), "new");
    // The temporary file is made beside the real file, not beside the link, so this is the folder
    // where one could be left over.
    EXPECT_EQ(entries(dir.file(QStringLiteral("a/b"))), QStringList{QStringLiteral("book.xls")});
}

TEST(FileReplacement, ModeOwnerAndAttributesAreKept) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("book.xls"));
    writeFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    // Where the file system takes no user attributes, the test goes on without the attribute
    // checks.
    const bool attributes = ::setxattr(QFile::encodeName(path).constData(), "user.origin", "sales", 5, 0) ==
                            0; // not on every file system
    // Giving a file to another user takes root; otherwise the owner checks are skipped.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(QFile::encodeName(path).constData(), 4321, 4322), 0);
    }
    replace(path, "new");
    const struct stat st = statOf(path);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, 4321u);
        EXPECT_EQ(st.st_gid, 4322u);
    }
    if (attributes) {
        // Zeroed and longer than the 5 bytes stored, which carry no terminator, so that the string
        // comparison below finds an end.
        char value[16] = {};
        EXPECT_EQ(::getxattr(QFile::encodeName(path).constData(), "user.origin", value, sizeof value), 5);
        EXPECT_STREQ(value, "sales");
    }
    EXPECT_EQ(readFile(path), "new");
}

TEST(FileReplacement, ANewFileGetsTheUsualPermissions) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("new.xls"));
    // The mask belongs to the whole process, so it is fixed for the one replacement and then put
    // back for the other tests. With 022 the expected mode is 0666 & ~022 = 0644, not the 0600
    // that mkstemp() gives.
    const mode_t mask = ::umask(022);
    replace(path, "new");
    ::umask(mask);
    EXPECT_EQ(statOf(path).st_mode & 07777, 0644u);
}

// The temporary file beside a name at the file system's limit of 255 bytes still fits.
TEST(FileReplacement, NamesUpToTheLimitAreReplaced) {
    struct Case {
        const char* what;
        QString name;
    };
    // The limit counts bytes, not characters: 251 + 4 is exactly 255, while 125 letters of two
    // bytes each in UTF-8 plus 4 make 254. The temporary name takes 15 bytes whatever the target
    // is called.
    const Case cases[] = {
        {"250 bytes", QString(246, u'n') + QStringLiteral(".xls")},
        {"255 bytes", QString(251, u'n') + QStringLiteral(".xls")},
        {"254 bytes in 129 characters", QString(125, QChar(0x00E9)) + QStringLiteral(".xls")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScratchDir dir;
        const QString path = dir.file(c.name);
        writeFile(path, "old");
        // Reading the content back stops the test here if the name could not be created, since a
        // failed assertion inside writeFile() does not.
        ASSERT_EQ(readFile(path), "old") << "the file system takes the name";
        EXPECT_NO_THROW(replace(path, "new"));
        EXPECT_EQ(readFile(path), "new");
        EXPECT_EQ(entries(dir.path()), QStringList{c.name});
    }
}

// Each is refused with a reason naming what stands in the way, and nothing on disk changes.
TEST(FileReplacement, RefusalsLeaveEverythingAsItWas) {
    testsupport::ScratchDir dir;
    const QString file = dir.file(QStringLiteral("book.xls"));
    writeFile(file, "old");
    // Both names now share one file with a link count of 2, so either of them must be refused.
    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                     QFile::encodeName(dir.file(QStringLiteral("other.xls"))).constData()),
              0);
    ASSERT_TRUE(QFile::link(QStringLiteral("gone.xls"), dir.file(QStringLiteral("dangling.xls"))));
    // Taken after the links are made, so that it lists the dangling one as well.
    const QStringList before = entries(dir.path());
    struct Case {
        QString path;
        QString mentions;
    };
    // All four are refused in the constructor: the first two by refuseHardLinks(), the others by
    // resolve(), before a temporary file exists.
    for (const Case& c :
         {Case{file, QStringLiteral("hard link")},
          Case{dir.file(QStringLiteral("other.xls")), QStringLiteral("hard link")},
          Case{dir.file(QStringLiteral("dangling.xls")), QStringLiteral("leads to no file")},
          Case{dir.file(QStringLiteral("missing/book.xls")), QStringLiteral("does not exist")}}) {
        try {
            replace(c.path, "new");
            ADD_FAILURE() << c.path.toStdString() << " was replaced";
        } catch (const ReplaceFailed& e) {
            EXPECT_TRUE(e.reason().contains(c.mentions)) << e.what();
        }
    }
    EXPECT_EQ(entries(dir.path()), before);
    EXPECT_EQ(readFile(file), "old");
    // Still 2, so neither name was moved to a file of its own.
    EXPECT_EQ(statOf(file).st_nlink, 2u);
}

TEST(FileReplacement, AFailureBeforeTheRenameRemovesTheTemporaryFile) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("book.xls"));
    writeFile(path, "old");
    {
        // By the time the hook runs, commit() has flushed and closed the stream, so the full
        // content can be read by name. The throw then stops commit() short of the rename.
        FileReplacement file(path, {[](const QString& temp) {
                                 EXPECT_EQ(readFile(temp), "new");
                                 throw std::runtime_error("stop");
                             }});
        std::fputs("new", file.stream());
        EXPECT_THROW(file.commit(), std::runtime_error);
    }
    // Checked outside the inner block, because the temporary file goes only when the object is
    // destroyed.
    EXPECT_EQ(entries(dir.path()), QStringList{QStringLiteral("book.xls")});
    EXPECT_EQ(readFile(path), "old");
}

// A writer that writes the temporary file by name, replacing it, as LibreOffice's store does.
TEST(FileReplacement, AWriterMayReplaceTheTemporaryFileByName) {
    testsupport::ScratchDir dir;
    const QString path = dir.file(QStringLiteral("book.xls"));
    writeFile(path, "old");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    // stream() is not called, so the object still holds a descriptor on the file it made itself,
    // which the rename below takes out of the folder.
    FileReplacement file(path);
    const QString other = dir.file(QStringLiteral("written"));
    writeFile(other, "new");
    ASSERT_EQ(
        ::rename(QFile::encodeName(other).constData(), QFile::encodeName(file.temporaryPath()).constData()),
        0);
    // Has to open the temporary name again to reach the new file. That one was created with the
    // mode the umask allowed, so the 0600 below comes from the old target.
    file.commit();
    EXPECT_EQ(readFile(path), "new");
    EXPECT_EQ(statOf(path).st_mode & 07777, 0600u);
}

} // namespace
