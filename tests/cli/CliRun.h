#pragma once
// sonoria-cli run as a user runs it, for the command line's tests.

#include <QProcess>
#include <QString>
#include <QStringList>

struct CliRun {
    int exitCode = -1;
    QString out, err;
};

// Runs the tool the way cron does: no terminal, no XDG_RUNTIME_DIR, no display. The password and a new
// password go in its environment, never on its command line.
inline CliRun Cli(const QStringList& args, const QString& password = {}, const QString& newPassword = {},
                  const QByteArray& input = {}) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("DISPLAY"));
    if (password.isNull())
        env.remove(QStringLiteral("SONORIA_PASSWORD"));
    else
        env.insert(QStringLiteral("SONORIA_PASSWORD"), password);
    env.remove(QStringLiteral("SONORIA_NEW_PASSWORD"));
    if (!newPassword.isNull()) env.insert(QStringLiteral("SONORIA_NEW_PASSWORD"), newPassword);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(SONORIA_CLI), args);
    p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(60000);
    CliRun r;
    if (p.exitStatus() == QProcess::NormalExit) r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}
