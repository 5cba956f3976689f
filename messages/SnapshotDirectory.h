#pragma once

#include <QString>

#include <cstdint>
#include <system_error>
#include <variant>

namespace quillo {

// The temporary directory as the environment names it. Unlike QDir::tempPath(), a missing one is
// not turned into an empty path (which would put the snapshot in the working directory).
QString temporaryDirectory();

// One private directory of the user's messages directly in the temporary directory, named
// "quillo-export-" and an upper-case UUID. It is created with mode 0700 in the one mkdir call, so
// that no other user can ever enter it, and is locked with flock from before it takes that name
// until this object goes: the sweep of any load, of this process or another, leaves a locked
// directory alone. The kernel lets go of the lock when the process dies, however it dies, so the
// next sweep removes what a killed process left. Moves, never copies; a default-made one is none.
class SnapshotDirectory
{
public:
    // Makes a new one in `parent`, whose missing directories are made with mode 0700 too. On
    // failure answers the file system's error and leaves nothing behind.
    static std::variant<SnapshotDirectory, std::error_code> make(const QString& parent);

    SnapshotDirectory() = default;
    // Removes the directory with everything in it, then lets go of its lock; failures are ignored.
    ~SnapshotDirectory();
    SnapshotDirectory(SnapshotDirectory&& other) noexcept;
    SnapshotDirectory& operator=(SnapshotDirectory&& other) noexcept;

    // Empty for none.
    const QString& path() const { return m_path; }

    // True when the file system that holds the directory still keeps its margin once `bytes`
    // more are written into it (see leavesRoom), and when that file system does not tell its size.
    bool hasRoomFor(std::uint64_t bytes) const;

private:
    SnapshotDirectory(QString path, int lock);
    void remove();

    QString m_path;
    int m_lock = -1;  // open on the directory itself; holds its flock
};

// Removes a snapshot directory of this process by its path, with everything in it; for a process
// about to end at once, which still holds its lock. Failures are ignored.
void removeSnapshotDirectory(const QString& path);

// Removes every snapshot directory in `parent` that nobody holds: an entry named
// "quillo-export-*" that is a directory (symbolic links are neither followed nor removed), owned by
// the effective user, and whose flock can be taken at once. Its contents are removed through the
// locked descriptor, never by path. Failures are ignored.
void sweepSnapshotDirectories(const QString& parent);

// The rule by which a load refuses to fill the temporary directory's file system: once `written`
// bytes are taken from the `available` ones, what is left must be at least the smaller of 5% of
// the file system's `total` and 256 MB. All in bytes.
bool leavesRoom(std::uint64_t available, std::uint64_t total, std::uint64_t written);

}  // namespace quillo
