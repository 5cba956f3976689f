/*
 * Builds key bags and archived file records byte by byte, then checks what parseKeyBag and
 * parseFileRecord take from them and what they refuse. Key bags are strung together from tagged
 * records; file records come from the generator's archive, decoded to a tree, altered and encoded
 * again. The refusal tests start from input of the same shape as the accepted one and damage one
 * thing at a time, so a row points at one rule. A refusal is a result that tests false.
 */
#include <QTest>
#include <QtEndian>
#include <plist/plist.h>

#include "messages/backup/FileRecord.h"
#include "messages/backup/KeyBag.h"
#include "tools/BackupPlists.h"

using namespace Qt::StringLiterals;
using quillo::backup::parseFileRecord;
using quillo::backup::parseKeyBag;

namespace {

// One record is a four-byte tag, the length of the value as a big-endian 32-bit number, then the
// value. With number(3) as its value, CLAS becomes the 12 bytes "CLAS" 00 00 00 04 00 00 00 03.
// Both explicit sizes of 4 matter: the length holds zero bytes, at which a plain C string would
// end.
QByteArray record(const char* tag, const QByteArray& value)
{
    char length[4];
    qToBigEndian(static_cast<quint32>(value.size()), length);
    return QByteArray(tag, 4) + QByteArray(length, 4) + value;
}

QByteArray number(quint32 value)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(value, bytes.data());
    return bytes;
}

// The bag's own part, which must come before any class. It has a UUID and a WRAP just as the class
// records do, so these tags alone do not tell a class from the header.
QByteArray header()
{
    return record("VERS", number(4)) + record("TYPE", number(1)) + record("UUID", QByteArray(16, 'u'))
        + record("HMCK", QByteArray(40, 'h')) + record("WRAP", number(0)) + record("SALT", QByteArray(20, 's'))
        + record("ITER", number(1000));
}

// `extra` goes in before WPKY, so a test can add a record inside the class, not after it.
QByteArray classRecord(quint32 protectionClass, const QByteArray& extra = {})
{
    return record("UUID", QByteArray(16, 'c')) + record("CLAS", number(protectionClass)) + record("WRAP", number(2))
        + record("KTYP", number(0)) + extra + record("WPKY", QByteArray(40, 'w'));
}

struct PlistFree
{
    void operator()(plist_t node) const { plist_free(node); }
};

// An archive of the generator's, with `change` applied to its tree first.
QByteArray archive(const std::function<void(plist_t)>& change)
{
    // The key is a class number in four little-endian bytes, unlike the big-endian numbers of the
    // key bag, followed by 40 bytes of wrapped key: 44 bytes in all.
    const quillo::tools::FileFacts facts { u"Library/SMS/sms.db"_s, 4096, 3, false, 7, 7e8,
        QByteArray("\x03\x00\x00\x00", 4) + QByteArray(40, 'k') };
    const QByteArray bytes = quillo::tools::fileArchive(facts);
    plist_t tree = nullptr;
    plist_from_bin(bytes.constData(), static_cast<uint32_t>(bytes.size()), &tree);
    // Frees the whole tree at the end. `change` only borrows it; nodes it puts in with the
    // libplist setters belong to the tree from then on, and the ones they replace are freed.
    const std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree> owner(tree);
    change(tree);
    char* out = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree, &out, &length);
    // Copies the bytes, because the buffer is libplist's and is released on the next line.
    QByteArray result(out, static_cast<qsizetype>(length));
    plist_to_bin_free(out);
    return result;
}

// Item 0 of $objects is the "$null" string and item 1 the file's dictionary. The node returned
// still belongs to the tree.
plist_t fileObject(plist_t tree)
{
    return plist_array_get_item(plist_dict_get_item(tree, "$objects"), 1);
}

}  // namespace

class TestRecords : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void readsKeyBag();
    void readsBagWithoutSecondRound();
    void refusesDamagedKeyBags_data();
    void refusesDamagedKeyBags();
    void readsFileRecord();
    void readsKeyHeldAsData();
    void refusesDamagedFileRecords_data();
    void refusesDamagedFileRecords();
};

void TestRecords::readsKeyBag()
{
    // The records of the second round stand between the header and the classes. Class 2 carries an
    // additional PBKY, and the unknown, empty ZZZZ must be passed over without ending the parse:
    // three classes are still expected.
    const QByteArray bag = header() + record("DPWT", number(1)) + record("DPIC", number(10'000'000))
        + record("DPSL", QByteArray(20, 'd')) + classRecord(1) + classRecord(2, record("PBKY", QByteArray(32, 'p')))
        + record("ZZZZ", {}) + classRecord(3);
    const auto parsed = parseKeyBag(bag);
    QVERIFY(parsed);
    QCOMPARE(parsed->salt, QByteArray(20, 's'));
    QCOMPARE(parsed->iterations, 1000u);
    QCOMPARE(parsed->dpsl, QByteArray(20, 'd'));
    QCOMPARE(parsed->dpic, 10'000'000u);
    QCOMPARE(parsed->classes.size(), 3u);
    QCOMPARE(parsed->classes[1].protectionClass, 2u);
    QCOMPARE(parsed->classes[1].wrap, 2u);
    QCOMPARE(parsed->classes[2].wrappedKey, QByteArray(40, 'w'));
}

void TestRecords::readsBagWithoutSecondRound()
{
    // DPIC and DPSL may be missing together; the refusal rows below show that one without the
    // other is an error.
    const auto parsed = parseKeyBag(QByteArray(header() + classRecord(3)));
    QVERIFY(parsed);
    QVERIFY(!parsed->dpic);
    QVERIFY(!parsed->dpsl);
}

void TestRecords::refusesDamagedKeyBags_data()
{
    QTest::addColumn<QByteArray>("bag");
    const QByteArray good = header() + classRecord(1) + classRecord(3);
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a header without classes") << header();
    // The last WPKY still announces 40 bytes, but only 39 are left.
    QTest::newRow("a value past the end") << good.left(good.size() - 1);
    QTest::newRow("a tag without its length") << good + "WPKY\x00\x00";
    // The length is 0xffffffff, or 4294967295, with no value behind it. A bounds check that adds
    // it to a 32-bit position would wrap around.
    QTest::newRow("a length of 4 GiB") << good + "PBKY\xff\xff\xff\xff";
    // 03 e8 is 1000 as well, so only the width of the value is wrong.
    QTest::newRow("ITER of 2 bytes") << header().replace(record("ITER", number(1000)), record("ITER", "\x03\xe8"))
            + classRecord(1);
    QTest::newRow("no SALT") << header().replace(record("SALT", QByteArray(20, 's')), {}) + classRecord(1);
    QTest::newRow("no ITER") << header().replace(record("ITER", number(1000)), {}) + classRecord(1);
    QTest::newRow("DPSL without DPIC") << header() + record("DPSL", QByteArray(20, 'd')) + classRecord(1);
    QTest::newRow("DPIC without DPSL") << header() + record("DPIC", number(10)) + classRecord(1);
    // The length field says 39 too, so the records still line up and only the rule on the size of
    // a wrapped key can refuse the bag.
    QTest::newRow("WPKY of 39 bytes") << header()
            + classRecord(1).replace(record("WPKY", QByteArray(40, 'w')), record("WPKY", QByteArray(39, 'w')));
    QTest::newRow("WPKY of 41 bytes") << header()
            + classRecord(1).replace(record("WPKY", QByteArray(40, 'w')), record("WPKY", QByteArray(41, 'w')));
    QTest::newRow("a class without CLAS") << header() + classRecord(1).replace(record("CLAS", number(1)), {});
    QTest::newRow("a class without WPKY") << header() + classRecord(1).replace(record("WPKY", QByteArray(40, 'w')), {});
    // Read as one 64-bit number these eight bytes are still 1; a number has to be exactly four
    // bytes wide.
    QTest::newRow("CLAS of 8 bytes") << header()
            + classRecord(1).replace(record("CLAS", number(1)), record("CLAS", number(0) + number(1)));
    QTest::newRow("one class twice") << header() + classRecord(3) + classRecord(3);
}

void TestRecords::refusesDamagedKeyBags()
{
    QFETCH(QByteArray, bag);
    QVERIFY(!parseKeyBag(bag));
}

void TestRecords::readsFileRecord()
{
    const auto parsed = parseFileRecord(archive([](plist_t) {}));
    QVERIFY(parsed);
    QCOMPARE(parsed->size, 4096);
    QCOMPARE(parsed->protectionClass, 3u);
    QVERIFY(parsed->key);
    QCOMPARE(parsed->key->protectionClass, 3u);
    QCOMPARE(parsed->key->wrapped, QByteArray(40, 'k'));
}

void TestRecords::readsKeyHeldAsData()
{
    const auto parsed = parseFileRecord(archive([](plist_t tree) {
        plist_t objects = plist_dict_get_item(tree, "$objects");
        // Class 4 differs from the 3 that archive() gives the file, so the value checked below can
        // only come from the key's own prefix.
        const QByteArray key = QByteArray("\x04\x00\x00\x00", 4) + QByteArray(40, 'j');
        // Item 3 is normally a dictionary with the bytes under NS.data. Here the data node itself
        // takes its place, and the reference to item 3 stays as it was.
        plist_array_set_item(objects, plist_new_data(key.constData(), static_cast<uint64_t>(key.size())), 3);
    }));
    QVERIFY(parsed);
    QCOMPARE(parsed->key->protectionClass, 4u);
    QCOMPARE(parsed->key->wrapped, QByteArray(40, 'j'));
}

void TestRecords::refusesDamagedFileRecords_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not a property list") << "MBFile"_ba;
    // A binary property list ends in a trailer that locates its objects, and the cut takes it
    // away.
    QTest::newRow("a truncated binary plist") << archive([](plist_t) {}).left(60);
    QTest::newRow("root refers past $objects") << archive(
        [](plist_t tree) { plist_dict_set_item(plist_dict_get_item(tree, "$top"), "root", plist_new_uid(99)); });
    // 1 is the right index, but held as a plain integer, not as a UID.
    QTest::newRow("root is not a UID") << archive(
        [](plist_t tree) { plist_dict_set_item(plist_dict_get_item(tree, "$top"), "root", plist_new_uint(1)); });
    QTest::newRow("no $objects") << archive([](plist_t tree) { plist_dict_remove_item(tree, "$objects"); });
    QTest::newRow("root is the $null string") << archive(
        [](plist_t tree) { plist_dict_set_item(plist_dict_get_item(tree, "$top"), "root", plist_new_uid(0)); });
    QTest::newRow("no Size") << archive([](plist_t tree) { plist_dict_remove_item(fileObject(tree), "Size"); });
    QTest::newRow("Size is a string") << archive(
        [](plist_t tree) { plist_dict_set_item(fileObject(tree), "Size", plist_new_string("4096")); });
    // This is 2^63, one more than a signed 64-bit size can hold.
    QTest::newRow("Size beyond 63 bits") << archive(
        [](plist_t tree) { plist_dict_set_item(fileObject(tree), "Size", plist_new_uint(0x8000000000000000ULL)); });
    QTest::newRow("EncryptionKey refers past $objects")
        << archive([](plist_t tree) { plist_dict_set_item(fileObject(tree), "EncryptionKey", plist_new_uid(1000)); });
    // One byte short of the 4 + 40 that a key needs.
    QTest::newRow("EncryptionKey of 43 bytes") << archive([](plist_t tree) {
        plist_t key = plist_array_get_item(plist_dict_get_item(tree, "$objects"), 3);
        plist_dict_set_item(key, "NS.data", plist_new_data(QByteArray(43, 'k').constData(), 43));
    });
    // UID 1 is the file's own dictionary, so following the reference leads back to the record it
    // came from and not to a key.
    QTest::newRow("EncryptionKey refers to itself")
        << archive([](plist_t tree) { plist_dict_set_item(fileObject(tree), "EncryptionKey", plist_new_uid(1)); });
}

void TestRecords::refusesDamagedFileRecords()
{
    QFETCH(QByteArray, bytes);
    QVERIFY(!parseFileRecord(bytes));
}

QTEST_GUILESS_MAIN(TestRecords)
#include "TestRecords.moc"
