#include "BrowseList.h"

#include "ListReader.h"
#include "Messages.h"

#include <QEventLoop>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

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
        connect(model, &QAbstractItemModel::rowsInserted, this, &WholeWidths::rowsChanged);
    }

    void rowsChanged() {
        m_widths.clear();
        if (!m_shares.isEmpty()) ApplyWidthShares(m_grid, m_shares, m_margin, m_rounding, m_giver);
    }

    // Lists run to a hundred thousand rows: the stored bytes pick the rows worth measuring (the
    // longest values; a mask or a money format lengthens every value alike) and show a letter cheaply.
    int measure(const ResultSetModel& model, int column) const {
        const int field = model.fieldIndex(column);
        const RowSegments& result = model.result();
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

namespace {
// How long opening a list waits for a quick answer before it returns with the rows still to come: a
// list the server answers at once shows without a moment of an empty grid, and the caller finds its
// rows. Nothing else runs meanwhile; a slower answer comes through the event loop.
constexpr int SettleMs = 40;

bool StartsWithWord(const QString& line, QLatin1StringView word) {
    return line.trimmed().startsWith(word, Qt::CaseInsensitive);
}
} // namespace

BrowseList::BrowseList(Connection& db, QTableView* grid, const QStringList& sqlLines, QObject* parent,
                       ResultSetModel* model)
    : QObject(parent ? parent : grid), m_db(db), m_grid(grid), m_model(model ? model : new ResultSetModel),
      m_query(sqlLines), m_reader(new ListReader(db, this)), m_waitTimer(new QTimer(this)),
      m_waitNotice(new QLabel(grid)) {
    m_model->setParent(this);
    m_grid->setModel(m_model);
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit currentRowChanged(); });
    m_model->setMoreRows({[this] { return m_open && !m_complete && !m_firstPending; },
                          [this] {
                              if (!m_partPending && !m_firstPending && !m_complete) requestPart();
                          }});
    m_model->setWholeReader([this]() -> std::shared_ptr<const DataSet> {
        return std::make_shared<const ResultSet>(m_db.query(m_query.sql()));
    });
    connect(m_reader, &ListReader::rowsRead, this, &BrowseList::partRead);
    connect(m_reader, &ListReader::countRead, this, [this](qint64 n) {
        answered();
        // Rows read meanwhile beyond the count (another workstation added some) are not left out.
        m_total = std::max<qsizetype>(n, m_model->rowCount());
        emit currentRowChanged();
    });
    connect(m_reader, &ListReader::failed, this, &BrowseList::failed);

    m_waitTimer->setSingleShot(true);
    m_waitTimer->setInterval(WaitNoticeMs);
    connect(m_waitTimer, &QTimer::timeout, this, [this] {
        m_waitNotice->adjustSize();
        m_waitNotice->move((m_grid->width() - m_waitNotice->width()) / 2,
                           (m_grid->height() - m_waitNotice->height()) / 2);
        m_waitNotice->show();
        m_waitNotice->raise();
    });
    m_waitNotice->setObjectName(u"WaitNotice"_s);
    m_waitNotice->setText(u"Az adatbázis-kiszolgáló még dolgozik, várakozás a válaszára…"_s);
    m_waitNotice->setFrameShape(QFrame::Box);
    m_waitNotice->setMargin(8);
    m_waitNotice->setAutoFillBackground(true);
    m_waitNotice->hide();
}

BrowseList::~BrowseList() = default;

QString BrowseList::pagedBase() const {
    QStringList lines = m_query.lines();
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    QString last = lines.isEmpty() ? QString() : lines.takeLast().trimmed();
    while (last.endsWith(u';'))
        last.chop(1);
    // Rows of equal sort value are told apart by the key, so that every part continues where the one
    // before it ended.
    if (StartsWithWord(last, "ORDER"_L1)) {
        const QString order = last.mid(last.indexOf(u"BY"_s, 0, Qt::CaseInsensitive) + 2).trimmed();
        if (order.compare(m_key, Qt::CaseInsensitive) != 0) last += u", "_s + m_key;
    } else {
        lines << last;
        last = u"ORDER BY "_s + m_key;
    }
    lines << last;
    return lines.join(u'\n');
}

QString BrowseList::firstPartSql() const {
    if (m_key.isEmpty()) return m_query.sql();
    return pagedBase() + u"\nLIMIT %1;"_s.arg(FirstPart);
}

void BrowseList::start(Target target, int row) {
    m_reader->newGeneration();
    m_open = true;
    m_loading = m_firstPending = true;
    m_partPending = false;
    m_complete = false;
    m_total = -1;
    m_target = target;
    m_targetRow = row;
    m_searchedTo = 0;
    requestSent();
    m_reader->readRows(firstPartSql());
    m_reader->takeQuickAnswer(SettleMs);
}

void BrowseList::requestPart() {
    m_partPending = true;
    requestSent();
    m_reader->readRows(pagedBase() + u"\nLIMIT %1, %2;"_s.arg(m_model->rowCount()).arg(Part));
}

void BrowseList::partRead(std::shared_ptr<const ResultSet> rows) {
    answered();
    const qsizetype n = rows->rowCount();
    const int wanted = m_firstPending ? FirstPart : Part;
    const int previous = m_firstPending ? -1 : currentRow();
    if (m_firstPending) {
        m_model->setRows(std::move(rows));
        m_firstPending = false;
    } else {
        m_model->appendRows(std::move(rows));
        m_partPending = false;
    }
    m_complete = m_key.isEmpty() || n < wanted;
    if (m_complete) {
        m_total = m_model->rowCount();
    } else if (previous < 0 && m_total < 0) {
        requestSent();
        QString base = m_query.sql().trimmed();
        while (base.endsWith(u';'))
            base.chop(1);
        QStringList lines = base.split(u'\n');
        if (lines.size() > 1 && StartsWithWord(lines.last(), "ORDER"_L1)) lines.removeLast();
        m_reader->readCount(u"SELECT COUNT(*) FROM (\n"_s + lines.join(u'\n') + u"\n) AS listed;"_s);
    }
    if (previous >= 0 && !m_complete && !m_loading && m_grid->isVisible()) {
        // The grid stood at the end of what it held: the next part comes before it is asked for.
        const int lastShown = m_grid->rowAt(m_grid->viewport()->height() - 1);
        if (lastShown < 0 || lastShown >= m_model->rowCount() - FirstPart) requestPart();
    }
    if (previous < 0) {
        // The first rows: the cursor starts on the first row, the status shows at once.
        setCurrentRow(m_model->rowCount() > 0 ? 0 : -1);
        emit currentRowChanged();
    }
    if (m_loading && settleTarget()) finishLoading();
}

bool BrowseList::settleTarget() {
    const int n = m_model->rowCount();
    int found = -1;
    switch (m_target) {
    case Target::First:
        return true;
    case Target::Row:
        if (m_targetRow < n || m_complete) {
            setCurrentRow(n == 0 ? -1 : std::clamp(m_targetRow, 0, n - 1));
            emit currentRowChanged();
            return true;
        }
        break;
    case Target::Key:
        found = m_model->locate(m_targetField, m_targetKey, m_searchedTo);
        break;
    case Target::Prefix:
        found = m_model->firstRowStartingWith(m_targetField, m_targetText, m_searchedTo);
        break;
    }
    if (found >= 0) {
        setCurrentRow(found);
        return true;
    }
    m_searchedTo = n;
    if (m_complete) return true; // not there: the cursor stays where it is
    if (!m_partPending) requestPart();
    return false;
}

void BrowseList::finishLoading() {
    m_loading = false;
    emit loaded();
}

void BrowseList::failed(const QString& message) {
    answered();
    m_loading = m_firstPending = m_partPending = false;
    m_complete = true;
    if (m_total < 0) m_total = m_model->rowCount();
    if (m_onError)
        m_onError(message);
    else
        ShowGeneralError(message);
}

void BrowseList::requestSent() {
    if (!m_waitTimer->isActive() && !m_waitNotice->isVisible()) m_waitTimer->start();
}

void BrowseList::answered() {
    if (m_reader->busy()) return;
    m_waitTimer->stop();
    m_waitNotice->hide();
}

void BrowseList::open() {
    start(Target::First);
}

void BrowseList::close() {
    m_reader->newGeneration();
    answered();
    m_loading = m_firstPending = m_partPending = false;
    m_complete = true;
    m_model->setResult(ResultSet());
    m_total = -1;
    m_open = false;
}

void BrowseList::reread() {
    const int row = currentRow();
    start(Target::Row, row < 0 ? 0 : row);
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
    m_targetField = field;
    m_targetKey = key;
    m_target = Target::Key; // also over a re-read still looking for its row number
    m_searchedTo = 0;
    if (m_firstPending) return false; // looked for when the rows come
    const bool wasLoading = m_loading;
    m_loading = true;
    if (settleTarget()) {
        m_loading = false;
        if (wasLoading) emit loaded();
        return currentRow() >= 0 && m_model->locate(field, key, currentRow()) == currentRow();
    }
    return false;
}

bool BrowseList::locateStartingWith(const QString& field, const QString& text) {
    m_targetField = field;
    m_targetText = text;
    m_target = Target::Prefix;
    m_searchedTo = 0;
    if (m_firstPending) return false;
    const bool wasLoading = m_loading;
    m_loading = true;
    const int before = currentRow();
    if (settleTarget()) {
        m_loading = false;
        if (wasLoading) emit loaded();
        return currentRow() != before || m_model->firstRowStartingWith(field, text, before) == before;
    }
    return false;
}

bool BrowseList::isReading() const {
    return m_loading || m_partPending || m_reader->busy();
}

QString BrowseList::positionText() const {
    if (countKnown() || !m_open) return RecordPositionText(rowCount(), currentRow());
    return QStringLiteral("%1+: %2").arg(m_model->rowCount()).arg(currentRow() + 1);
}

int BrowseList::currentRow() const {
    const QModelIndex i = m_grid->selectionModel()->currentIndex();
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : -1;
}

void BrowseList::setCurrentRow(int row) {
    if (row < 0 || row >= m_model->rowCount()) {
        m_grid->selectionModel()->clear();
        return;
    }
    const QModelIndex i = m_model->index(row, std::max(0, m_grid->currentIndex().column()));
    m_grid->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    m_grid->scrollTo(i);
}
