#include "model/TranscriptFile.h"

#include "messages/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillo::transcriptFile {

namespace {

const QString prefix = u"Quillo - "_s;
constexpr qsizetype maximumCharacters = 60;
constexpr qsizetype maximumNameBytes = 255;
constexpr qsizetype numberingBytes = 16;  // room for " (n).txt" with any n met in practice

bool isReplaced(QChar c)
{
    return QStringView(u"/:\\?%*|\"<>").contains(c);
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

// A new, empty auxiliary file beside `path`, with a short name of its own so that it fits
// whatever the length of the target's name.
std::pair<int, QByteArray> createAuxiliary(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    for (int attempt = 0; attempt < 100; ++attempt) {
        const QString name
            = u".quillo-export-%1.part"_s.arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
        QByteArray encoded = QFile::encodeName(QDir(folder).filePath(name));
        const int fd = ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST) {
            return { fd, std::move(encoded) };
        }
    }
    return { -1, {} };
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

QString freePath(const QString& folder, const QString& base)
{
    const QDir dir(folder);
    QString candidate = dir.filePath(prefix + base + u".txt"_s);
    for (qint64 n = 2; QFileInfo::exists(candidate); ++n) {
        candidate = dir.filePath(prefix + base + u" ("_s + QString::number(n) + u").txt"_s);
    }
    return candidate;
}

bool writeAtomically(const QString& path, const QByteArray& bytes)
{
    const auto [fd, auxiliary] = createAuxiliary(path);
    if (fd < 0) {
        return false;
    }
    bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    written = written && ::rename(auxiliary.constData(), QFile::encodeName(path).constData()) == 0;
    if (!written) {
        ::unlink(auxiliary.constData());
        return false;
    }
    // Makes the rename itself durable; a failure here loses nothing already visible.
    const int folder
        = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

}  // namespace quillo::transcriptFile
