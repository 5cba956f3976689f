#include "messages/HistorySource.h"

#include <QDir>
#include <QFileInfo>

#include <cstdint>

#include "messages/FileCopy.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

// The live database and its write-ahead-log companions, by what follows "chat.db" in their names.
const QStringList liveSuffixes = { QString(), u"-wal"_s, u"-shm"_s };

// What the snapshot's copy will write.
std::uint64_t liveBytes()
{
    std::uint64_t bytes = 0;
    for (const QString& suffix : liveSuffixes) {
        bytes += std::uint64_t(QFileInfo(MessagesDB::path() + suffix).size());
    }
    return bytes;
}

class LiveFolder final : public HistorySource
{
public:
    bool hasAccess() const override { return MessagesDB::hasAccess(); }

    // Full Disk Access is granted in the system settings while the application waits.
    bool awaitsAccess() const override { return true; }

    std::optional<MessagesError> check(const std::shared_ptr<database::Interrupter>& /*interrupter*/) const override
    {
        return hasAccess() ? std::nullopt : std::optional(MessagesError::noAccess);
    }

    // Without its write-ahead log the database would open on older contents and silently lack
    // the newest messages; SQLite rebuilds a missing shared-memory index itself.
    std::optional<MessagesError> fill(
        const SnapshotDirectory& snapshot, const std::shared_ptr<database::Interrupter>& /*interrupter*/) const override
    {
        if (!snapshot.hasRoomFor(liveBytes())) {
            return MessagesError::noRoom;
        }
        for (const QString& suffix : liveSuffixes) {
            const QString source = MessagesDB::path() + suffix;
            if (!QFileInfo::exists(source)) {
                continue;
            }
            const CopyResult copied = copyWholeFile(source, QDir(snapshot.path()).filePath(u"chat.db"_s + suffix));
            if (copied == CopyResult::noRoom) {
                return MessagesError::noRoom;
            }
            if (copied == CopyResult::failed && suffix != u"-shm"_s) {
                return MessagesError::openFailed;
            }
        }
        return std::nullopt;
    }

    MessagesError refusedCopy() const override { return MessagesError::openFailed; }

    // The Mac's Contacts databases, copied into the home folder beside its Library/Messages.
    HistoryBooks books(const QString& /*snapshotDirectory*/) const override { return { QDir::homePath(), {} }; }
};

}  // namespace

std::shared_ptr<const HistorySource> liveFolder()
{
    static const auto live = std::make_shared<const LiveFolder>();
    return live;
}

}  // namespace quillo
