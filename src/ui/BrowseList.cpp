#include "BrowseList.h"

#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPointer>
#include <QTableView>

#include <algorithm>
#include <cmath>

void GridDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    auto* model = qobject_cast<const ResultSetModel*>(index.model());
    if (!model) return;
    const bool selected = option->state & QStyle::State_Selected;
    const QColor text = model->foreground(index.row(), index.column(), selected);
    if (text.isValid()) {
        option->palette.setColor(QPalette::Text, text);
        option->palette.setColor(QPalette::HighlightedText, text);
    }
}

void SetUpBrowseGrid(QTableView* grid) {
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setAlternatingRowColors(false);
    grid->setWordWrap(false);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    grid->horizontalHeader()->setSectionsClickable(true);
    grid->horizontalHeader()->setHighlightSections(false);
    grid->horizontalHeader()->setStretchLastSection(false);
    grid->setItemDelegate(new GridDelegate(grid));
    // Keep the selection visible when the grid loses the focus.
    QPalette p = grid->palette();
    p.setColor(QPalette::Inactive, QPalette::Highlight, p.color(QPalette::Active, QPalette::Highlight));
    p.setColor(QPalette::Inactive, QPalette::HighlightedText,
               p.color(QPalette::Active, QPalette::HighlightedText));
    grid->setPalette(p);
}

namespace {

bool isNumberOrDate(ColumnType type) {
    switch (type) {
    case ColumnType::Integer:
    case ColumnType::BigInt:
    case ColumnType::Double:
    case ColumnType::Decimal:
    case ColumnType::Date:
    case ColumnType::Time:
    case ColumnType::DateTime:
        return true;
    default:
        return false;
    }
}

// The widths the whole values of a grid's columns need, measured once per set of rows and font, and
// the shares the grid was last fitted by, to fit it again when its rows change.
class WholeWidths : public QObject {
public:
    explicit WholeWidths(QTableView* grid) : QObject(grid), m_grid(grid) { setObjectName(Name); }

    static WholeWidths* of(QTableView* grid) {
        auto* w = dynamic_cast<WholeWidths*>(grid->findChild<QObject*>(Name, Qt::FindDirectChildrenOnly));
        return w ? w : new WholeWidths(grid);
    }

    int width(int column) {
        auto* model = qobject_cast<ResultSetModel*>(m_grid->model());
        if (!model) return 0;
        watch(model);
        if (m_font != m_grid->font()) {
            m_widths.clear();
            m_font = m_grid->font();
        }
        if (const auto it = m_widths.constFind(column); it != m_widths.cend()) return *it;
        return m_widths[column] = measure(*model, column);
    }

    void remember(const QList<double>& shares, int margin, WidthRounding rounding, int giver) {
        m_shares = shares;
        m_margin = margin;
        m_rounding = rounding;
        m_giver = giver;
    }

private:
    void watch(ResultSetModel* model) {
        if (model == m_model) return;
        if (m_model) disconnect(m_model, nullptr, this, nullptr);
        m_model = model;
        m_widths.clear();
        connect(model, &QAbstractItemModel::modelReset, this, &WholeWidths::rowsChanged);
        connect(model, &QAbstractItemModel::layoutChanged, this, &WholeWidths::rowsChanged);
        connect(model, &QAbstractItemModel::dataChanged, this, &WholeWidths::rowsChanged);
    }

    void rowsChanged() {
        m_widths.clear();
        if (!m_shares.isEmpty()) ApplyWidthShares(m_grid, m_shares, m_margin, m_rounding, m_giver);
    }

    // Lists run to a hundred thousand rows: the stored bytes pick the rows worth measuring (the
    // longest values; a mask or a money format lengthens every value alike) and show a letter cheaply.
    int measure(const ResultSetModel& model, int column) const {
        const int field = model.fieldIndex(column);
        const ResultSet& result = model.result();
        if (field < 0 || field >= result.columnCount() || column >= model.columns().size()) return 0;
        const ColumnType type = result.column(field).type;
        const bool typed = isNumberOrDate(type) || !model.columns()[column].format.isEmpty();
        if (!typed && type != ColumnType::Text) return 0;
        constexpr qsizetype MostMeasured = 64;
        qsizetype longest = -1;
        QList<qsizetype> rows; // the first ones with the longest stored value
        for (qsizetype row = 0; row < result.rowCount(); ++row) {
            if (result.isNull(row, field)) continue;
            const QByteArrayView bytes = result.rawBytes(row, field);
            // A letter (an accented one is a byte above ASCII): a text of words, which may be cut.
            if (!typed && std::any_of(bytes.begin(), bytes.end(), [](char c) {
                    const auto u = static_cast<unsigned char>(c);
                    return u >= 0x80 || (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
                }))
                return 0;
            if (bytes.size() > longest) {
                longest = bytes.size();
                rows.clear();
            }
            if (bytes.size() == longest && rows.size() < MostMeasured) rows << row;
        }
        const QFontMetrics metrics(m_grid->font());
        qsizetype widest = -1;
        int widestWidth = -1;
        for (qsizetype row : rows)
            if (const int w = metrics.horizontalAdvance(model.displayText(static_cast<int>(row), column));
                w > widestWidth) {
                widestWidth = w;
                widest = row;
            }
        if (widest < 0) return 0;
        // The cell as the grid's delegate lays it out (its margins), and the grid line.
        QStyleOptionViewItem option;
        option.initFrom(m_grid);
        option.font = m_grid->font();
        option.fontMetrics = metrics;
        return m_grid->itemDelegate()
                   ->sizeHint(option, model.index(static_cast<int>(widest), column))
                   .width() +
               1;
    }

    static inline const QString Name = QStringLiteral("wholeWidths");
    QTableView* m_grid;
    QPointer<ResultSetModel> m_model;
    QFont m_font;
    QHash<int, int> m_widths;
    QList<double> m_shares;
    int m_margin = 0;
    WidthRounding m_rounding = WidthRounding::HalfEven;
    int m_giver = -1;
};

int leastWidth(QTableView* grid, int column) {
    return std::max(grid->horizontalHeader()->sectionSizeHint(column), WholeWidths::of(grid)->width(column));
}

} // namespace

void SetColumnWidth(QTableView* grid, int column, int width) {
    grid->setColumnWidth(column, std::max(width, leastWidth(grid, column)));
}

void ApplyWidthShares(QTableView* grid, const QList<double>& shares, int margin, WidthRounding rounding,
                      int giver) {
    WholeWidths::of(grid)->remember(shares, margin, rounding, giver);
    const double base = std::max(0, grid->width() - margin);
    int lacking = 0; // what the columns need beyond their shares
    for (int i = 0; i < shares.size(); ++i) {
        const double w = base * shares[i];
        const int share =
            static_cast<int>(rounding == WidthRounding::HalfEven ? std::nearbyint(w) : std::trunc(w));
        const int least = leastWidth(grid, i);
        if (i != giver) lacking += std::max(0, least - share);
        grid->setColumnWidth(i, std::max(share, least));
    }
    if (giver >= 0 && giver < shares.size())
        grid->setColumnWidth(giver, std::max(grid->columnWidth(giver) - lacking, leastWidth(grid, giver)));
}

BrowseList::BrowseList(Connection& db, QTableView* grid, const QStringList& sqlLines, QObject* parent,
                       ResultSetModel* model)
    : QObject(parent ? parent : grid), m_db(db), m_grid(grid), m_model(model ? model : new ResultSetModel),
      m_query(sqlLines) {
    m_model->setParent(this);
    m_grid->setModel(m_model);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit currentRowChanged(); });
}

void BrowseList::open() {
    m_model->setResult(m_db.query(m_query.sql()));
    m_open = true;
    setCurrentRow(rowCount() > 0 ? 0 : -1);
    emit currentRowChanged();
}

void BrowseList::close() {
    m_model->setResult(ResultSet());
    m_open = false;
}

void BrowseList::reread() {
    const int row = currentRow();
    m_model->setResult(m_db.query(m_query.sql()));
    m_open = true;
    const int n = static_cast<int>(rowCount());
    setCurrentRow(n == 0 ? -1 : std::clamp(row < 0 ? 0 : row, 0, n - 1));
    emit currentRowChanged();
}

void BrowseList::setWhere(const QString& condition) {
    m_query.replaceWhere(condition);
    open();
}

void BrowseList::setOrderBy(const QString& field) {
    m_query.replaceOrderBy(field);
    open();
}

bool BrowseList::locate(const QString& field, const Value& key) {
    const int row = m_model->locate(field, key);
    if (row < 0) return false;
    setCurrentRow(row);
    return true;
}

bool BrowseList::locateStartingWith(const QString& field, const QString& text) {
    const int row = m_model->firstRowStartingWith(field, text);
    if (row < 0) return false;
    setCurrentRow(row);
    return true;
}

int BrowseList::currentRow() const {
    const QModelIndex i = m_grid->selectionModel()->currentIndex();
    return i.isValid() && i.row() < rowCount() ? i.row() : -1;
}

void BrowseList::setCurrentRow(int row) {
    if (row < 0 || row >= rowCount()) {
        m_grid->selectionModel()->clear();
        return;
    }
    const QModelIndex i = m_model->index(row, std::max(0, m_grid->currentIndex().column()));
    m_grid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    m_grid->scrollTo(i);
}
