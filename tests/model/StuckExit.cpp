// A process whose background work never ends by itself, as one stuck in a call would: it takes a
// snapshot of the history under HOME, holds it on a background task that blocks reading standard
// input, and then exits the way the application and the command do. Prints "ready" once the
// snapshot exists and "exiting" once its event loop has ended.
//
//   quillo-stuck-exit wait   the event loop runs until a signal ends it
//   quillo-stuck-exit quit   the event loop ends by itself at once, with status 3
#include <cstdio>

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include "messages/Messages.h"
#include "model/Background.h"
#include "platform/Interruption.h"

namespace {

void say(const char* line)
{
    std::puts(line);
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    quillo::endOnInterruption();
    const QStringList arguments = QCoreApplication::arguments();
    quillo::MessagesDB::Opened opened = quillo::MessagesDB::open();
    if (!opened.db || arguments.size() != 2) {
        return 2;
    }
    quillo::runInBackground([db = std::move(opened.db)] {
        char byte = 0;
        while (::read(STDIN_FILENO, &byte, 1) > 0) {
        }
    });
    say("ready");
    if (arguments.at(1) == QStringLiteral("quit")) {
        QTimer::singleShot(0, [] { QCoreApplication::exit(3); });
    }
    const int status = QCoreApplication::exec();
    say("exiting");
    quillo::finishBackgroundWork(status);
    return status;
}
