#pragma once

#include "Value.h"

#include <QString>
#include <QStringList>

QString EscapeSqlText(const QString& text);
QString EscapeSqlText(const Value& v);
QString SqlQuote(const QString& text); // '...' ready to stand in SQL
QString SqlQuote(const Value& v);      // NULL gives ''
// A table, column or database name between backquotes (a backquote in it doubled), so that a name with a
// space or a word of SQL stands as one name.
QString QuotedName(const QString& name);

// `name`.* as GRANT and REVOKE take it: there _ and % in a database's name match any character, so they
// are escaped to name that one database only.
QString GrantOnDatabase(const QString& database);
QString CleanExportText(const Value& v);
QString CleanExportText(const QString& text);

// " AND ((a LIKE '%x%') OR (b LIKE '%x%'))" for the columns "a;b" and the text x; empty for an empty
// text. At most 15 columns take part.
QString LikeFilter(const QString& columns, const QString& text);

// Rewrite the first WHERE / ORDER line of a query held as lines; nothing changes without one.
void ReplaceWhere(QStringList& lines, const QString& condition);
void ReplaceOrderBy(QStringList& lines, const QString& column);
