#include <memory>

#include <QApplication>
#include <QString>
#include <QWidget>

#include "model/Background.h"
#include "platform/Interruption.h"
#include "platform/SystemAddressBook.h"
#include "platform/xdg/XdgUserSession.h"
#include "platform/xdg/XdgWorkspace.h"
#include "ui/Icons.h"
#include "ui/QtTranslations.h"
#include "ui/RootView.h"

using namespace Qt::StringLiterals;

namespace quillo {

namespace {

// What the application does when the desktop reaches the two moments it asks about.
class AppDelegate
{
public:
    // Launching has finished: the window comes to the front, even over another application.
    void applicationDidFinishLaunching(QWidget& window) const
    {
        window.show();
        window.raise();
        window.activateWindow();
    }

    // The last window has closed: the application quits.
    bool applicationShouldTerminateAfterLastWindowClosed() const { return true; }
};

class QuilloExportApp : public QApplication
{
public:
    QuilloExportApp(int& argc, char** argv)
        : QApplication(argc, argv)
    {
        setApplicationName(u"Quillo Export"_s);
        setApplicationDisplayName(u"Quillo Export"_s);
        // Ties the window to the installed desktop entry, example.quillo.Export.desktop.
        setDesktopFileName(u"example.quillo.Export"_s);
        setWindowIcon(ui::appIcon());
        // Qt's own texts (its folder chooser) in the window's language, where they are installed.
        ui::installQtTranslations(*this);
        setQuitOnLastWindowClosed(delegate.applicationShouldTerminateAfterLastWindowClosed());
    }

    const AppDelegate delegate {};
};

// Nothing is logged anywhere, not even Qt's own warnings.
void dropMessage(QtMsgType, const QMessageLogContext&, const QString&)
{
}

int run(int& argc, char** argv)
{
    qInstallMessageHandler(dropMessage);
    QuilloExportApp app(argc, argv);
    endOnInterruption();
    XdgWorkspace workspace;
    auto window = std::make_unique<RootView>(systemAddressBook(), std::make_shared<XdgUserSession>(), workspace);
    window->resize(window->sizeHint());
    app.delegate.applicationDidFinishLaunching(*window);
    const int status = QuilloExportApp::exec();
    // The window owns the model; once it is gone, the loads and saves still running are
    // interrupted and remove their snapshots before the process ends.
    window.reset();
    endBackgroundWork(status);
    return status;
}

}  // namespace

}  // namespace quillo

int main(int argc, char** argv)
{
    return quillo::run(argc, argv);
}
