/*
 * Runs the built command with its output streams on pipes or pseudo-terminals and collects its
 * exit code and bytes. runCli() opens the terminals, lets the child put their follower ends in
 * place of its streams, closes its own followers and waits for the exit. Only then does it read
 * the leader ends.
 */
#include "tests/cli/CliProcess.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <array>
#include <optional>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace quillo::testing {

namespace {

constexpr int timeoutMs = 60000;  // only a hung command comes near it

// One pseudo-terminal: the command writes to `follower`, the test reads `leader`.
struct Pty
{
    int leader = -1;
    int follower = -1;
};

std::optional<Pty> openRawPty()
{
    Pty pty;
    termios raw {};
    // Raw mode turns output processing off; with it on, "\n" would arrive as "\r\n".
    cfmakeraw(&raw);
    if (::openpty(&pty.leader, &pty.follower, nullptr, &raw, nullptr) != 0) {
        return std::nullopt;
    }
    ::fcntl(pty.leader, F_SETFD, FD_CLOEXEC);
    ::fcntl(pty.follower, F_SETFD, FD_CLOEXEC);
    return pty;
}

// What is left to read once the command is gone: the buffered bytes, then EIO.
QByteArray drain(int leader)
{
    QByteArray bytes;
    ::fcntl(leader, F_SETFL, O_NONBLOCK);
    std::array<char, 4096> buffer {};
    for (;;) {
        const ssize_t got = ::read(leader, buffer.data(), buffer.size());
        // EIO ends the loop once every follower is closed; if another process still holds one, the
        // non-blocking read fails with EAGAIN instead of hanging.
        if (got <= 0) {
            return bytes;
        }
        bytes.append(buffer.data(), got);
    }
}

}  // namespace

CliRun runCli(const QStringList& arguments, Terminal terminal)
{
    const bool outputIsTerminal = terminal == Terminal::output || terminal == Terminal::both;
    const bool errorIsTerminal = terminal == Terminal::error || terminal == Terminal::both;
    // A stream that stays a pipe gets a Pty with both ends at -1, which the later steps skip. An
    // empty optional therefore means that opening a terminal failed.
    const std::optional<Pty> output = outputIsTerminal ? openRawPty() : Pty();
    const std::optional<Pty> error = errorIsTerminal ? openRawPty() : Pty();
    if (!output || !error) {
        return {};
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(u"LANGUAGE"_s, u"en"_s);
    environment.insert(u"LC_ALL"_s, u"C.UTF-8"_s);
    environment.insert(u"TZ"_s, u"UTC"_s);
    QProcess process;
    process.setProcessEnvironment(environment);
    // Runs in the child after QProcess has set up its pipes, which the terminals then replace.
    process.setChildProcessModifier([out = output->follower, err = error->follower] {
        // The copy made by dup2 does not inherit close-on-exec, so it outlives exec while the
        // original descriptor closes.
        if (out >= 0) {
            ::dup2(out, STDOUT_FILENO);
        }
        if (err >= 0) {
            ::dup2(err, STDERR_FILENO);
        }
    });
    process.start(QStringLiteral(CLI_PATH), arguments);
    // This has to follow start(), because the child needs the descriptors for dup2.
    for (const int follower : { output->follower, error->follower }) {
        if (follower >= 0) {
            ::close(follower);
        }
    }
    CliRun run;
    const bool finished = process.waitForFinished(timeoutMs);
    // After a timeout the code stays -1, but what the command wrote until then is still collected
    // below.
    if (!finished) {
        process.kill();
        process.waitForFinished();
    } else if (process.exitStatus() == QProcess::NormalExit) {
        run.code = process.exitCode();
    }
    run.out = outputIsTerminal ? drain(output->leader) : process.readAllStandardOutput();
    run.err = errorIsTerminal ? drain(error->leader) : process.readAllStandardError();
    for (const int leader : { output->leader, error->leader }) {
        if (leader >= 0) {
            ::close(leader);
        }
    }
    return run;
}

}  // namespace quillo::testing
