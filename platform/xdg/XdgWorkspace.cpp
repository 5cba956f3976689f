#include "platform/xdg/XdgWorkspace.h"

#include <chrono>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariant>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace quillo {

namespace {

constexpr auto answerTimeout = 2s;

// One request to show a file, settled once: by the file manager's answer, by its error, or by
// the timeout, whichever comes first. An error or the timeout opens the file's folder instead.
class FileReveal : public QObject
{
public:
    FileReveal(const QString& path, QObject* parent)
        : QObject(parent)
        , m_folder(QUrl::fromLocalFile(QFileInfo(path).absolutePath()))
        , m_answer(QDBusConnection::sessionBus().asyncCall(showItems(path)))
    {
        connect(&m_answer, &QDBusPendingCallWatcher::finished, this, [this] { settle(m_answer.isError()); });
        m_patience.setSingleShot(true);
        connect(&m_patience, &QTimer::timeout, this, [this] { settle(true); });
        m_patience.start(answerTimeout);
    }

private:
    static QDBusMessage showItems(const QString& path)
    {
        QDBusMessage call = QDBusMessage::createMethodCall(u"org.freedesktop.FileManager1"_s,
            u"/org/freedesktop/FileManager1"_s, u"org.freedesktop.FileManager1"_s, u"ShowItems"_s);
        const QStringList uris { QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded) };
        // The second argument is the startup notification id, which a program started from a
        // terminal does not have.
        call.setArguments({ QVariant(uris), QVariant(QString()) });
        return call;
    }

    void settle(bool openFolder)
    {
        if (m_settled) {
            return;
        }
        m_settled = true;
        m_patience.stop();
        if (openFolder) {
            QDesktopServices::openUrl(m_folder);
        }
        deleteLater();
    }

    const QUrl m_folder;
    QDBusPendingCallWatcher m_answer;
    QTimer m_patience;
    bool m_settled = false;
};

}  // namespace

XdgWorkspace::XdgWorkspace(QObject* parent)
    : QObject(parent)
{
}

void XdgWorkspace::open(const QUrl& url)
{
    QDesktopServices::openUrl(url);
}

void XdgWorkspace::showFile(const QString& path)
{
    new FileReveal(path, this);
}

}  // namespace quillo
