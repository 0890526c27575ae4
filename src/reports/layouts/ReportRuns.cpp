/*
 * Prepares reports for printing and renders them. Each Prepare function chooses a layout and
 * adjusts it: logo, period text, money format and totals, or text sizes. It then runs the main
 * query into qry and usually PracticeQuery into tbl, returning both in a PreparedReport. Named
 * :parameters in the SQL are filled in by BindParameters. PreparedReport::build streams pages from
 * PageBuilder into a sink, and pages and writePdf are two sinks over that one build. A findings
 * sheet may also carry key images, which build appends as a final picture page.
 */
#include "ReportRuns.h"

#include "Layouts.h"

#include "reports/model/ReportRender.h"

#include "core/Config.h"
#include "core/Dates.h"
#include "core/Errors.h"
#include "core/SqlText.h"
#include "core/TextRoutines.h"
#include "data/Examinations.h"
#include "data/Patients.h"
#include "data/SchemaSteps.h"
#include "db/QueryHelpers.h"

#include <QDir>

#include <QImageReader>
#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Up to four pictures, two by two, under the heading lines, each kept in its proportions.
ReportPage picturePage(int number, const QSizeF& paper, bool a4, const QStringList& heading,
                       const std::vector<QImage>& pictures) {
    ReportPage page;
    page.number = number;
    page.paper = paper;
    page.a4 = a4;
    // Heading lines are 7 high, starting at the 15 margin. The first line is bold 14 point and the
    // others 11 point. The text origin sits 2 above each line's bottom.
    const double margin = 15, lineHeight = 7;
    double y = margin;
    for (qsizetype i = 0; i < heading.size(); ++i) {
        Primitive text{Primitive::Text, {}, {}, {}, {}};
        text.text.text = heading[i];
        text.text.font =
            FontSpec{QStringLiteral("Arial"), i == 0 ? 14.0 : 11.0, i == 0, false, false, Qt::black};
        text.text.origin = QPointF(margin, y + lineHeight - 2);
        text.text.box = QRectF(margin, y, paper.width() - 2 * margin, lineHeight);
        page.items.push_back(text);
        y += lineHeight;
    }
    // After the headings comes 5 more space. The rest of the page, less the margins and one gap,
    // is halved in each direction. For example, on A4 (210 by 297) with two heading lines: y = 15
    // + 14 + 5 = 34, cellW = (210 - 30 - 5) / 2 = 87.5, and cellH = (297 - 34 - 15 - 5) / 2 =
    // 121.5.
    y += 5;
    const double gap = 5;
    const double cellW = (paper.width() - 2 * margin - gap) / 2;
    const double cellH = (paper.height() - y - margin - gap) / 2;
    // Pictures after the fourth are not placed. i % 2 picks the column and i / 2 the row, so the
    // third picture starts the second row.
    for (size_t i = 0; i < pictures.size() && i < 4; ++i) {
        const QRectF cell(margin + static_cast<double>(i % 2) * (cellW + gap),
                          y + static_cast<double>(i / 2) * (cellH + gap), cellW, cellH);
        // Fits the picture inside the cell without distortion and anchors it at the cell's
        // top-left corner. The cell also serves as the clip.
        const QSizeF size = QSizeF(pictures[i].size()).scaled(cell.size(), Qt::KeepAspectRatio);
        Primitive image{Primitive::Image, {}, {}, {}, {}};
        image.image.target = QRectF(cell.topLeft(), size);
        image.image.clip = cell;
        image.image.picture = Picture::fromImage(pictures[i]);
        page.items.push_back(image);
    }
    return page;
}

} // namespace

// Without extra pictures, the builder's count is returned unchanged. Otherwise the sink is wrapped
// to remember the last page's paper and a4 flag, so the picture page matches them. The wrapper
// also records whether the sink asked to stop, and the picture page, numbered count + 1, is sent
// only if it never did. If there are no layout pages, the A4 default of 210 by 297 applies.
int PreparedReport::build(const PageSink& sink) const {
    PageBuilder builder(layout, qry.get(), tbl.get());
    builder.setPrintedAt(printedAt);
    if (extraPictures.empty()) return builder.build(sink);
    QSizeF paper(210, 297);
    bool a4 = true;
    bool go = true;
    const int count = builder.build([&](ReportPage&& p) {
        paper = p.paper;
        a4 = p.a4;
        go = sink(std::move(p));
        return go;
    });
    if (!go) return count;
    sink(picturePage(count + 1, paper, a4, extraHeading, extraPictures));
    return count + 1;
}

// The sink returns true for every page, so all pages are kept in memory.
std::vector<ReportPage> PreparedReport::pages() const {
    std::vector<ReportPage> out;
    build([&](ReportPage&& p) {
        out.push_back(std::move(p));
        return true;
    });
    return out;
}

// Each page goes to the writer as soon as it is built. finish runs after the build, and the count
// returned is the writer's own.
int PreparedReport::writePdf(const QString& path) const {
    PdfStreamWriter writer(path, layout.title);
    build([&](ReportPage&& p) {
        writer.addPage(p);
        return true;
    });
    writer.finish();
    return writer.pageCount();
}

// Takes the first file whose name equals logo.bmp in any letter case. The partition moves an exact
// Logo.bmp to the front, so it wins over other spellings; among those others, listing order
// decides. A matching file that cannot be read throws FileError with the path and the reader's
// message. No match returns a null image.
QImage LoadLogo(const QString& folder) {
    const QDir dir(folder);
    QStringList names = dir.entryList(QDir::Files);
    // The name as the program writes it first, then any other spelling of it.
    std::stable_partition(names.begin(), names.end(), [](const QString& n) { return n == u"Logo.bmp"_s; });
    for (const QString& name : names) {
        if (name.compare(u"logo.bmp"_s, Qt::CaseInsensitive) != 0) continue;
        QImageReader reader(dir.filePath(name));
        QImage image = reader.read();
        if (image.isNull())
            throw FileError(u"A(z) %1 kép nem olvasható: %2"_s.arg(
                QDir::toNativeSeparators(dir.filePath(name)), reader.errorString()));
        return image;
    }
    return {};
}

// Copies the SQL, replacing each :name with the text of the first entry whose key matches
// case-insensitively. That text is inserted verbatim, with no quoting added here.
QString BindParameters(const QString& sql, const QList<std::pair<QString, QString>>& values) {
    QString out;
    const qsizetype n = sql.size();
    auto isName = [](QChar c) { return c.isLetterOrNumber() || c == u'_'; };
    for (qsizetype i = 0; i < n;) {
        const QChar c = sql[i];
        // Single-, double- and back-quoted runs are copied as they are, so a colon inside them is
        // never a parameter. A backslash skips the next character. An unclosed quote copies the
        // rest of the text.
        if (c == u'\'' || c == u'"' || c == u'`') {
            qsizetype j = i + 1;
            while (j < n && sql[j] != c)
                j += sql[j] == u'\\' ? 2 : 1;
            out += QStringView(sql).mid(i, std::min(j + 1, n) - i);
            i = j + 1;
            continue;
        }
        // A parameter needs a name character after the colon and no name character or colon before
        // it. So ::int and a:b stay unchanged. In BETWEEN :d1 AND :d2, the name d1 ends at the
        // space.
        if (c == u':' && i + 1 < n && isName(sql[i + 1]) &&
            (i == 0 || (!isName(sql[i - 1]) && sql[i - 1] != u':'))) {
            qsizetype j = i + 1;
            while (j < n && isName(sql[j]))
                ++j;
            const QString name = sql.mid(i + 1, j - i - 1);
            bool found = false;
            for (const auto& [key, text] : values) {
                if (key.compare(name, Qt::CaseInsensitive) == 0) {
                    out += text;
                    found = true;
                    break;
                }
            }
            // A marker with no value throws instead of staying in the SQL.
            if (!found) throw FormatError(u"A lekérdezés :%1 paraméterének nincs értéke."_s.arg(name));
            i = j;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

namespace {

// The LEFT JOIN gives one row per item. An examination with no items still gives one row, with
// tetelnev built from empty parts as ' ()'.
const QStringList FindingsQuery = {
    u"SELECT"_s,
    u" vw_munkalap.*,"_s,
    u" CONCAT(COALESCE(vw_munkalap_tetel.tetel_nev,''),' (',COALESCE(vw_munkalap_tetel.who,''),')') tetelnev"_s,
    u"FROM vw_munkalap LEFT JOIN vw_munkalap_tetel ON (vw_munkalap.munkalap = vw_munkalap_tetel.munkalap)"_s,
    u"WHERE vw_munkalap.munkalap = :pmunkalap"_s,
    u"ORDER BY vw_munkalap_tetel.munkalap_tetel;"_s,
};

const QString PracticeQuery = u"SELECT * FROM vw_tulajdonos;"_s;

std::unique_ptr<DataSet> run(Connection& db, const QString& sql) {
    return std::make_unique<ResultSet>(db.query(sql));
}

// A missing logo file leaves the layout's image as it is. A layout with no element named logo
// ignores the loaded picture.
void setLogo(ReportLayout& layout, const QString& folder) {
    const QImage logo = LoadLogo(folder);
    if (logo.isNull()) return;
    if (ImageElement* e = layout.findImage(u"logo"_s)) e->picture = Picture::fromImage(logo);
}

// Same shape as the layout's fixed total expression, but uses the configured Beall.formatFt,
// passed through SqlQuote.
QString totalText(const QString& column) {
    return u"FORMATNUMERIC("_s + SqlQuote(Beall.formatFt) + u",SUM(Qry."_s + column + u"))"_s;
}

// Money format and totals of a list, from the settings of this run.
void setAmounts(ReportLayout& layout, const QString& column) {
    // The amount column and both totals get the same configured format. A total element that the
    // layout lacks is skipped.
    layout.setQryFormat(column, DisplayFormat::numeric(Beall.formatFt));
    for (const QString& name : {u"osszesen"_s, u"mindosszesen"_s})
        if (TextElement* e = layout.findText(name)) e->expression = totalText(column);
}

// The SQL is bound before it runs, and the totals are replaced on the layout that the report
// keeps. The idoszak text is set only when the layout has that label; qrArbevetel, qrFogyas and
// qrOsszesen get it from listBase. d1 and d2 come from SqlDate.
PreparedReport periodList(Connection& db, ReportLayout layout, const QStringList& lines,
                          const QString& amount, QDate from, QDate to) {
    PreparedReport r;
    r.layout = std::move(layout);
    if (TextElement* period = r.layout.findText(u"idoszak"_s)) period->caption = PeriodText(from, to);
    r.qrySql = BindParameters(lines.join(u'\n'), {{u"d1"_s, SqlDate(from)}, {u"d2"_s, SqlDate(to)}});
    setAmounts(r.layout, amount);
    r.qry = run(db, r.qrySql);
    r.tbl = run(db, PracticeQuery);
    return r;
}

} // namespace

std::optional<PreparedReport> PrepareFindingsSheet(Connection& db, qint64 examination,
                                                   const QString& logoFolder) {
    // SelectInt is passed 1 as its default. A type of 5 or more gets no findings sheet, and the
    // caller receives an empty optional.
    const int type = SelectInt(
        db, u"SELECT mlaptipus FROM munkalap WHERE munkalap = "_s + IdText(examination) + u";"_s, 1);
    if (type >= 5) return std::nullopt;
    PreparedReport r;
    r.layout = FindingsLayout(type);
    setLogo(r.layout, logoFolder);
    r.qrySql = BindParameters(FindingsQuery.join(u'\n'), {{u"pmunkalap"_s, IdText(examination)}});
    r.qry = run(db, r.qrySql);
    if (r.qry->rowCount() > 0) // the text sizes from the first row
        SetFindingsTextSizes(r.layout, r.qry->value(0, u"szoveg"_s).text(),
                             r.qry->value(0, u"velemeny"_s).text());
    r.tbl = run(db, PracticeQuery);
    // The key images the user marked, from the printable copies kept in the database: any workstation
    // prints them, whether or not it reaches the scanner's storage folder.
    if (AppliedSchemaSteps(db).contains(u"dicom-1"_s)) {
        // This table is read only after schema step dicom-1 has been applied. Rows come in
        // kulcskep order, and a value that does not decode as PNG is skipped.
        const ResultSet images =
            db.query(u"SELECT nyomtathato FROM dicom_objektum WHERE munkalap = %1 AND "
                     u"kulcskep IS NOT NULL AND nyomtathato IS NOT NULL ORDER BY kulcskep;"_s.arg(
                         IdText(examination)));
        for (qsizetype i = 0; i < images.rowCount(); ++i) {
            const QByteArrayView png = images.rawBytes(i, 0);
            QImage image = QImage::fromData(QByteArray(png.data(), png.size()), "PNG");
            if (!image.isNull()) r.extraPictures.push_back(std::move(image));
        }
        // Needs at least one decoded picture and a main-query row to take the patient, examination
        // and date from. Otherwise the picture page has no heading lines.
        if (!r.extraPictures.empty() && r.qry->rowCount() > 0)
            r.extraHeading = {u"Kulcsképek"_s,
                              u"%1 – vizsgálat: %2, %3"_s.arg(
                                  r.qry->value(0, u"ugyfel_nev"_s).text(),
                                  r.qry->value(0, u"munkalapstr"_s).text(),
                                  r.qry->value(0, u"datum"_s).toDate().toString(u"yyyy.MM.dd."_s))};
    }
    return r;
}

// BETWEEN includes both dates. Sorting by datum first matches the layout's group key, Qry.datum.
PreparedReport PrepareRevenueList(Connection& db, QDate from, QDate to) {
    return periodList(db, qrArbevetel(),
                      {u"SELECT * FROM vw_arbevetel"_s, u"WHERE (datum BETWEEN :d1 AND :d2)"_s,
                       u"ORDER BY datum, munkalap;"_s},
                      u"ar_ossz"_s, from, to);
}

PreparedReport PreparePerformedList(Connection& db, QDate from, QDate to) {
    return periodList(
        db, qrFogyas(),
        {u"SELECT * FROM vw_fogyas"_s, u"WHERE datum BETWEEN :d1 AND :d2"_s, u"ORDER BY tetel, munkalap;"_s},
        u"ar"_s, from, to);
}

// Reads the same view as PreparePerformedList but sorts by munkalap first, matching qrOsszesen's
// group key.
PreparedReport PrepareExaminationTotals(Connection& db, QDate from, QDate to) {
    return periodList(
        db, qrOsszesen(),
        {u"SELECT * FROM vw_fogyas"_s, u"WHERE datum BETWEEN :d1 AND :d2"_s, u"ORDER BY munkalap, tetel;"_s},
        u"ar"_s, from, to);
}

// No parameters are bound: the patient id is already in the text that PatientExaminationsQuery
// returns.
PreparedReport PreparePatientExamList(Connection& db, qint64 patient) {
    PreparedReport r;
    r.layout = qrBongLista();
    r.qrySql = PatientExaminationsQuery(patient).join(u'\n');
    setAmounts(r.layout, u"ar_ossz"_s);
    r.qry = run(db, r.qrySql);
    r.tbl = run(db, PracticeQuery);
    return r;
}

// The WHERE line starts as ugyfel = 0 and is handed to ReplaceWhere together with the patient's
// condition. No tbl query runs, because qrBoritek reads only qry fields and the logo.
PreparedReport PrepareEnvelope(Connection& db, qint64 patient, const QString& logoFolder) {
    PreparedReport r;
    r.layout = qrBoritek();
    setLogo(r.layout, logoFolder);
    QStringList lines = {u"SELECT * FROM vw_boritek"_s, u"WHERE ugyfel = 0"_s, u"ORDER BY 1;"_s};
    ReplaceWhere(lines, u"ugyfel = "_s + IdText(patient));
    r.qrySql = lines.join(u'\n');
    r.qry = run(db, r.qrySql);
    return r;
}

// Builds tbl in memory rather than running PracticeQuery. It takes every column of tulajdonos and
// adds varoscim, which qrAjanlott reads. If tulajdonos has no rows, tbl keeps its columns but has
// no row.
PreparedReport PrepareRegisteredSlip(Connection& db, qint64 patient) {
    PreparedReport r;
    r.layout = qrAjanlott();
    // The practice: the first row of the table by name, with the town and street address in one text.
    const ResultSet owners = db.query(u"SELECT * FROM tulajdonos ORDER BY tulajdonos;"_s);
    auto tbl = std::make_unique<MemoryDataSet>();
    for (int c = 0; c < owners.columnCount(); ++c)
        tbl->addColumn(owners.column(c));
    Column varoscim;
    varoscim.name = u"varoscim"_s;
    varoscim.length = 100;
    tbl->addColumn(varoscim);
    if (owners.rowCount() > 0) {
        QList<Value> row;
        for (int c = 0; c < owners.columnCount(); ++c)
            row << owners.value(0, c);
        const DataSet& o = owners; // NULL town or street counts as empty text
        const QString town = o.value(0, u"varos"_s).text(), street = o.value(0, u"cim"_s).text();
        // Joins town, comma and street, then cuts the result to the column's 100 characters. An
        // empty town gives ', ' followed by the street.
        row << Value::fromText((town + u", "_s + street).left(100));
        tbl->addRow(std::move(row));
    }
    r.tbl = std::move(tbl);
    // Only the selected patient's row of the table is used.
    r.qrySql = u"SELECT * FROM ugyfel WHERE ugyfel = "_s + IdText(patient) + u";"_s;
    r.qry = run(db, r.qrySql);
    return r;
}

QString DefaultPatientListQuery() {
    return PatientListLines().join(u'\n');
}

// The query text runs as given, with no parameter binding.
PreparedReport PreparePatientList(Connection& db, const QString& query) {
    PreparedReport r;
    r.layout = qrUgyfel();
    r.qrySql = query;
    r.qry = run(db, r.qrySql);
    r.tbl = run(db, PracticeQuery);
    return r;
}
