#include "cli/Password.h"

#include <array>
#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace quillo::cli {

namespace {

using End = PasswordInput::End;

constexpr qsizetype longestPassword = 4096;  // bytes

// The signals that end or stop a process from its terminal, caught while echo is off.
constexpr std::array<int, 7> promptSignals = { SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU };

// While the prompt waits, the terminal's signals are written into this pipe. A signal goes to
// whichever thread of the process the kernel picks, so the read that waits for the password cannot
// count on being interrupted; it waits for the pipe as well.
int signalPipe[2] = { -1, -1 };

void catchSignal(int number)
{
    const int interrupted = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = interrupted;
}

// The next byte of `fd`: 1 when read, 0 at the end, -1 on an error; or the number of a signal
// that came first, in `signal`.
ssize_t nextByte(int fd, unsigned char& byte, int& signal)
{
    for (;;) {
        std::array<pollfd, 2> ready { { { fd, POLLIN, 0 }, { signalPipe[0], POLLIN, 0 } } };
        if (::poll(ready.data(), signalPipe[0] >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return -1;
        }
        unsigned char number = 0;
        if ((ready[1].revents & POLLIN) != 0 && ::read(signalPipe[0], &number, 1) == 1) {
            signal = number;
            return -1;
        }
        const ssize_t n = ::read(fd, &byte, 1);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

// What to do when a read was interrupted by `number`: false to give up.
using OnSignal = bool (*)(int number, void* context);

// The bytes up to a line feed or the end of input, the line feed and a carriage return just
// before it left out.
PasswordInput readLine(int fd, OnSignal onSignal, void* context)
{
    backup::SecretBytes line(longestPassword + 1);
    qsizetype size = 0;
    bool ended = false;
    for (;;) {
        unsigned char byte = 0;
        int signal = 0;
        const ssize_t n = nextByte(fd, byte, signal);
        if (n == 1 && byte == '\n') {
            ended = true;
            break;
        }
        if (n == 1) {
            if (size == longestPassword) {
                return {};
            }
            line.data()[size++] = byte;
            continue;
        }
        if (n == 0) {
            break;
        }
        if (signal == 0) {
            return {};
        }
        if (onSignal != nullptr && !onSignal(signal, context)) {
            return { End::interrupted, {} };
        }
    }
    if (size == 0 && !ended) {
        return {};  // no line at all
    }
    if (ended && size > 0 && line.data()[size - 1] == '\r') {
        --size;
    }
    return { End::read, backup::SecretBytes(QByteArrayView(line.data(), size)) };
}

// The terminal with echo off for as long as this lives, and the terminal's signals caught
// meanwhile, so that echo comes back before they take effect.
class QuietTerminal
{
public:
    QuietTerminal(int tty, const termios& saved)
        : m_tty(tty)
        , m_saved(saved)
    {
        catchSignals();
        silence();
    }
    ~QuietTerminal()
    {
        restoreEcho();
        restoreSignals();
    }
    QuietTerminal(const QuietTerminal&) = delete;
    QuietTerminal& operator=(const QuietTerminal&) = delete;

    // A stop signal stops the process with echo on and silences the terminal again once it
    // continues; any other is passed on to the process's own handling after echo is back.
    static bool onSignal(int number, void* context)
    {
        auto* terminal = static_cast<QuietTerminal*>(context);
        terminal->restoreEcho();
        if (number == SIGTSTP || number == SIGTTIN || number == SIGTTOU) {
            sigaction(number, &terminal->m_actions[indexOf(number)], nullptr);
            ::raise(number);
            sigaction(number, &caught(), nullptr);
            terminal->silence();
            return true;
        }
        terminal->restoreSignals();
        ::raise(number);
        return false;
    }

private:
    static size_t indexOf(int number)
    {
        size_t i = 0;
        while (promptSignals.at(i) != number) {
            ++i;
        }
        return i;
    }

    void silence()
    {
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
        tcsetattr(m_tty, TCSAFLUSH, &quiet);
    }
    void restoreEcho() { tcsetattr(m_tty, TCSAFLUSH, &m_saved); }

    static const struct sigaction& caught()
    {
        static const struct sigaction action = [] {
            struct sigaction made
            {
            };
            made.sa_handler = catchSignal;
            sigemptyset(&made.sa_mask);
            made.sa_flags = SA_RESTART;  // the read waits for the signal pipe as well
            return made;
        }();
        return action;
    }

    void catchSignals()
    {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
            signalPipe[0] = signalPipe[1] = -1;
        }
        for (size_t i = 0; i < promptSignals.size(); ++i) {
            sigaction(promptSignals.at(i), &caught(), &m_actions.at(i));
        }
        m_catching = true;
    }
    void restoreSignals()
    {
        if (!m_catching) {
            return;
        }
        for (size_t i = 0; i < promptSignals.size(); ++i) {
            sigaction(promptSignals.at(i), &m_actions.at(i), nullptr);
        }
        for (int& end : signalPipe) {
            if (end >= 0) {
                ::close(end);
            }
            end = -1;
        }
        m_catching = false;
    }

    const int m_tty;
    const termios m_saved;
    std::array<struct sigaction, promptSignals.size()> m_actions {};
    bool m_catching = false;
};

void writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0 && errno != EINTR) {
            return;
        }
        written += n > 0 ? n : 0;
    }
}

}  // namespace

PasswordInput readPasswordLine()
{
    return readLine(STDIN_FILENO, nullptr, nullptr);
}

PasswordInput askPassword(const QString& prompt)
{
    const int tty = ::open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (tty < 0) {
        return {};
    }
    termios saved {};
    PasswordInput input;
    if (tcgetattr(tty, &saved) == 0) {
        {
            // Echo goes off before the prompt shows, so that nothing typed once it shows is
            // echoed, nor thrown away by the switch.
            QuietTerminal quiet(tty, saved);
            writeAll(tty, prompt.toUtf8());
            input = readLine(tty, &QuietTerminal::onSignal, &quiet);
        }
        writeAll(tty, QByteArrayLiteral("\n"));
    }
    ::close(tty);
    return input;
}

}  // namespace quillo::cli
