#pragma once
// Which file a name leads to and when it was last written: a replacement (another inode) or a write in place
// (another size or modification time) by anyone changes it. Readers compare it to tell a file changed since
// they read it; writers compare it before they write over one.

#include <QString>
#include <optional>
#include <sys/types.h>
#include <time.h>

namespace files {

struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = -1;
    timespec modified{};
    bool operator==(const FileIdentity& o) const {
        return device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
    }
};

// The identity of the file `path` leads to (links followed), or none when there is none.
std::optional<FileIdentity> identityOf(const QString& path);

} // namespace files
