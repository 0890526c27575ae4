#include "BrowseList.h"

#include "ListReader.h"
#include "Messages.h"
#include "core/Codec.h"
#include "core/SqlText.h"

#include <QEventLoop>
#include <QHash>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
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
            if (const int w = metrics.horizontalAdvance(
                    model.displayText(model.rowsAbove() + static_cast<int>(row), column));
                w > widestWidth) {
                widestWidth = w;
                widest = model.rowsAbove() + row;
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
    connect(m_reader, &ListReader::rowsRead, this, [this](std::shared_ptr<const ResultSet> rows) {
        const Reading reading = m_expected.isEmpty() ? Reading::Part : m_expected.takeFirst();
        switch (reading) {
        case Reading::Bound:
            boundRead(std::move(rows));
            break;
        case Reading::Above:
            aboveRead(std::move(rows));
            break;
        default:
            partRead(std::move(rows));
        }
    });
    connect(m_reader, &ListReader::countRead, this, &BrowseList::countRead);
    connect(m_reader, &ListReader::failed, this, &BrowseList::failed);
    // Rows above the ones held are read when the grid shows them.
    connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, &BrowseList::fetchAboveIfShown);

    m_waitTimer->setSingleShot(true);
    m_waitTimer->setInterval(WaitNoticeMs);
    connect(m_waitTimer, &QTimer::timeout, this, [this] {
        if (!m_waitNotice) return;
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

BrowseList::~BrowseList() {
    delete m_waitNotice; // another list may take over the grid
}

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

namespace {
// The conditions added to a list's statement name the columns of one table or view read whole.
bool ReadsWholeTable(const QStringList& lines) {
    static const QRegularExpression wholeTable(u"^\\s*SELECT\\s+\\*\\s+FROM\\s+\\w+\\s*$"_s,
                                               QRegularExpression::CaseInsensitiveOption);
    return !lines.isEmpty() && wholeTable.match(lines.first()).hasMatch();
}
} // namespace

QString BrowseList::orderColumn() const {
    if (m_key.isEmpty()) return {};
    const QStringList& lines = m_query.lines();
    if (!ReadsWholeTable(lines)) return {};
    QString order;
    for (const QString& line : lines)
        if (StartsWithWord(line, "ORDER"_L1)) order = line.trimmed();
    if (order.isEmpty()) return m_key;
    order = order.mid(order.indexOf(u"BY"_s, 0, Qt::CaseInsensitive) + 2).trimmed();
    while (order.endsWith(u';'))
        order.chop(1);
    order = order.trimmed();
    static const QRegularExpression word(u"^\\w+$"_s);
    if (!word.match(order).hasMatch()) return {};
    bool number = false;
    const int n = order.toInt(&number);
    if (number) {
        const RowSegments& result = m_model->result();
        return n >= 1 && n <= result.columnCount() ? result.column(n - 1).name : QString();
    }
    return order;
}

namespace {
QString Literal(const Value& v) {
    return IsNumericType(v.type()) ? v.text() : SqlQuote(v.text());
}
} // namespace

QString BrowseList::keysetCondition(int row, bool after) const {
    const QString column = orderColumn();
    if (column.isEmpty() || !m_model->isHeld(row)) return {};
    const Value key = m_model->value(row, m_key);
    if (key.isNull()) return {};
    const QString k = Literal(key);
    const QString next = (after ? u" > "_s : u" < "_s);
    if (column.compare(m_key, Qt::CaseInsensitive) == 0) return m_key + next + k;
    const Value v = m_model->value(row, column);
    // NULLs come first in the list's order.
    if (v.isNull())
        return after ? u"(%1 IS NOT NULL OR (%1 IS NULL AND %2 > %3))"_s.arg(column, m_key, k)
                     : u"(%1 IS NULL AND %2 < %3)"_s.arg(column, m_key, k);
    const QString l = Literal(v);
    return after ? u"(%1 > %2 OR (%1 = %2 AND %3 > %4))"_s.arg(column, l, m_key, k)
                 : u"(%1 < %2 OR (%1 = %2 AND %3 < %4) OR %1 IS NULL)"_s.arg(column, l, m_key, k);
}

QString BrowseList::pagedSql(const QString& condition, bool descending, int limit, int examined) const {
    QStringList lines = pagedBase().split(u'\n');
    if (descending) {
        const QString column = orderColumn();
        lines.last() = column.compare(m_key, Qt::CaseInsensitive) == 0
                           ? u"ORDER BY %1 DESC"_s.arg(m_key)
                           : u"ORDER BY %1 DESC, %2 DESC"_s.arg(column, m_key);
    }
    if (!condition.isEmpty()) {
        bool placed = false;
        for (QString& line : lines)
            if (StartsWithWord(line, "WHERE"_L1)) {
                line = u"WHERE ("_s + line.trimmed().mid(5).trimmed() + u")\n  AND "_s + condition;
                placed = true;
                break;
            }
        if (!placed) lines.insert(1, u"WHERE "_s + condition);
    }
    if (examined > 0) return lines.join(u'\n') + u"\nLIMIT %1 ROWS EXAMINED %2;"_s.arg(limit).arg(examined);
    return lines.join(u'\n') + u"\nLIMIT %1;"_s.arg(limit);
}

QString BrowseList::countSql(const QString& fromBound) const {
    QString base = m_query.sql().trimmed();
    while (base.endsWith(u';'))
        base.chop(1);
    QStringList lines = base.split(u'\n');
    if (lines.size() > 1 && StartsWithWord(lines.last(), "ORDER"_L1)) lines.removeLast();
    const QString second =
        fromBound.isEmpty() ? QString() : u", COUNT(CASE WHEN "_s + fromBound + u" THEN 1 END)"_s;
    return u"SELECT COUNT(*)"_s + second + u" FROM (\n"_s + lines.join(u'\n') + u"\n) AS listed;"_s;
}

void BrowseList::post(Reading reading, const QString& sql) {
    m_expected << reading;
    requestSent();
    m_reader->readRows(sql);
}

QString BrowseList::firstPartSql() const {
    if (m_key.isEmpty()) return m_query.sql();
    return pagedBase() + u"\nLIMIT %1;"_s.arg(FirstPart);
}

void BrowseList::beginReading(Target target, bool jumping) {
    m_reader->newGeneration();
    m_expected.clear();
    m_open = true;
    m_loading = m_firstPending = true;
    m_partPending = false;
    m_countPending = false;
    m_jumping = jumping;
    m_firstCapped = false;
    m_aboveSize = 0;
    m_complete = false;
    m_total = -1;
    m_target = target;
}

void BrowseList::start(Target target, int row) {
    beginReading(target, false);
    m_targetRow = row;
    m_searchedTo = 0;
    m_targetPart = Part;
    if (!m_keyLowerBound.isEmpty() && !m_key.isEmpty() && ReadsWholeTable(m_query.lines()))
        post(Reading::Bound, m_keyLowerBound);
    else
        post(Reading::First, firstPartSql());
    m_reader->takeQuickAnswer(SettleMs);
}

void BrowseList::requestPart() {
    m_partPending = true;
    // Towards a row far down (a re-read keeping its row, a key, a search's first match) the parts
    // grow, so that the server reads a few large parts rather than one per screenful.
    m_partSize = Part;
    if (m_loading) {
        m_partSize = m_targetPart;
        m_targetPart = std::min(m_targetPart * 2, LargestPart);
    }
    // From the last row held on: the server starts where that row stands in the list's order
    // instead of counting its way there again.
    const QString after = keysetCondition(m_model->rowCount() - 1, true);
    if (!after.isEmpty())
        post(Reading::Part, pagedSql(after, false, m_partSize));
    else
        post(Reading::Part, pagedBase() + u"\nLIMIT %1, %2;"_s.arg(m_model->rowCount()).arg(m_partSize));
}

bool BrowseList::canJumpTo(const QString& field, const QString& text) const {
    if (text.isEmpty() || !Codec::latin2().canEncode(text)) return false;
    const QString column = orderColumn();
    if (column.isEmpty() || column.compare(field, Qt::CaseInsensitive) != 0 ||
        column.compare(m_key, Qt::CaseInsensitive) == 0)
        return false;
    // Text only: a number or a date is not ordered as its text is.
    const RowSegments& result = m_model->result();
    const int f = result.columnIndex(field);
    return f >= 0 && result.column(f).type == ColumnType::Text;
}

void BrowseList::startJump(const QString& field, const QString& text) {
    m_shortBefore = rowCount() <= Part;
    beginReading(Target::Prefix, true);
    m_targetField = field;
    m_targetText = text;
    m_searchedTo = 0;
    m_targetPart = Part;
    // The row itself, found by the server: among the values that begin with the text as the server
    // compares (an index range), the first whose letters are the text's but for their case, as the
    // list compares; the rows from it on come next.
    QString pattern = text;
    pattern.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
    QString base = m_query.sql().trimmed();
    while (base.endsWith(u';'))
        base.chop(1);
    QStringList lines = base.split(u'\n');
    if (lines.size() > 1 && StartsWithWord(lines.last(), "ORDER"_L1)) lines.removeLast();
    post(Reading::Bound,
         u"SELECT found.%1, found.%2 FROM (\n"_s.arg(field, m_key) + lines.join(u'\n') +
             u"\n) AS found\nWHERE found.%1 LIKE %3\n  AND CAST(CONVERT(UPPER(LEFT(found.%1, %4)) USING "
             u"latin2) AS BINARY) = "
             u"CAST(CONVERT(UPPER(%5) USING latin2) AS BINARY)\nORDER BY found.%1, found.%2\nLIMIT 1;"_s.arg(
                 field, m_key, SqlQuote(pattern + u'%'), QString::number(text.size()), SqlQuote(text)));
    m_reader->takeQuickAnswer(SettleMs);
}

void BrowseList::boundRead(std::shared_ptr<const ResultSet> rows) {
    answered();
    if (!m_jumping) {
        // The least key: the rows start there (no row is left out, none is below it).
        if (rows->rowCount() == 0 || rows->isNull(0, 0))
            post(Reading::First, firstPartSql());
        else
            post(Reading::First, pagedSql(m_key + u" >= "_s + Literal(rows->value(0, 0)), false, FirstPart));
        m_reader->takeQuickAnswer(SettleMs);
        return;
    }
    if (rows->rowCount() == 0 || rows->isNull(0, 0)) {
        // No row begins with the text: the list opens at its first row.
        start(Target::First);
        return;
    }
    // The target row and the rows after it, in the list's order.
    const QString column = orderColumn();
    const auto from = [&](const QString& table) {
        return u"(%1%2 > %3 OR (%1%2 = %3 AND %1%4 >= %5))"_s.arg(table, column, Literal(rows->value(0, 0)),
                                                                  m_key, Literal(rows->value(0, 1)));
    };
    // Few rows after it may hold the search's text, and the server would walk the whole rest of the
    // list to fill the screen: it stops after a few thousand, and the rest comes as the grid scrolls.
    m_firstCapped = true;
    post(Reading::First, pagedSql(from({}), false, FirstPart, JumpExamined));
    // The rows before it and all of them, counted in one reading.
    m_countPending = true;
    requestSent();
    m_reader->readCount(countSql(from(u"listed."_s)));
    m_reader->takeQuickAnswer(SettleMs);
}

void BrowseList::countRead(qint64 count, qint64 fromBound) {
    answered();
    m_countPending = false;
    if (m_jumping && fromBound >= 0) {
        m_jumping = false;
        // The places of the rows above, the cursor's row keeps its own (now counted) number.
        m_model->setRowsAbove(static_cast<int>(std::max<qint64>(0, count - fromBound)));
        const int row = currentRow();
        m_grid->doItemsLayout(); // the scroll range takes in the new rows before the grid scrolls
        if (row >= 0) m_grid->scrollTo(m_model->index(row, std::max(0, m_grid->currentIndex().column())));
    }
    // Rows read meanwhile beyond the count (another workstation added some) are not left out.
    m_total = std::max<qsizetype>(count, m_model->rowCount());
    emit currentRowChanged();
    fetchAboveIfShown();
}

void BrowseList::fetchAboveIfShown() {
    const int above = m_model->rowsAbove();
    if (!m_open || above == 0 || m_jumping || m_aboveSize > 0 || m_firstPending) return;
    const int top = std::max(0, m_grid->rowAt(0));
    // The grid shows (or is about to show) rows not read yet: everything from its top row down to
    // the rows held, in one reading as long as that is not too many.
    if (top >= above + FirstPart / 2 || !m_grid->isVisible()) return;
    requestAbove();
}

void BrowseList::requestAbove() {
    const int above = m_model->rowsAbove();
    const int top = std::max(0, m_grid->rowAt(0));
    const QString before = keysetCondition(above, false);
    if (before.isEmpty()) return;
    m_aboveSize = std::clamp(above - top + FirstPart, Part, LargestPart);
    post(Reading::Above, pagedSql(before, true, m_aboveSize));
}

void BrowseList::aboveRead(std::shared_ptr<const ResultSet> rows) {
    answered();
    const int before = m_model->rowCount();
    const bool top = rows->rowCount() < m_aboveSize;
    m_aboveSize = 0;
    m_model->prependRows(std::move(rows), top);
    if (m_total >= 0)
        m_total = std::max<qsizetype>(m_total + (m_model->rowCount() - before), m_model->rowCount());
    emit currentRowChanged();
    fetchAboveIfShown();
}

void BrowseList::partRead(std::shared_ptr<const ResultSet> rows) {
    answered();
    const qsizetype n = rows->rowCount();
    const int wanted = m_firstPending ? FirstPart : m_partSize;
    const int previous = m_firstPending ? -1 : currentRow();
    if (m_firstPending) {
        m_model->setRows(std::move(rows));
        m_firstPending = false;
    } else {
        m_model->appendRows(std::move(rows));
        m_partPending = false;
    }
    m_complete = m_key.isEmpty() || (n < wanted && !(previous < 0 && m_firstCapped));
    if (previous < 0) m_firstCapped = false;
    if (m_complete && !m_jumping) {
        if (m_model->rowsAbove() == 0 || m_total < 0)
            m_total = std::max(m_total, qsizetype(m_model->rowCount()));
    } else if (previous < 0 && m_total < 0 && !m_countPending) {
        m_countPending = true;
        requestSent();
        m_reader->readCount(countSql({}));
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
    // Opened in the middle of a short list: its count comes at once too.
    // (A list that was short before the search: a long one is not kept waiting for its count.)
    if (m_jumping && n < wanted && m_countPending && m_shortBefore) m_reader->takeQuickAnswer(SettleMs);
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
    if (m_complete) {
        // Opened where the text begins, yet no row there begins with it (the server's letters
        // are not the list's): the list opens at its first row.
        if (m_target == Target::Prefix && (m_jumping || m_model->rowsAbove() > 0)) {
            start(Target::First);
            return false;
        }
        return true; // not there: the cursor stays where it is
    }
    if (!m_partPending) requestPart();
    return false;
}

void BrowseList::finishLoading() {
    m_loading = false;
    emit loaded();
}

void BrowseList::failed(const QString& message) {
    answered();
    m_expected.clear();
    m_countPending = m_jumping = false;
    m_aboveSize = 0;
    m_loading = m_firstPending = m_partPending = false;
    m_complete = true;
    if (m_total < 0) m_total = m_model->rowCount();
    if (m_onError)
        m_onError(message);
    else
        ShowGeneralError(message);
}

void BrowseList::requestSent() {
    if (!m_waitTimer->isActive() && !(m_waitNotice && m_waitNotice->isVisible())) m_waitTimer->start();
}

void BrowseList::answered() {
    if (m_reader->busy()) return;
    m_waitTimer->stop();
    if (m_waitNotice) m_waitNotice->hide();
}

void BrowseList::open() {
    start(Target::First);
}

void BrowseList::close() {
    m_reader->newGeneration();
    m_expected.clear();
    m_countPending = m_jumping = false;
    m_aboveSize = 0;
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
    m_targetPart = Part;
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

void BrowseList::setWhereStartingWith(const QString& condition, const QString& field, const QString& text) {
    m_query.replaceWhere(condition);
    if (canJumpTo(field, text)) {
        startJump(field, text);
        return;
    }
    open();
    if (!text.isEmpty()) locateStartingWith(field, text);
}

bool BrowseList::locateStartingWith(const QString& field, const QString& text) {
    // Not among the rows held, and the list goes on: it opens anew where the text begins.
    if (!m_firstPending && canJumpTo(field, text) &&
        m_model->firstRowStartingWith(field, text, m_model->rowsAbove()) < 0 &&
        (!m_complete || m_model->rowsAbove() > 0)) {
        startJump(field, text);
        return false;
    }
    m_targetField = field;
    m_targetText = text;
    m_target = Target::Prefix;
    m_searchedTo = 0;
    m_targetPart = Part;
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
    if (m_jumping) return QStringLiteral("%1+: …").arg(m_model->rowCount());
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
