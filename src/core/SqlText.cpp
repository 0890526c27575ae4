/*
 * Builds SQL text by hand: escaped literals, quoted names, GRANT patterns, LIKE filters, and edits
 * to stored queries kept as lines. The Value overloads turn NULL into an empty text, or into ''
 * for SqlQuote.
 */
#include "SqlText.h"

#include "Codec.h"
#include "TextRoutines.h"

// Only backslash, CR and LF are escaped, e.g. "a\b" becomes "a\\b"; quotes are left to SqlQuote.
QString EscapeSqlText(const QString& text) {
    QString out;
    out.reserve(text.size() + 8);
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    return out;
}

QString EscapeSqlText(const Value& v) {
    return v.isNull() ? QString() : EscapeSqlText(v.text());
}

QString SqlQuote(const QString& text) {
    QString escaped = EscapeSqlText(text);
    escaped.replace(u'\'', QStringLiteral("''"));
    return u'\'' + escaped + u'\'';
}

QString QuotedName(const QString& name) {
    return u'`' + QString(name).replace(u'`', QStringLiteral("``")) + u'`';
}

QString GrantOnDatabase(const QString& database) {
    // Backslashes are doubled before _ and % are escaped, so the backslashes added for them are
    // not doubled again: "my_db" gives `my\_db`.*.
    QString pattern = QString(database).replace(u'\\', QStringLiteral("\\\\"));
    pattern.replace(u'_', QStringLiteral("\\_")).replace(u'%', QStringLiteral("\\%"));
    return QuotedName(pattern) + QStringLiteral(".*");
}

QString SqlQuote(const Value& v) {
    return v.isNull() ? QStringLiteral("''") : SqlQuote(v.text());
}

// Keeps each value on one line: CR becomes a literal \n and LF is dropped, so "a\r\nb" gives
// "a\nb".
QString CleanExportText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c == u'\\')
            out += QStringLiteral("\\\\");
        else if (c == u'\r')
            out += QStringLiteral("\\n");
        else if (c != u'\n')
            out += c;
    }
    return out;
}

QString CleanExportText(const Value& v) {
    return v.isNull() ? QString() : CleanExportText(v.text());
}

QString LikeFilter(const QString& columns, const QString& text) {
    if (text.isEmpty()) return {};
    // A character that no latin2 column can hold matches no row; the statement must still run.
    if (!Codec::latin2().canEncode(text)) return QStringLiteral(" AND (1 = 0)");
    const QString pattern = SqlQuote(u'%' + text + u'%');
    QStringList conditions;
    // Pieces 1 to 15 of the ";"-separated list; the loop stops at the first piece that comes back
    // empty.
    for (int i = 1; i <= 15; ++i) {
        const QString column = SeparatedPiece(u";", columns, i);
        if (column.isEmpty()) break;
        conditions << u'(' + column + QStringLiteral(" LIKE ") + pattern + u')';
    }
    if (conditions.isEmpty()) return {};
    return QStringLiteral(" AND (") + conditions.join(QStringLiteral(" OR ")) + u')';
}

static void replaceLineStarting(QStringList& lines, QStringView keyword, const QString& replacement) {
    for (QString& line : lines) {
        // Only the first line that begins with the keyword, in any letter case, is replaced, and
        // it is replaced whole.
        if (line.startsWith(keyword, Qt::CaseInsensitive)) {
            line = replacement;
            return;
        }
    }
}

void ReplaceWhere(QStringList& lines, const QString& condition) {
    replaceLineStarting(lines, u"WHERE", QStringLiteral("WHERE ") + condition);
}

void ReplaceOrderBy(QStringList& lines, const QString& column) {
    // The replacement ends with ";", so the ORDER line is taken to be the query's last.
    replaceLineStarting(lines, u"ORDER", QStringLiteral("ORDER BY ") + column + u';');
}
