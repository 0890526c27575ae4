/*
 * Holds one row of a table as a list of values parallel to the column list read from the server,
 * and turns edits into one INSERT or UPDATE. readColumns() fills the columns once per table, and
 * startNew() or load() fills m_values and m_original. The setters check a value against its column
 * and record its index in m_changed, and post() writes only those columns before making the
 * current values the new original. UpdateShownRow and SqlLiteral serve grids that edit a cell in
 * place without a RowEditor.
 */
#include "RowEditor.h"

#include "core/Codec.h"
#include "core/SqlText.h"
#include "core/TextRoutines.h"

RowEditor::RowEditor(Connection& db, QString table, QString keyColumn)
    : m_db(db), m_table(std::move(table)), m_keyColumn(std::move(keyColumn)) {}

void RowEditor::readColumns() {
    // Columns are read once per table; setTable() empties the list so the next call reads the new
    // table's columns.
    if (!m_columns.isEmpty()) return;
    // LIMIT 0 returns no rows, only the result's column descriptions.
    const ResultSet rs = m_db.query(QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" LIMIT 0;"));
    for (int c = 0; c < rs.columnCount(); ++c)
        m_columns << rs.column(c);
}

int RowEditor::indexOf(const QString& column) const {
    // The comparison ignores case, so "Nev" finds a column named "nev". An unknown name throws
    // rather than returning -1, so every caller can index with the result.
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].name.compare(column, Qt::CaseInsensitive) == 0) return i;
    throw FormatError(QStringLiteral("A(z) %1 táblában nincs %2 oszlop.").arg(m_table, column));
}

void RowEditor::setTable(const QString& table) {
    // The row is dropped as well, so the editor stays inactive until startNew() or load() runs
    // again.
    m_table = table;
    m_columns.clear();
    m_values.clear();
    m_original.clear();
    m_changed.clear();
    m_active = false;
}

void RowEditor::startNew() {
    readColumns();
    // Every column starts as a null Value. Columns that are never set are left out of the INSERT
    // in post(), so the server fills them with its own defaults.
    m_values = QList<Value>(m_columns.size());
    m_original = m_values;
    m_changed.clear();
    m_key = Value();
    m_new = true;
    m_active = true;
}

bool RowEditor::load(const Value& key) {
    readColumns();
    const int k = indexOf(m_keyColumn);
    const ResultSet rs =
        m_db.query(QStringLiteral("SELECT * FROM ") + m_table + QStringLiteral(" WHERE ") + m_keyColumn +
                   QStringLiteral(" = ") + SqlLiteral(m_columns[k], key) + u';');
    // The change list is cleared and edit mode is set even when the row is missing; isActive()
    // then reports false.
    m_changed.clear();
    m_new = false;
    if (rs.rowCount() == 0) {
        m_active = false;
        return false;
    }
    m_values.clear();
    for (int c = 0; c < m_columns.size(); ++c)
        m_values << rs.value(0, c);
    m_original = m_values;
    // The key is taken from the stored row, so post() finds the row by the value the database
    // holds.
    m_key = m_values[k];
    m_active = true;
    return true;
}

int RowEditor::maxLength(const QString& column) const {
    const Column& c = m_columns[indexOf(column)];
    // Only text columns report a length. A length of 0 also makes set() skip its length check.
    return (c.type == ColumnType::Text) ? static_cast<int>(c.length) : 0;
}

Value RowEditor::value(const QString& column) const {
    // Before any row is loaded or started, the value list is empty and a null Value comes back
    // without the column name being checked.
    return m_values.isEmpty() ? Value() : m_values[indexOf(column)];
}

void RowEditor::set(const QString& column, const Value& v) {
    const int i = indexOf(column);
    const Column& c = m_columns[i];
    // The limit is counted in bytes. setText() encodes in latin2, one byte per character, so a
    // column of length 10 takes "Kovács Éva" (10 characters) and throws for an 11th.
    if (!v.isNull() && c.type == ColumnType::Text && c.length > 0 &&
        static_cast<unsigned long>(v.bytes().size()) > c.length)
        throw FormatError(QStringLiteral("A(z) „%1” érték túl hosszú: legfeljebb %2 karakter fér el.")
                              .arg(v.text())
                              .arg(c.length));
    if (!v.isNull() && IsNumericType(c.type)) {
        bool ok = false;
        v.toDouble(&ok);
        if (!ok) throw FormatError(QStringLiteral("A(z) „%1” nem szám.").arg(v.text()));
    }
    m_values[i] = v;
    // Each column is listed once, in the order it was first set, and that order becomes the column
    // order of the INSERT or UPDATE. Setting a value equal to the stored one still counts as a
    // change.
    if (!m_changed.contains(i)) m_changed << i;
}

void RowEditor::setText(const QString& column, const QString& text) {
    set(column, Value(EncodeOrThrow(Codec::latin2(), text), m_columns[indexOf(column)].type));
}

void RowEditor::setNumberText(const QString& column, const QString& text) {
    // A blank or all-space text stores NULL rather than failing as a number.
    if (text.trimmed().isEmpty()) return setNull(column);
    const std::optional<double> d = TextToFloat(text);
    if (!d) throw FormatError(QStringLiteral("A(z) „%1” nem szám.").arg(text.trimmed()));
    setDouble(column, *d);
}

qint64 UpdateShownRow(Connection& db, const QString& table, const DataSet& rows, qsizetype row, int column,
                      const Value& value) {
    // The row is found by the cells of the primary key columns, as the grid shows them, each
    // compared with "=".
    QStringList where;
    for (int c = 0; c < rows.columnCount(); ++c)
        if (rows.column(c).primaryKey())
            where << QuotedName(rows.column(c).name) + QStringLiteral(" = ") +
                         SqlLiteral(rows.column(c), rows.value(row, c));
    QString limit;
    // With no key column, every cell is compared with "<=>", which also matches NULL cells. LIMIT
    // 1 keeps two identical rows from both changing.
    if (where.isEmpty()) {
        for (int c = 0; c < rows.columnCount(); ++c)
            where << QuotedName(rows.column(c).name) + QStringLiteral(" <=> ") +
                         SqlLiteral(rows.column(c), rows.value(row, c));
        limit = QStringLiteral(" LIMIT 1");
    }
    return db.exec(QStringLiteral("UPDATE ") + QuotedName(table) + QStringLiteral(" SET ") +
                   QuotedName(rows.column(column).name) + QStringLiteral(" = ") +
                   SqlLiteral(rows.column(column), value) + QStringLiteral(" WHERE ") +
                   where.join(QStringLiteral(" AND ")) + limit + u';');
}

QString SqlLiteral(const Column& column, const Value& v) {
    // NULL is checked before the type, so a null number or blob is written as NULL and never as
    // empty text.
    if (v.isNull()) return QStringLiteral("NULL");
    switch (column.type) {
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Double:
    case ColumnType::Decimal:
        return QString::fromLatin1(v.bytes());
    case ColumnType::Blob:
    case ColumnType::Binary:
        // Binary data goes as a hex literal: the bytes 0x01 0xAB give X'01ab'.
        return QStringLiteral("X'") + QString::fromLatin1(v.bytes().toHex()) + u'\'';
    default:
        return SqlQuote(v.text());
    }
}

Value RowEditor::post() {
    if (!m_active) throw FormatError(QStringLiteral("Nincs szerkesztett sor."));
    const int k = indexOf(m_keyColumn);
    if (m_new) {
        QStringList names, values;
        // Only the columns that were set are named; with none, "() VALUES ()" inserts a row of
        // defaults.
        for (int i : m_changed) {
            names << m_columns[i].name;
            values << SqlLiteral(m_columns[i], m_values[i]);
        }
        const QString sql = names.isEmpty()
                                ? QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" () VALUES ();")
                                : QStringLiteral("INSERT INTO ") + m_table + QStringLiteral(" (") +
                                      names.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                                      values.join(QStringLiteral(", ")) + QStringLiteral(");");
        m_db.exec(sql);
        // An auto-increment key left NULL takes the id the server gave, for example 57, which then
        // stands in both m_key and the key column's value. Any other key keeps the value that was
        // set.
        m_key = (m_columns[k].autoIncrement() && m_values[k].isNull()) ? Value::fromInt(m_db.lastInsertId())
                                                                       : m_values[k];
        m_values[k] = m_key;
        m_new = false;
    } else if (!m_changed.isEmpty()) {
        QStringList sets;
        for (int i : m_changed)
            sets << m_columns[i].name + QStringLiteral(" = ") + SqlLiteral(m_columns[i], m_values[i]);
        // The WHERE uses m_key, the key as it was before this edit, so a changed key column moves
        // the row; m_key then takes the new value.
        m_db.exec(QStringLiteral("UPDATE ") + m_table + QStringLiteral(" SET ") +
                  sets.join(QStringLiteral(", ")) + QStringLiteral(" WHERE ") + m_keyColumn +
                  QStringLiteral(" = ") + SqlLiteral(m_columns[k], m_key) + u';');
        m_key = m_values[k];
    }
    // The saved values become the original, so a later cancel() returns to them. In edit mode with
    // no changes, no SQL is sent and the key comes back unchanged.
    m_original = m_values;
    m_changed.clear();
    return m_key;
}

void RowEditor::cancel() {
    // Cancelling a new row leaves the editor inactive with no values. A loaded row goes back to
    // its original values and stays active.
    if (m_new) {
        m_active = false;
        m_values.clear();
    } else {
        m_values = m_original;
    }
    m_changed.clear();
}
