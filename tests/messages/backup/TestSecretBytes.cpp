/*
 * Checks that SecretBytes owns a copy of what it is given, hands its buffer on when moved, and
 * lies in memory the kernel leaves out of core dumps. The last is read from the process's own
 * memory map on Linux.
 */
#include <QFile>
#include <QTest>

#include "messages/backup/SecretBytes.h"

using quillo::backup::SecretBytes;

namespace {

// The VmFlags line of the mapping in /proc/self/smaps that holds `address`.
QByteArray mappingFlags(const void* address)
{
    QFile smaps(QStringLiteral("/proc/self/smaps"));
    if (!smaps.open(QIODevice::ReadOnly)) {
        return {};
    }
    const auto at = reinterpret_cast<quintptr>(address);
    bool inside = false;
    for (const QByteArray& line : smaps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        bool isRange = false;
        bool endsRange = false;
        // A mapping starts with a line such as "7f00a000-7f00b000 rw-p", in hexadecimal. Lines
        // that do not parse as a range are its details.
        const quintptr from = dash > 0 && space > dash ? line.left(dash).toULongLong(&isRange, 16) : 0;
        const quintptr to = isRange ? line.mid(dash + 1, space - dash - 1).toULongLong(&endsRange, 16) : 0;
        if (isRange && endsRange) {
            // The end is exclusive. Each new range sets this again, so the flags of a later
            // mapping are not taken for this one's.
            inside = from <= at && at < to;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line;
        }
    }
    return {};
}

}  // namespace

class TestSecretBytes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesAndKeepsOutOfCoreDumps();
    void movesWithoutCopying();
    void holdsNothingWhenEmpty();
};

void TestSecretBytes::copiesAndKeepsOutOfCoreDumps()
{
    // The explicit length carries the text past its zero byte, where a C string would end.
    const QByteArray password("pâss wörd\0tail", 15);
    const SecretBytes secret(password);
    QCOMPARE(secret.size(), password.size());
    QCOMPARE(secret.view(), QByteArrayView(password));
    QVERIFY(static_cast<const void*>(secret.data()) != static_cast<const void*>(password.constData()));
    const QByteArray flags = mappingFlags(secret.data());
    // "dd" is the kernel's flag for "do not dump". If no mapping was found, `flags` is empty and
    // this fails as well.
    QVERIFY2(flags.contains(" dd"), flags.constData());
}

void TestSecretBytes::movesWithoutCopying()
{
    SecretBytes first(QByteArrayView("key bytes"));
    const unsigned char* held = first.data();
    SecretBytes second(std::move(first));
    QCOMPARE(second.data(), held);
    QVERIFY(first.isEmpty());
    QCOMPARE(first.data(), nullptr);
    // Has a buffer of its own first, so that the assignment has something to replace.
    SecretBytes third(32);
    third = std::move(second);
    QCOMPARE(third.view(), QByteArrayView("key bytes"));
    QVERIFY(second.isEmpty());
}

void TestSecretBytes::holdsNothingWhenEmpty()
{
    const SecretBytes empty(QByteArrayView {});
    QVERIFY(empty.isEmpty());
    QCOMPARE(empty.view().size(), 0);
    const SecretBytes zeros(40);
    QCOMPARE(zeros.view(), QByteArrayView(QByteArray(40, '\0')));
}

QTEST_GUILESS_MAIN(TestSecretBytes)
#include "TestSecretBytes.moc"
