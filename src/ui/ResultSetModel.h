#pragma once

#include "db/Connection.h"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <memory>

// One column of a grid: the field it shows, its title, and how its value is displayed.
struct GridColumn {
    QString field;
    QString title;
    // Numbers: a mask for FormatNumeric ("00000", "### ### ##0"); dates: a QDate pattern, empty for
    // the short date. Empty for numbers: the plain value.
    QString format;
    Qt::Alignment alignment = {}; // empty: right for numbers, left for the rest
};

// The rows of a list as they arrive: buffered results of the server, one after another, read as one
// data set. A part may hold no rows; the first part gives the columns.
class RowSegments : public DataSet {
public:
    void clear();
    void append(std::shared_ptr<const ResultSet> part);
    // A part read backwards (its first row is the one just above the rows held), put in front.
    void prependReversed(std::shared_ptr<const ResultSet> part);

    int columnCount() const override;
    const Column& column(int index) const override;
    qsizetype rowCount() const override { return m_rows; }
    using DataSet::value;
    Value value(qsizetype row, int column) const override;
    bool isNull(qsizetype row, int column) const override;
    QByteArrayView rawBytes(qsizetype row, int column) const;

private:
    struct Part {
        std::shared_ptr<const ResultSet> rows;
        bool reversed = false;
    };
    std::vector<Part> m_parts;
    std::vector<qsizetype> m_starts; // the first row of each part
    qsizetype m_rows = 0;
    std::pair<const ResultSet*, qsizetype> locate(qsizetype row) const;
};

// The table model of every grid: the rows of a list with a column list. Cells are decoded only when a
// view asks for them. The row colours come from a hook; the sort column is painted HighlightColour.
// Rows may come in parts (appendRows); while a part is still to come, canFetchMore asks the source.
// A list opened in its middle holds a run of rows and knows how many come before them: those rows
// above are counted but not read yet (empty cells, NULL values) until prependRows brings them.
class ResultSetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit ResultSetModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

    void setColumns(QList<GridColumn> columns); // empty: every field of the result, titled by name
    const QList<GridColumn>& columns() const { return m_columns; }
    void setColumnFormat(const QString& field, const QString& format);
    void setResult(ResultSet result);
    void setRows(std::shared_ptr<const ResultSet> first); // the list's first part, as a new list
    void appendRows(std::shared_ptr<const ResultSet> part);
    // The rows held are preceded by n rows not read yet (n only grows from 0 this way).
    void setRowsAbove(int n);
    int rowsAbove() const { return m_above; }
    bool isHeld(int row) const { return row >= m_above && row < rowCount(); }
    // Rows read backwards from the first row held (nearest first) take the places above it; top: no
    // rows are above these (the places left over go).
    void prependRows(std::shared_ptr<const ResultSet> reversed, bool top);
    // The rows held, from row rowsAbove() on.
    const RowSegments& result() const { return m_result; }

    // Where further rows come from: whether there are any, and a request for them (answered later by
    // appendRows). Without a source the rows held are the whole list.
    struct MoreRows {
        std::function<bool()> available;
        std::function<void()> request;
    };
    void setMoreRows(MoreRows source) { m_more = std::move(source); }
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;
    // The whole list, read at once: the rows held when none are still to come, else what the reader
    // (set by the list) reads. Exports and prints go through here.
    using WholeReader = std::function<std::shared_ptr<const DataSet>()>;
    void setWholeReader(WholeReader reader) { m_wholeReader = std::move(reader); }
    std::shared_ptr<const DataSet> wholeResult() const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    Value value(int row, const QString& field) const;     // NULL outside the rows
    QString displayText(int row, int column) const;       // as the grid shows it
    QString displayTextOfField(int row, int field) const; // a field of the result by its index
    int fieldIndex(int column) const;                     // the result's column of a grid column
    // The first row from `from` on with that value, -1.
    int locate(const QString& field, const Value& key, int from = 0) const;
    // The first row from `from` on whose field begins with text, -1 when none.
    int firstRowStartingWith(const QString& field, const QString& text, int from = 0) const;

    void setHighlightedColumn(int column);
    int highlightedColumn() const { return m_highlight; }
    // Background of a cell of an unselected row; an invalid colour keeps the grid's own.
    using BackgroundHook = std::function<QColor(int row, int column)>;
    void setBackgroundHook(BackgroundHook hook) { m_background = std::move(hook); }
    // Text colour of a cell; selected tells whether the row is selected.
    using ForegroundHook = std::function<QColor(int row, int column, bool selected)>;
    void setForegroundHook(ForegroundHook hook) { m_foreground = std::move(hook); }
    QColor background(int row, int column) const;
    QColor foreground(int row, int column, bool selected) const;

private:
    RowSegments m_result;
    int m_above = 0;
    MoreRows m_more;
    WholeReader m_wholeReader;
    QList<GridColumn> m_columns;
    QList<GridColumn> m_requested;
    QList<int> m_fieldOfColumn;
    int m_highlight = 0;
    BackgroundHook m_background;
    ForegroundHook m_foreground;
    void bindColumns();
};

// Displays a value of a column type with a format of GridColumn.
QString FormatValue(const Value& v, const QString& format);
