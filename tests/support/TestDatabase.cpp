/*
 * Creates and drops test databases on a MariaDB server whose address comes from SONORIA_TEST_*
 * environment variables, and feeds SQL to the mariadb command-line client. TestDatabase's
 * constructor drops any leftover database of the same name, creates it in latin2 with Hungarian
 * collation, optionally loads the schema file through runSql, and only then opens its own
 * connection. The destructor closes that connection before dropping the database. PersonsClient
 * runs a single statement as a given login and keeps the exit code, output and error text, from
 * which error() reads the server's error number.
 */
#include "TestDatabase.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

ConnectionParams TestServerParams(const QString& database) {
    // Only the port is required; host, user and password fall back to the defaults given here.
    const QString port = qEnvironmentVariable("SONORIA_TEST_PORT");
    if (port.isEmpty())
        throw std::runtime_error("SONORIA_TEST_PORT is not set: run the tests through scripts/test");
    ConnectionParams p;
    p.host = qEnvironmentVariable("SONORIA_TEST_HOST", QStringLiteral("127.0.0.1"));
    p.port = port.toUInt();
    p.user = qEnvironmentVariable("SONORIA_TEST_USER", QStringLiteral("sonoria"));
    p.password = qEnvironmentVariable("SONORIA_TEST_PASSWORD", QStringLiteral("sonoria"));
    p.database = database;
    return p;
}

QString SourcePath(const QString& relative) {
    return QStringLiteral(SONORIA_SOURCE_DIR "/") + relative;
}

TestDatabase::TestDatabase(const QString& name, Content content)
    : m_name(QStringLiteral("t_%1_%2").arg(name).arg(QCoreApplication::applicationPid())) {
    Connection admin;
    admin.open(TestServerParams());
    admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(m_name));
    admin.exec(
        QStringLiteral("CREATE DATABASE %1 CHARACTER SET latin2 COLLATE latin2_hungarian_ci;").arg(m_name));
    // Any content other than Schema leaves the new database empty.
    if (content == Schema) runFile(SourcePath(QStringLiteral("schema/sonoria.sql")));
    m_db.open(params());
}

TestDatabase::~TestDatabase() {
    // Every exception is swallowed, because one escaping a destructor would terminate the test
    // run.
    try {
        m_db.close();
        Connection admin;
        admin.open(TestServerParams());
        admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1;").arg(m_name));
    } catch (...) {
    }
}

void TestDatabase::runFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    runSql(f.readAll());
}

void TestDatabase::runSql(const QByteArray& sql) {
    const ConnectionParams p = params();
    QProcess client;
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--default-character-set=latin2"),
                  QStringLiteral("-h") + p.host, QStringLiteral("-P") + QString::number(p.port),
                  QStringLiteral("-u") + p.user, QStringLiteral("-p") + p.password, m_name});
    if (!client.waitForStarted()) throw std::runtime_error("the mariadb client does not start");
    client.write(sql);
    client.closeWriteChannel();
    // Waits at most 300000 ms, five minutes, for the client to finish.
    client.waitForFinished(300000);
    if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
        throw std::runtime_error("mariadb client failed: " + client.readAllStandardError().toStdString());
}

int PersonsClientRun::error() const {
    const qsizetype at = err.indexOf(QStringLiteral("ERROR "));
    // From "ERROR 1045 (28000): ..." the four characters after "ERROR " give 1045; text without
    // "ERROR " gives 0.
    return at < 0 ? 0 : err.mid(at + 6, 4).toInt();
}

PersonsClientRun PersonsClient(const QString& database, const QString& login, const QString& password,
                               const QString& sql) {
    const ConnectionParams p = TestServerParams();
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The password goes in MYSQL_PWD, so it is not part of the client's argument list.
    env.insert(QStringLiteral("MYSQL_PWD"), password);
    client.setProcessEnvironment(env);
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--protocol=TCP"), QStringLiteral("-h"),
                  p.host, QStringLiteral("-P"), QString::number(p.port), QStringLiteral("-u"), login,
                  QStringLiteral("-D"), database, QStringLiteral("-N"), QStringLiteral("-e"), sql});
    client.waitForFinished(30000);
    return {client.exitCode(), QString::fromUtf8(client.readAllStandardOutput()).trimmed(),
            QString::fromUtf8(client.readAllStandardError())};
}
