/*
 * Builds the chain of address books for one load: the desktop's, then those found beside or inside
 * the history, then the given files. The order matters throughout, since a later book wins. Making
 * the chain checks which Mac databases exist, but their contents are copied and read only when the
 * chain is read.
 */
#include "messages/books/LoadBooks.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include "messages/books/BookChain.h"
#include "messages/books/MacAddressBook.h"
#include "messages/books/PhoneAddressBook.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

const QString macDatabaseName = u"AddressBook-v22.abcddb"_s;

// Each copy gets a folder of its own: every Mac database has the same name.
QString copyFolder(const QString& snapshotDirectory, qsizetype number)
{
    return QDir(snapshotDirectory).filePath(u"contacts-"_s + QString::number(number));
}

void appendHistoryBooks(QList<std::shared_ptr<const AddressBook>>& books, const HistoryBooks& own,
    const QString& snapshotDirectory, const std::shared_ptr<database::Interrupter>& interrupter)
{
    const QStringList mac = own.macHome.isEmpty() ? QStringList() : macAddressBookFiles(own.macHome);
    for (qsizetype i = 0; i < mac.size(); ++i) {
        // Numbered from 1, so two databases go to contacts-1 and contacts-2. The folder is only
        // named here; DatabaseCopy makes it and gives up if it exists.
        books.append(std::make_shared<MacAddressBook>(mac[i], copyFolder(snapshotDirectory, i + 1), interrupter));
    }
    for (const QString& phone : own.phoneBooks) {
        // Takes no folder: this constructor reads the file in place as a private copy.
        books.append(std::make_shared<PhoneAddressBook>(phone, interrupter));
    }
}

}  // namespace

QStringList macAddressBookFiles(const QString& home)
{
    const QDir top(QDir(home).filePath(u"Library/Application Support/AddressBook"_s));
    QStringList found;
    if (QFileInfo(top.filePath(macDatabaseName)).isFile()) {
        found.append(top.filePath(macDatabaseName));
    }
    QStringList accounts = QDir(top.filePath(u"Sources"_s)).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorted by encoded bytes because entryList ignores case by default: "B" (0x42) comes before
    // "a" (0x61) here, and the account that comes later wins.
    std::sort(accounts.begin(), accounts.end(),
        [](const QString& a, const QString& b) { return QFile::encodeName(a) < QFile::encodeName(b); });
    for (const QString& account : accounts) {
        const QString path = top.filePath(u"Sources/"_s + account + u'/' + macDatabaseName);
        if (QFileInfo(path).isFile()) {
            found.append(path);
        }
    }
    return found;
}

std::shared_ptr<const AddressBook> booksOfLoad(std::shared_ptr<const AddressBook> desktop, const HistorySource& history,
    const QString& snapshotDirectory, const QList<std::shared_ptr<const AddressBook>>& files,
    const std::shared_ptr<database::Interrupter>& interrupter)
{
    QList<std::shared_ptr<const AddressBook>> books { std::move(desktop) };
    // Without a snapshot directory the history is not even asked for its books, and the chain
    // holds the desktop's book and `files`.
    if (!snapshotDirectory.isEmpty()) {
        appendHistoryBooks(books, history.books(snapshotDirectory), snapshotDirectory, interrupter);
    }
    books.append(files);
    return std::make_shared<BookChain>(std::move(books));
}

}  // namespace quillo
