#include "tools/ArchivedString.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <cstdio>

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

}  // namespace

// Writes the seed corpus of FuzzAttributedBody into the folder given as the one argument.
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
    const QList<QByteArray> blobs = seeds();
    for (qsizetype i = 0; i < blobs.size(); ++i) {
        QFile file(folder.filePath(u"body-%1"_s.arg(i)));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(blobs[i]) != blobs[i].size()) {
            return 1;
        }
    }
    return 0;
}
