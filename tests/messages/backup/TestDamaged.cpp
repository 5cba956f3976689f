/*
 * Tests that a backup which cannot be opened is refused with the right Failure and leaves no files
 * behind. Each test writes a small sample backup, spoils one part of it, and then goes through the
 * two stages of opening: unlock turns the password into keys, and Manifest::open reads Manifest.db
 * with them. openFailure runs both stages and also checks the work folder. Some tests call unlock
 * on its own to show which stage refuses.
 */
#include <QTest>

#include <optional>

#include "tests/messages/backup/Backups.h"
#include "tests/messages/backup/DamagedBackups.h"
#include "tests/support/Sql.h"
#include "tools/BackupWriter.h"

using namespace Qt::StringLiterals;
using namespace quillo::testing::damaged;
using quillo::backup::Failure;
using quillo::backup::Manifest;
using quillo::tools::BagDamage;

// Lets QTest carry these enums in its data columns and hand them back through QFETCH.
Q_DECLARE_METATYPE(Failure)
Q_DECLARE_METATYPE(BagDamage)

namespace {

// Hidden and system entries count as well, so a leftover dot file or a special file is noticed.
bool isEmptyFolder(const QString& path)
{
    return QDir(path).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
}

// Gives std::nullopt when the backup opens. Files left in the work folder are reported as
// writeFailed, a value that no caller expects, so they fail the calling test even if the refusal
// itself was right.
std::optional<Failure> openFailure(const QString& backup, QByteArrayView secret = password)
{
    const QString work = quillo::testing::workFolder(u"work"_s);
    std::optional<Failure> failure;
    // The result lives only as long as this `if`, so a Manifest that did open is destroyed, and
    // has to have removed its files, before the folder is checked.
    if (const auto manifest = openWith(backup, secret, work); std::holds_alternative<Failure>(manifest)) {
        failure = std::get<Failure>(manifest);
    }
    if (!isEmptyFolder(work)) {
        qWarning("the work folder was left with files in it");
        return Failure::writeFailed;
    }
    return failure;
}

}  // namespace

class TestDamaged : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void refusesWrongPassword();
    void refusesDamagedKeyBags_data();
    void refusesDamagedKeyBags();
    void refusesManifestKeyThatDoesNotUnwrap();
    void refusesDamagedManifestDb_data();
    void refusesDamagedManifestDb();
    void refusesForeignManifestSchema_data();
    void refusesForeignManifestSchema();
    void refusesWhatIsNoBackup_data();
    void refusesWhatIsNoBackup();
};

void TestDamaged::refusesWrongPassword()
{
    const QString secret = temp(u"wrong password"_s);
    quillo::tools::writeSampleBackup(secret, 10, quillo::testing::encryptedOptions(password));
    // A space added at the end, one letter in another case, and nothing at all: the password has
    // to match exactly.
    for (const QByteArray& wrong : { "correct horse "_ba, "Correct horse"_ba, ""_ba }) {
        const auto keys = quillo::backup::unlock(secret, wrong);
        QVERIFY(std::holds_alternative<Failure>(keys));
        QCOMPARE(std::get<Failure>(keys), Failure::wrongPassword);
    }
    // The same backup opens with the right password, so the refusals above were due to the
    // password alone.
    QCOMPARE(openFailure(secret), std::nullopt);
}

void TestDamaged::refusesDamagedKeyBags_data()
{
    QTest::addColumn<BagDamage>("damage");
    QTest::addColumn<Failure>("withAnotherPassword");  // a bag that cannot be read is damaged whatever the password
    QTest::newRow("a value running past the end") << BagDamage::valuePastEnd << Failure::damaged;
    QTest::newRow("a WPKY of 32 bytes") << BagDamage::shortWrappedKey << Failure::damaged;
    QTest::newRow("a class record without CLAS") << BagDamage::classWithoutClas << Failure::damaged;
    // With the right password the other classes unwrap and a single one fails, which points to
    // damage. With another password none unwraps, which looks the same as a mistyped password on
    // an intact bag.
    QTest::newRow("one class that does not unwrap when the others do")
        << BagDamage::classUnderAnotherKey << Failure::wrongPassword;
}

void TestDamaged::refusesDamagedKeyBags()
{
    QFETCH(BagDamage, damage);
    QFETCH(Failure, withAnotherPassword);
    // The row's tag is part of the name, so each row writes a backup of its own.
    const QString secret = temp(u"bag "_s + QString::fromLatin1(QTest::currentDataTag()));
    auto writer = quillo::tools::startSampleBackup(secret, 10, quillo::testing::encryptedOptions(password));
    // The damage is asked for before finish(), while the backup is still being written.
    writer->damageKeyBag(damage);
    writer->finish();
    QCOMPARE(openFailure(secret), Failure::damaged);
    QCOMPARE(openFailure(secret, "another password"), withAnotherPassword);
}

void TestDamaged::refusesManifestKeyThatDoesNotUnwrap()
{
    const QString secret = temp(u"broken ManifestKey"_s);
    auto writer = quillo::tools::startSampleBackup(secret, 10, quillo::testing::encryptedOptions(password));
    writer->breakManifestKey();
    writer->finish();
    // The key bag is intact and the password right, so unlock succeeds. The failure below
    // therefore comes from the next stage, where the manifest's own key is unwrapped.
    QVERIFY(std::holds_alternative<std::shared_ptr<const Keys>>(quillo::backup::unlock(secret, password)));
    QCOMPARE(openFailure(secret), Failure::damaged);
}

void TestDamaged::refusesDamagedManifestDb_data()
{
    QTest::addColumn<bool>("encrypted");
    QTest::addColumn<QString>("damage");
    QTest::newRow("plain: not SQLite") << false << u"garbage"_s;
    QTest::newRow("plain: SQLite without Files") << false << u"no Files"_s;
    QTest::newRow("encrypted: a block short") << true << u"truncated"_s;
    QTest::newRow("encrypted: not a whole block") << true << u"odd length"_s;
    QTest::newRow("encrypted: empty") << true << u"empty"_s;
}

void TestDamaged::refusesDamagedManifestDb()
{
    QFETCH(bool, encrypted);
    QFETCH(QString, damage);
    const QString backup = temp(u"manifest "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(
        backup, 10, encrypted ? quillo::testing::encryptedOptions(password) : quillo::tools::BackupOptions());
    const QString db = backup + u"/Manifest.db"_s;
    const QByteArray bytes = quillo::testing::fileBytes(db);
    if (damage == u"garbage"_s) {
        quillo::testing::writeBytes(db, QByteArray(4096, 'x'));
    } else if (damage == u"no Files"_s) {
        QVERIFY(quillo::testing::execute(db, u"DROP TABLE Files"_s));
    } else if (damage == u"truncated"_s) {
        // Sixteen bytes are one whole cipher block, so the length is still a multiple of 16 and
        // does not give the loss away.
        quillo::testing::writeBytes(db, bytes.left(bytes.size() - 16));
    } else if (damage == u"odd length"_s) {
        // Five bytes less than a whole number of blocks leaves 11 in the last one, which cannot be
        // decrypted.
        quillo::testing::writeBytes(db, bytes.left(bytes.size() - 5));
    } else {
        quillo::testing::writeBytes(db, {});
    }
    // The password is passed for the plain backups too; having no use for it must not turn the
    // result into wrongPassword.
    QCOMPARE(openFailure(backup), Failure::damaged);
}

void TestDamaged::refusesForeignManifestSchema_data()
{
    QTest::addColumn<QString>("statements");
    // The recursion has no end, so its count never finishes. A reader that queried this Files even
    // once would hang, so the refusal has to come from looking at the schema.
    QTest::newRow("Files a view of an endless query")
        << u"ALTER TABLE Files RENAME TO Kept; CREATE VIEW Files AS SELECT * FROM Kept WHERE (WITH RECURSIVE "
           "r(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM r) SELECT count(*) FROM r) > 0;"_s;
    // This table has the expected name and column names, so a check of those alone would take it
    // for the real one.
    QTest::newRow("Files a virtual table")
        << u"DROP TABLE Files; CREATE VIRTUAL TABLE Files USING fts5(fileID, domain, relativePath, flags, file);"_s;
}

// Whoever made the backup chose Manifest.db's schema: a view or a virtual table in the place of
// Files would run its own SQL or module at every look-up.
void TestDamaged::refusesForeignManifestSchema()
{
    QFETCH(QString, statements);
    const QString backup = temp(u"manifest "_s + QString::fromLatin1(QTest::currentDataTag()));
    quillo::tools::writeSampleBackup(backup, 10, quillo::tools::BackupOptions());
    // The backup is a plain one because SQL can be run on its Manifest.db directly.
    QVERIFY(quillo::testing::execute(backup + u"/Manifest.db"_s, statements));
    QCOMPARE(openFailure(backup), Failure::damaged);
}

void TestDamaged::refusesWhatIsNoBackup_data()
{
    QTest::addColumn<QString>("damage");
    QTest::newRow("Manifest.plist not a property list") << u"Manifest.plist"_s;
    QTest::newRow("Manifest.plist missing") << u"no Manifest.plist"_s;
    QTest::newRow("the backup folder is a file") << u"file"_s;
}

void TestDamaged::refusesWhatIsNoBackup()
{
    QFETCH(QString, damage);
    const QString backup = temp(u"not "_s + QString::fromLatin1(QTest::currentDataTag()));
    if (damage == u"file"_s) {
        quillo::testing::writeBytes(backup, "Manifest.plist");
    } else {
        quillo::tools::writeSampleBackup(backup, 10, quillo::testing::encryptedOptions(password));
        QFile::remove(backup + u"/Manifest.plist"_s);
        if (damage == u"Manifest.plist"_s) {
            // Starts with the header of a binary property list but breaks off three bytes later,
            // so a look at the header alone would accept it.
            quillo::testing::writeBytes(backup + u"/Manifest.plist"_s, "bplist00\xd1\x01\x02");
        }
    }
    const auto keys = quillo::backup::unlock(backup, password);
    QVERIFY(std::holds_alternative<Failure>(keys));
    QCOMPARE(std::get<Failure>(keys), Failure::notABackup);
    const QString work = quillo::testing::workFolder(u"work"_s);
    // unlock gave no keys to pass on. Manifest::open has to recognise by itself that this is no
    // backup, and not rely on unlock having been asked first.
    const auto manifest = Manifest::open(backup, nullptr, work);
    QVERIFY(std::holds_alternative<Failure>(manifest));
    QCOMPARE(std::get<Failure>(manifest), Failure::notABackup);
    QVERIFY(isEmptyFolder(work));
}

QTEST_GUILESS_MAIN(TestDamaged)
#include "TestDamaged.moc"
