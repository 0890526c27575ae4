/*
 * Presents query results as a flat table model. RowSegments stitches several ResultSets into one
 * row sequence; m_starts holds each part's first row, and parts read upward are stored reversed
 * and flipped on access. ResultSetModel puts m_above placeholder rows, counted but not yet read,
 * before the held rows. Those rows show empty until prependRows fills them. Grid columns are bound
 * to result fields by name, or to every result column when none were requested. Loading further
 * rows and reading the whole result go through callbacks the model holds.
 */
#include "ResultSetModel.h"

#include "Conventions.h"
#include "core/NumberFormat.h"

#include <QLocale>

#include <algorithm>

// Null values show as empty. Unformatted integers keep the server's text. Unformatted doubles and
// decimals use the locale with 15 significant digits, so 0.1 shows as 0.1 rather than with a long
// binary tail. DateTime ignores format.
QString FormatValue(const Value& v, const QString& format) {
    if (v.isNull()) return {};
    switch (v.type()) {
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Double:
    case ColumnType::Decimal:
        if (format.isEmpty()) {
            if (v.type() == ColumnType::Integer || v.type() == ColumnType::BigInt) return v.text();
            return QLocale().toString(v.toDouble(), 'g', 15);
        }
        return FormatNumeric(format, v.toDouble());
    case ColumnType::Date:
        return format.isEmpty() ? QLocale().toString(v.toDate(), QLocale::ShortFormat)
                                : QLocale().toString(v.toDate(), format);
    case ColumnType::DateTime:
        return QLocale().toString(v.toDateTime(), QLocale::ShortFormat);
    case ColumnType::Blob:
    case ColumnType::Binary:
        return QStringLiteral("(BLOB)");
    default:
        return v.text();
    }
}

void RowSegments::clear() {
    m_parts.clear();
    m_starts.clear();
    m_rows = 0;
}

// Null parts are dropped. An empty part is kept only as the first part, so that columnCount and
// column still have a result to read from. Its start is the row count before it.
void RowSegments::append(std::shared_ptr<const ResultSet> part) {
    if (!part) return;
    const qsizetype n = part->rowCount();
    if (n == 0 && !m_parts.empty()) return;
    m_starts.push_back(m_rows);
    m_parts.push_back({std::move(part), false});
    m_rows += n;
}

// Goes in front with start 0, and every other start moves down by n: starts [0, 50] with 20 rows
// prepended become [0, 20, 70].
void RowSegments::prependReversed(std::shared_ptr<const ResultSet> part) {
    if (!part) return;
    const qsizetype n = part->rowCount();
    if (n == 0 && !m_parts.empty()) return;
    m_parts.insert(m_parts.begin(), {std::move(part), true});
    m_starts.insert(m_starts.begin(), 0);
    for (size_t i = 1; i < m_starts.size(); ++i)
        m_starts[i] += n;
    m_rows += n;
}

int RowSegments::columnCount() const {
    // The first part gives the columns for all parts.
    return m_parts.empty() ? 0 : m_parts.front().rows->columnCount();
}

// Needs at least one part.
const Column& RowSegments::column(int index) const {
    return m_parts.front().rows->column(index);
}

// upper_bound finds the first part starting after row, and the one before it holds the row. With
// starts [0, 20, 70], row 25 gives part 1 at offset 5. If that part is reversed and holds 20 rows,
// offset 5 reads its row 14. An empty first part shares start 0 with the next, and upper_bound
// skips to the later one.
std::pair<const ResultSet*, qsizetype> RowSegments::locate(qsizetype row) const {
    const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), row);
    const size_t i = static_cast<size_t>(it - m_starts.begin()) - 1;
    const Part& part = m_parts[i];
    const qsizetype r = row - m_starts[i];
    return {part.rows.get(), part.reversed ? part.rows->rowCount() - 1 - r : r};
}

Value RowSegments::value(qsizetype row, int column) const {
    const auto [part, r] = locate(row);
    return part->value(r, column);
}

bool RowSegments::isNull(qsizetype row, int column) const {
    const auto [part, r] = locate(row);
    return part->isNull(r, column);
}

QByteArrayView RowSegments::rawBytes(qsizetype row, int column) const {
    const auto [part, r] = locate(row);
    return part->rawBytes(r, column);
}

void ResultSetModel::setColumns(QList<GridColumn> columns) {
    beginResetModel();
    m_requested = std::move(columns);
    bindColumns();
    endResetModel();
}

// Changes both lists, so the format survives the next bindColumns. Field names match without
// regard to case.
void ResultSetModel::setColumnFormat(const QString& field, const QString& format) {
    for (GridColumn& c : m_requested)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0) c.format = format;
    for (GridColumn& c : m_columns)
        if (c.field.compare(field, Qt::CaseInsensitive) == 0) c.format = format;
    if (rowCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void ResultSetModel::setResult(ResultSet result) {
    setRows(std::make_shared<const ResultSet>(std::move(result)));
}

// Drops the placeholders and every earlier part.
void ResultSetModel::setRows(std::shared_ptr<const ResultSet> first) {
    beginResetModel();
    m_above = 0;
    m_result.clear();
    m_result.append(std::move(first));
    bindColumns();
    endResetModel();
}

// Empty parts are ignored. With no columns bound yet, a full reset binds them from this part.
void ResultSetModel::appendRows(std::shared_ptr<const ResultSet> part) {
    if (!part || part->rowCount() == 0) return;
    if (m_result.columnCount() == 0) {
        setRows(std::move(part));
        return;
    }
    const int first = rowCount();
    beginInsertRows({}, first, first + static_cast<int>(part->rowCount()) - 1);
    m_result.append(std::move(part));
    endInsertRows();
}

// Only ever grows. From 0 to 100, it inserts rows 0..99.
void ResultSetModel::setRowsAbove(int n) {
    if (n <= m_above) return;
    beginInsertRows({}, 0, n - m_above - 1);
    m_above = n;
    endInsertRows();
}

// With m_above 100 and 30 rows read, placeholders 70..99 become held rows, m_above becomes 70 and
// those rows report a change. top means nothing lies above them, so the 70 placeholders left are
// removed.
void ResultSetModel::prependRows(std::shared_ptr<const ResultSet> reversed, bool top) {
    const int n = reversed ? static_cast<int>(reversed->rowCount()) : 0;
    if (n > m_above) {
        // More rows above than counted (added meanwhile on another workstation): places for them.
        beginInsertRows({}, 0, n - m_above - 1);
        m_above = n;
        endInsertRows();
    }
    if (n > 0) {
        m_result.prependReversed(std::move(reversed));
        m_above -= n;
        emit dataChanged(index(m_above, 0), index(m_above + n - 1, std::max(0, columnCount() - 1)));
    }
    if (top && m_above > 0) {
        beginRemoveRows({}, 0, m_above - 1);
        m_above = 0;
        endRemoveRows();
    }
}

bool ResultSetModel::canFetchMore(const QModelIndex& parent) const {
    // Only the root has more rows, and only when a callback is set and reports more.
    return !parent.isValid() && m_more.available && m_more.available();
}

void ResultSetModel::fetchMore(const QModelIndex& parent) {
    if (!parent.isValid() && m_more.request) m_more.request();
}

// Uses the reader when placeholders remain or more rows can be fetched.
std::shared_ptr<const DataSet> ResultSetModel::wholeResult() const {
    if (m_wholeReader && (m_above > 0 || canFetchMore({}))) return m_wholeReader();
    // The rows held are all there is: shared without copying, alive as long as this model.
    return std::shared_ptr<const DataSet>(std::shared_ptr<const DataSet>(), &m_result);
}

// Requested columns keep their order. A field missing from the result binds to -1, and its cells
// show empty.
void ResultSetModel::bindColumns() {
    m_columns.clear();
    m_fieldOfColumn.clear();
    if (m_requested.isEmpty()) {
        for (int c = 0; c < m_result.columnCount(); ++c) {
            m_columns << GridColumn{m_result.column(c).name, m_result.column(c).name, {}, {}};
            m_fieldOfColumn << c;
        }
        return;
    }
    for (const GridColumn& c : m_requested) {
        m_columns << c;
        m_fieldOfColumn << m_result.columnIndex(c.field);
    }
}

int ResultSetModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : m_above + static_cast<int>(m_result.rowCount());
}

int ResultSetModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_columns.size());
}

int ResultSetModel::fieldIndex(int column) const {
    return column >= 0 && column < m_fieldOfColumn.size() ? m_fieldOfColumn[column] : -1;
}

QString ResultSetModel::displayText(int row, int column) const {
    const int f = fieldIndex(column);
    if (f < 0 || !isHeld(row)) return {};
    return FormatValue(m_result.value(row - m_above, f), m_columns[column].format);
}

// When several columns show the field, the last one's format wins. With no such column, the value
// is unformatted.
QString ResultSetModel::displayTextOfField(int row, int field) const {
    if (field < 0 || !isHeld(row)) return {};
    QString format;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_fieldOfColumn[i] == field) format = m_columns[i].format;
    return FormatValue(m_result.value(row - m_above, field), format);
}

QVariant ResultSetModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    const int f = fieldIndex(index.column());
    switch (role) {
    case Qt::DisplayRole:
        return displayText(index.row(), index.column());
    case Qt::TextAlignmentRole: {
        Qt::Alignment a = m_columns[index.column()].alignment;
        // Without an explicit alignment, numeric fields align right and others left; vertical
        // centring is always added.
        if (!a) a = (f >= 0 && IsNumericType(m_result.column(f).type)) ? Qt::AlignRight : Qt::AlignLeft;
        return QVariant::fromValue(a | Qt::AlignVCenter);
    }
    case Qt::BackgroundRole: {
        const QColor c = background(index.row(), index.column());
        return c.isValid() ? QVariant(c) : QVariant();
    }
    default:
        return {};
    }
}

QVariant ResultSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < m_columns.size())
        return m_columns[section].title;
    return {};
}

Value ResultSetModel::value(int row, const QString& field) const {
    if (!isHeld(row)) return {};
    return m_result.value(row - m_above, field);
}

// from is a model row, turned into a held row and clamped at 0, so a start inside the placeholders
// searches from the first held row. Nulls never match. Numeric fields compare parsed doubles;
// others compare raw bytes exactly. The result is a model row, or -1.
int ResultSetModel::locate(const QString& field, const Value& key, int from) const {
    const int f = m_result.columnIndex(field);
    if (f < 0 || key.isNull()) return -1;
    const bool numeric = IsNumericType(m_result.column(f).type);
    for (qsizetype r = std::max(0, from - m_above); r < m_result.rowCount(); ++r) {
        if (m_result.isNull(r, f)) continue;
        const QByteArrayView raw = m_result.rawBytes(r, f);
        if (numeric ? QByteArray(raw.data(), raw.size()).toDouble() == key.toDouble() : raw == key.bytes())
            return m_above + static_cast<int>(r);
    }
    return -1;
}

int ResultSetModel::firstRowStartingWith(const QString& field, const QString& text, int from) const {
    const int f = m_result.columnIndex(field);
    if (f < 0) return -1;
    // A numeric field matches the parsed number exactly rather than by prefix, and text that does
    // not parse finds nothing.
    if (IsNumericType(m_result.column(f).type)) {
        bool ok = false;
        const double wanted = text.trimmed().toDouble(&ok);
        if (!ok) return -1;
        return locate(field, Value::fromDouble(wanted), from);
    }
    // A case-insensitive prefix match on the value's text.
    for (qsizetype r = std::max(0, from - m_above); r < m_result.rowCount(); ++r)
        if (m_result.value(r, f).text().startsWith(text, Qt::CaseInsensitive))
            return m_above + static_cast<int>(r);
    return -1;
}

// Only the background role is reported as changed.
void ResultSetModel::setHighlightedColumn(int column) {
    m_highlight = column;
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {Qt::BackgroundRole});
}

QColor ResultSetModel::background(int row, int column) const {
    // The highlighted column overrides the background callback.
    if (column == m_highlight) return HighlightColour;
    return m_background ? m_background(row, column) : QColor();
}

QColor ResultSetModel::foreground(int row, int column, bool selected) const {
    return m_foreground ? m_foreground(row, column, selected) : QColor();
}
