#include "tools/ArchivedString.h"
#include "tools/BackupPlists.h"
#include "tools/BackupWriter.h"
#include "tools/HostilePlists.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <plist/plist.h>

#include <cstdio>
#include <cstdlib>

using namespace Qt::StringLiterals;

namespace {

// Bodies of every length form the archive uses: one byte, 0x81 with two, 0x82 with four.
QList<QByteArray> seeds()
{
    const QString emoji = u"👍🏽 café 🇫🇷"_s;
    const QString objectReplacement = u"photo \uFFFC caption"_s;
    QList<QByteArray> blobs;
    for (const QString& text :
        { u"hi"_s, u""_s, emoji, objectReplacement, QString(130, u'a'), QString(300, u'é'), QString(70000, u'x') }) {
        blobs.append(quillo::tools::archivedAttributedString(text));
        blobs.append(quillo::tools::archivedAttributedString(text, quillo::tools::ArchivedClass::attributedString));
    }
    blobs.append(quillo::tools::archivedAttributedUtf8(QByteArray("\xff\xfe\x00\x41", 4)));
    return blobs;
}

// The keybag of a backup the generator writes, with and without its HMAC-SHA-256 round.
QByteArray keyBag(quint32 doubleIterations)
{
    QTemporaryDir folder;
    quillo::tools::BackupOptions options;
    options.password = QByteArrayLiteral("seed");
    options.doubleIterations = doubleIterations;
    quillo::tools::BackupWriter(folder.filePath(u"backup"_s), options).finish();
    QFile file(folder.filePath(u"backup/Manifest.plist"_s));
    const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    plist_t root = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    char* data = nullptr;
    uint64_t length = 0;
    plist_get_data_val(plist_dict_get_item(root, "BackupKeyBag"), &data, &length);
    QByteArray bag(data, static_cast<qsizetype>(length));
    std::free(data);
    plist_free(root);
    return bag;
}

// The three plists of a backup the generator writes (Info.plist in XML, the others binary), and
// lists nested deep, holding themselves, or sharing their objects, just within and past the bounds.
QList<QByteArray> plistSeeds()
{
    QTemporaryDir folder;
    quillo::tools::BackupOptions options;
    options.password = QByteArrayLiteral("seed");
    quillo::tools::BackupWriter(folder.filePath(u"backup"_s), options).finish();
    QList<QByteArray> plists;
    for (const QString& name : { u"Info.plist"_s, u"Manifest.plist"_s, u"Status.plist"_s }) {
        QFile file(folder.filePath(u"backup/"_s + name));
        plists.append(file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray());
    }
    using namespace quillo::tools;
    return plists
        + QList<QByteArray> { nestedXmlPlist(12), nestedXmlPlist(40), nestedBinaryPlist(12), nestedBinaryPlist(40),
              sharingBinaryPlist(8), sharingBinaryPlist(40), selfHoldingBinaryPlist(), sharedDataBinaryPlist(64, 8) };
}

// Keybags and Manifest.db `file` records of files, directories and encrypted files.
QList<QByteArray> backupSeeds()
{
    const QByteArray key = QByteArray("\x03\x00\x00\x00", 4) + QByteArray(40, 'k');
    return { keyBag(10), keyBag(0),
        quillo::tools::fileArchive({ u"Library/SMS/sms.db"_s, 2'428'928, 3, false, 1001, 7e8, std::nullopt }),
        quillo::tools::fileArchive({ u"Library/SMS"_s, 0, 0, true, 1002, 7e8, std::nullopt }),
        quillo::tools::fileArchive({ u"Media/DCIM/100APPLE/IMG_0001.JPG"_s, 61'234, 2, false, 1003, 7e8, key }) };
}

}  // namespace

// Writes the seed corpus of FuzzAttributedBody, FuzzBackupRecords and FuzzPlist into the folder given as the one
// argument.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillo-fuzz-seeds DIR\n");
        return 2;
    }
    const QDir folder(QFile::decodeName(argv[1]));
    if (!folder.mkpath(u"."_s)) {
        return 1;
    }
    const QList<QByteArray> blobs = seeds() + backupSeeds() + plistSeeds();
    for (qsizetype i = 0; i < blobs.size(); ++i) {
        QFile file(folder.filePath(u"body-%1"_s.arg(i)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(blobs[i]) != blobs[i].size()) {
            return 1;
        }
    }
    return 0;
}
