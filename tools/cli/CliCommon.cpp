/*
 * Keeps the tool's table of commands and the helpers the commands share. Each CliRegistration
 * appends its command to one function-local list while static objects are being built, and
 * CliCommands returns that same list. ReadHiddenLine turns terminal echo off around a single read
 * from one shared stdin stream, and NewPassword builds on it.
 */
#include "CliCommon.h"

#include <termios.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

// The list is built on its first call, so a registration running from another file's static
// initializer never finds it unconstructed.
static QList<CliCommand>& registry() {
    static QList<CliCommand> commands;
    return commands;
}

CliRegistration::CliRegistration(CliCommand command) {
    registry() << std::move(command);
}

const QList<CliCommand>& CliCommands() {
    return registry();
}

bool OnOffValue(const QString& option, const QString& value) {
    if (value != QLatin1String("on") && value != QLatin1String("off"))
        throw UsageError(QStringLiteral("A(z) %1 értéke on vagy off lehet, nem „%2”.").arg(option, value));
    return value == QLatin1String("on");
}

QString ReadHiddenLine(const QString& prompt, QTextStream& err) {
    err << prompt << Qt::flush;
    termios old{};
    // When standard input is not a terminal, tcgetattr fails and the line is read with no change
    // of mode.
    const bool tty = tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    static QTextStream in(stdin); // one stream, so that a second line is not lost in a buffer
    const QString line = in.readLine();
    // The saved settings are restored before the newline is written, so echo is back on even when
    // the read returned nothing.
    if (tty) tcsetattr(STDIN_FILENO, TCSANOW, &old);
    err << Qt::endl;
    return line;
}

QString NewPassword(QTextStream& err) {
    // A set variable is returned as it is, with no second entry to compare.
    if (qEnvironmentVariableIsSet("SONORIA_NEW_PASSWORD"))
        return qEnvironmentVariable("SONORIA_NEW_PASSWORD");
    const QString first = ReadHiddenLine(u"Új jelszó: "_s, err);
    const QString second = ReadHiddenLine(u"Új jelszó még egyszer: "_s, err);
    if (first != second) throw FormatError(u"A megadott jelszavak nem egyezőek; a jelszó nem változott."_s);
    return first;
}
