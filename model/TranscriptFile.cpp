#include "model/TranscriptFile.h"

#include "messages/Text.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillo::transcriptFile {

namespace {

const QString prefix = u"Quillo - "_s;
constexpr qsizetype maximumCharacters = 60;
constexpr qsizetype maximumNameBytes = 255;
constexpr qsizetype numberingBytes = 16;  // room for " (n).txt" with any n met in practice

// The ten characters file managers and other systems refuse in names, the C0 controls, DEL and
// the C1 controls, which would break the name's line in a terminal or a listing, and the
// bidirectional controls, which would show the name in another order than it has.
bool isReplaced(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F) || QStringView(u"/:\\?%*|\"<>").contains(c) || text::isBidiControl(u);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno != EINTR) {
            return false;
        }
        written += n > 0 ? n : 0;
    }
    return true;
}

// A new, empty auxiliary file in `folder`, readable by the user alone, with a short name of its
// own so that it fits whatever the length of the target's name.
std::pair<int, QByteArray> createAuxiliary(const QString& folder)
{
    errno = EEXIST;
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name
            = u".quillo-export-%1.part"_s.arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        QByteArray encoded = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0 || errno != EEXIST) {
            return { fd, std::move(encoded) };
        }
    }
    return { -1, {} };
}

QString candidate(const QString& folder, const QString& base, qint64 n)
{
    const QString ending = n == 1 ? u".txt"_s : u" ("_s + QString::number(n) + u").txt"_s;
    return QDir(folder).filePath(prefix + base + ending);
}

// Gives the auxiliary file the name `target` in one step, unless something already stands there
// (a file, a folder, a dangling link): 0, or the errno of the failure, EEXIST when it was taken.
int placeWithoutReplacing(const QByteArray& auxiliary, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, auxiliary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without RENAME_NOREPLACE: a hard link refuses a taken name just the same.
    if (::link(auxiliary.constData(), target.constData()) != 0) {
        return errno;
    }
    ::unlink(auxiliary.constData());
    return 0;
}

// Makes the new name itself durable; a failure here loses nothing already visible.
void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

}  // namespace

QString baseName(const QString& title)
{
    QString replaced = title;
    for (QChar& c : replaced) {
        if (isReplaced(c)) {
            c = u'-';
        }
    }
    QString base = text::leftCharacters(replaced, maximumCharacters);
    const auto fits = [](const QString& candidate) {
        return (prefix + candidate).toUtf8().size() + numberingBytes <= maximumNameBytes;
    };
    for (qsizetype keep = maximumCharacters - 1; !fits(base) && keep >= 0; --keep) {
        base = text::leftCharacters(base, keep);
    }
    return base;
}

std::variant<QString, SaveProblem> write(const QString& folder, const QString& base, const QByteArray& bytes)
{
    const auto [fd, auxiliary] = createAuxiliary(folder);
    if (fd < 0) {
        return saveProblemOf(errno);
    }
    int error = writeAll(fd, bytes) && ::fsync(fd) == 0 ? 0 : errno;
    if (::close(fd) != 0 && error == 0) {
        error = errno;
    }
    for (qint64 n = 1; error == 0; ++n) {
        const QString path = candidate(folder, base, n);
        error = placeWithoutReplacing(auxiliary, QFile::encodeName(path));
        if (error == 0) {
            syncFolder(folder);
            return path;
        }
        if (error == EEXIST) {
            error = 0;
        }
    }
    ::unlink(auxiliary.constData());
    return saveProblemOf(error);
}

}  // namespace quillo::transcriptFile
