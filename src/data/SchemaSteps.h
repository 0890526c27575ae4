#pragma once

#include <QString>
#include <QStringList>

class Connection;

// Additions to the database after version 17.0.0.21, as steps that only add: each step creates its own
// tables and rows and records its name in sema_lepes. The version row stays as it is, so an older program
// still starts on an upgraded database, and a backup of either form loads into either.
struct SchemaStep {
    QString name;
    QStringList statements;
};
const QList<SchemaStep>& SchemaSteps();

// The steps the database already has, in the order they were applied.
QStringList AppliedSchemaSteps(Connection& db);
// Applies every step the database lacks, in order, and returns their names. A step whose statements
// stopped half-way is completed on the next run: its tables are created only when missing.
QStringList ApplySchemaSteps(Connection& db);
