#pragma once

#include "ResultSetModel.h"
#include "db/QueryHelpers.h"

#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>

class QTableView;
class QLineEdit;

// Paints the text colours the model's hook chooses, also in selected rows.
class GridDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// A read-only browse grid (whole rows, selection kept visible) set up the one way every list uses.
void SetUpBrowseGrid(QTableView* grid);

// A column's width, but never narrower than its title needs, nor than its widest value when the column
// holds codes, dates, numbers or money (a number, date or formatted column, or a text column none of
// whose values has a letter: TAJ, phone, examination numbers): those are read whole, not guessed at.
void SetColumnWidth(QTableView* grid, int column, int width);
// Widths from shares of the grid's width less a margin; rounded half to even, or cut to whole pixels
// (each at least as SetColumnWidth allows). What the columns need beyond their shares is taken from
// the giver column when one is named (down to its own least width), otherwise the grid scrolls. The
// grid keeps the shares: new rows (a search, a re-read) are fitted again.
enum class WidthRounding { HalfEven, Truncate };
void ApplyWidthShares(QTableView* grid, const QList<double>& shares, int margin, WidthRounding rounding,
                      int giver = -1);

class ListReader;
class QLabel;
class QTimer;

// A searchable, sortable list: a ListQuery on a connection shown in a grid through a ResultSetModel.
// Every list of the program is one of these: it re-reads keeping the row, moves to a key, and tells
// when the current row changes.
// The rows are read off the window's thread (ListReader), so the window paints and takes keys while the
// server works. A list with a key column reads its rows in parts: the first screen first, then a part
// more whenever the grid scrolls to the end of what it holds, and its count beside; a list without one
// reads its whole result at once. Asking anew (a search, a sort, a re-read) drops what the previous
// request would still have brought. A request unanswered for a few seconds is shown over the grid.
class BrowseList : public QObject {
    Q_OBJECT
public:
    // model: the grid's model when it is not a plain ResultSetModel (the list takes it over).
    BrowseList(Connection& db, QTableView* grid, const QStringList& sqlLines, QObject* parent = nullptr,
               ResultSetModel* model = nullptr);
    ~BrowseList() override;

    ResultSetModel* model() const { return m_model; }
    QTableView* grid() const { return m_grid; }
    ListQuery& query() { return m_query; }
    QString sql() const { return m_query.sql(); }
    Connection& db() const { return m_db; }

    // The column that tells the rows apart: with it the list reads in parts, ordered by the ORDER BY
    // line and then by the key.
    void setKeyColumn(const QString& key) { m_key = key; }
    // A statement giving a value that no key of the list is below (the least key of a wider set of
    // rows, read from an index), empty for none: the first part then starts there instead of
    // walking past the keys below it.
    void setKeyLowerBound(const QString& sql) { m_keyLowerBound = sql; }
    const QString& keyColumn() const { return m_key; }

    void open();  // runs the query; the first row becomes current
    void close(); // forgets the rows
    bool isOpen() const { return m_open; }
    void reread();                                       // same text, the same row number (or the last row)
    void setWhere(const QString& condition);             // replaces the WHERE line and opens again
    void setOrderBy(const QString& field);               // replaces the ORDER BY line and opens again
    bool locate(const QString& field, const Value& key); // the cursor to that row when it exists
    // The cursor to the first row whose field begins with text (letters without regard to case);
    // nothing happens when none does.
    bool locateStartingWith(const QString& field, const QString& text);
    // A search: the WHERE line replaced and the list opened with the cursor on the first row whose
    // field begins with text (on the first row when none does, or when text is empty). A list sorted
    // by that text field opens where that row stands, without reading the rows before it.
    void setWhereStartingWith(const QString& condition, const QString& field, const QString& text);

    int currentRow() const; // -1 in an empty list
    void setCurrentRow(int row);
    Value current(const QString& field) const { return m_model->value(currentRow(), field); }
    // The rows of the list: its count once known, until then the rows read so far.
    qsizetype rowCount() const { return m_total >= 0 ? m_total : m_model->rowCount(); }
    bool countKnown() const { return m_total >= 0; }
    // "rows: current"; while the list is still being counted, the rows read so far followed by "+"
    // (and "…" for the row while the rows above the current one are still being counted).
    QString positionText() const;

    // True from asking the server until the first rows are shown and the cursor stands where it was
    // asked to go.
    bool isLoading() const { return m_loading; }
    bool isReading() const; // a request to the server is unanswered
    // The statement of the first part as it goes to the server.
    QString firstPartSql() const;
    // Errors of the server reach this; by default the general error report. The list keeps its rows.
    void setErrorHandler(std::function<void(const QString&)> handler) { m_onError = std::move(handler); }
    static constexpr int FirstPart = 64;      // rows of the first read: a screen and some
    static constexpr int Part = 512;          // rows of each further read as the grid scrolls
    static constexpr int LargestPart = 65536; // reading towards a row far down
    // How long a request may wait before the grid says that it waits.
    static constexpr int WaitNoticeMs = 3000;

signals:
    void currentRowChanged();
    void loaded(); // the first rows are shown, the cursor stands where it was asked to go

private:
    enum class Target { First, Row, Key, Prefix };
    // What an answer of rows brings, in the order of the requests.
    enum class Reading { First, Part, Bound, Above };
    // A new read of the list: older answers are dropped, what was known of the list is forgotten.
    void beginReading(Target target, bool jumping);
    void start(Target target, int row = 0);
    void requestPart();
    void partRead(std::shared_ptr<const ResultSet> rows);
    void countRead(qint64 count, qint64 fromBound);
    // Reading from a row on (keyset): the ORDER BY column as the rows name it, empty when the list
    // reads by row number instead.
    QString orderColumn() const;
    // The rows after (or before) a row held, in the list's order; empty when it cannot be said.
    QString keysetCondition(int row, bool after) const;
    // examined: the most rows the server looks at (0: no limit).
    QString pagedSql(const QString& condition, bool descending, int limit, int examined = 0) const;
    QString countSql(const QString& fromBound) const;
    bool canJumpTo(const QString& field, const QString& text) const;
    void startJump(const QString& field, const QString& text);
    void boundRead(std::shared_ptr<const ResultSet> rows);
    void requestAbove();
    void fetchAboveIfShown();
    void aboveRead(std::shared_ptr<const ResultSet> rows);
    void post(Reading reading, const QString& sql);
    void failed(const QString& message);
    bool settleTarget(); // true when the cursor reached its target or it cannot be reached
    void finishLoading();
    void requestSent();
    void answered();
    QString pagedBase() const;

    Connection& m_db;
    QTableView* m_grid;
    ResultSetModel* m_model;
    ListQuery m_query;
    bool m_open = false;
    QString m_key;
    ListReader* m_reader;
    // The request of the current generation.
    bool m_loading = false;
    bool m_firstPending = false; // the first part is not in yet
    bool m_partPending = false;
    bool m_complete = true;
    bool m_countPending = false;
    // Opened in its middle: the rows before the first one held are still being counted.
    bool m_jumping = false;
    bool m_shortBefore = false; // the list held few rows before the search that opened it in its middle
    bool m_firstCapped = false; // the first part stopped after JumpExamined rows: the end is not known
    static constexpr int JumpExamined = 4096;
    QString m_keyLowerBound;
    int m_aboveSize = 0;       // rows asked for by the read above under way, 0 when none is
    QList<Reading> m_expected; // the answers of rows still to come, in order
    qsizetype m_total = -1;
    Target m_target = Target::First;
    int m_targetRow = 0;
    QString m_targetField;
    Value m_targetKey;
    QString m_targetText;
    int m_searchedTo = 0;    // rows already looked through for the target
    int m_partSize = Part;   // rows asked for by the part under way
    int m_targetPart = Part; // reading towards a target: each part twice the one before
    std::function<void(const QString&)> m_onError;
    QTimer* m_waitTimer;
    QPointer<QLabel> m_waitNotice; // on the grid, which may outlive the list or go first
};
