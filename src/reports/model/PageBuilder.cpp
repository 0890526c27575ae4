/*
 * Lays out a report layout's bands over pages, reading a master data set (Qry) row by row and a
 * side data set (Tbl) of which only the first row is read, and hands each finished page to a sink
 * callback. PageBuilder::build makes a State, whose prepare pass finds the bands by kind, pairs
 * group headers with their footers and resolves group keys, expressions and data columns, throwing
 * FormatError before any page is drawn. The run then walks the master rows, printing group footers
 * and headers where keys change, then detail, summary, overflowed text on continuation pages and
 * the last page. FitText and BreakLines set text into boxes, and pages are lists of primitives in
 * millimetres. A sink that returns false stops the run, which build records along with the count
 * of pages handed over.
 */
#include "PageBuilder.h"

#include "DisplayText.h"
#include "ReportExpression.h"
#include "ReportFonts.h"

#include "core/Errors.h"

#include <map>
#include <memory>

using namespace Qt::StringLiterals;

namespace {

// Tolerance added to every width and height comparison, so that text or a band that fits by the
// stated coordinates is not refused over rounding.
constexpr double Eps = 0.01; // mm; what rounding of the stated coordinates may cost

// Strips trailing spaces only, not tabs; measured widths and emitted lines ignore the space a
// break leaves at the end.
QString trimRight(QStringView s) {
    qsizetype n = s.size();
    while (n > 0 && s[n - 1] == u' ')
        --n;
    return s.left(n).toString();
}

// A bare column reference "Qry.col" as data set and column.
bool splitReference(const QString& ref, QString& dataSet, QString& column) {
    // A missing dot or a dot in first place fails; everything after the first dot is the column,
    // so "Qry.a.b" gives the column "a.b".
    const qsizetype dot = ref.indexOf(u'.');
    if (dot <= 0) return false;
    dataSet = ref.left(dot).trimmed();
    column = ref.mid(dot + 1).trimmed();
    return !column.isEmpty();
}

} // namespace

// The result always holds at least one element: empty text gives one empty line, and a trailing
// line end gives a trailing empty line, so "a\r\nb\n" yields "a", "b", "".
QStringList HardLines(const QString& text) {
    // CR LF as the program stores it, a lone CR, and a lone LF as other programs write it.
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (text[i] != u'\r' && text[i] != u'\n') continue;
        lines << text.mid(start, i - start);
        // The LF of a CR LF pair is skipped so that the pair counts as one break, not two.
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') ++i;
        start = i + 1;
    }
    lines << text.mid(start);
    return lines;
}

// Greedy wrap of each hard line into lines no wider than width + Eps, breaking after the last
// space or hyphen that still fits; a hyphen stays at the end of its line, trailing spaces are
// trimmed and the next line's leading spaces skipped. Empty hard lines stay as empty lines, and
// wordCut reports whether any word had to be cut between characters.
QStringList BreakLines(const QString& text, const TextMeasure& measure, double width, bool* wordCut) {
    if (wordCut) *wordCut = false;
    QStringList lines;
    const double limit = width + Eps;
    for (const QString& p : HardLines(text)) {
        const qsizetype n = p.size();
        if (n == 0) {
            lines << QString();
            continue;
        }
        qsizetype start = 0;
        while (start < n) {
            const QStringView rest = QStringView(p).mid(start);
            // The whole remainder fits, so the hard line ends here.
            if (measure.width(trimRight(rest)) <= limit) {
                lines << trimRight(rest);
                break;
            }
            qsizetype best = -1;
            // best ends up just past the last space or hyphen whose prefix still fits; the scan
            // stops at the first non-empty prefix that is too wide, while prefixes that trim to
            // nothing do not stop it.
            for (qsizetype j = start; j < n; ++j) {
                if (p[j] != u' ' && p[j] != u'-') continue;
                const QString candidate = trimRight(QStringView(p).mid(start, j + 1 - start));
                if (measure.width(candidate) <= limit)
                    best = j + 1;
                else if (!candidate.isEmpty())
                    break;
            }
            qsizetype end;
            // best, when set, is at least start + 1, so this holds exactly when some break point
            // fitted.
            if (best > start) {
                end = best;
            } else {
                // The first word alone is too wide: break it where it stops fitting (one character at least).
                if (wordCut) *wordCut = true;
                // k starts at 1 so each line takes at least one character even when that character
                // alone is wider than the box, which keeps the loop moving.
                qsizetype k = 1;
                while (start + k < n && measure.width(QStringView(p).mid(start, k + 1)) <= limit)
                    ++k;
                end = start + k;
            }
            lines << trimRight(QStringView(p).mid(start, end - start));
            start = end;
            // Spaces after the break are dropped so the next line does not begin with them.
            while (start < n && p[start] == u' ')
                ++start;
        }
    }
    return lines;
}

// Sets the text in the design size; when the element is not autoSize and has a positive
// minPointSize, it steps down by 0.5 points while the lines do not fit or a word was cut, stopping
// at the minimum. Example: design 10, minimum 8 tries 9.5, 9, 8.5 and 8 at most, and the last
// tried size is kept even if it still does not fit.
TextFit FitText(const TextElement& element, const FontSpec& font, const QString& text) {
    TextFit fit{font, {}, 0};
    bool wordCut = false;
    auto setIn = [&](double pointSize) {
        fit.font.pointSize = pointSize;
        const TextMeasure m(fit.font);
        // autoSize texts keep only their hard line breaks and are never wrapped to the box width.
        fit.lines = element.autoSize ? HardLines(text) : BreakLines(text, m, element.box.width(), &wordCut);
        const double height = element.box.height();
        // The first line always prints; the others while they end inside the box.
        fit.inBox =
            height > 0 ? std::max<qsizetype>(1, static_cast<qsizetype>((height + Eps) / m.lineHeight())) : 1;
    };
    setIn(font.pointSize);
    // autoSize or no minimum size: no shrinking is tried.
    if (element.autoSize || element.minPointSize <= 0) return fit;
    // The Eps lets the minimum itself be tried even when the repeated 0.5 steps drift below it.
    for (double size = font.pointSize - 0.5; (!fit.fits() || wordCut) && size >= element.minPointSize - Eps;
         size -= 0.5)
        setIn(size);
    return fit;
}

// Holds one build's working state; it keeps references to the layout and the sink and pointers
// into layout.bands, so the layout must stay unchanged for the whole run.
struct PageBuilder::State {
    const ReportLayout& layout;
    const DataSet* qry;
    const DataSet* tbl;
    QDateTime printedAt;
    const PageSink& sink;

    // Expressions live for the whole run so accumulate can total them across rows; the column maps
    // hold each data element's resolved index, or -1 when its data set is absent or has no
    // columns.
    std::map<std::pair<int, int>, std::unique_ptr<ReportExpression>> expressions; // (band, element)
    std::map<std::pair<int, int>, int> qryColumns, tblColumns;

    // When a layout has several bands of one kind, prepare keeps the last one.
    const Band* pageHeader = nullptr;
    const Band* pageFooter = nullptr;
    const Band* title = nullptr;
    const Band* detail = nullptr;
    const Band* summary = nullptr;
    const Band* continuationHeader = nullptr;
    // The lines of texts too long for their boxes, printed on continuation pages after the last band.
    struct Rest {
        QString caption;
        FontSpec font;
        double left; // on the paper
        QStringList lines;
    };
    std::vector<Rest> rests;
    struct Group {
        const Band* header;
        const Band* footer;
        int column; // in Qry, -1 when the key names no column
        bool tbl;
    };
    std::vector<Group> groups;

    ReportPage page;
    // open: a page is started and not yet handed over; pageNumber counts started pages, pagesOut
    // pages given to the sink.
    bool open = false;
    bool fresh = true; // nothing but the page header on the page yet
    double y = 0;
    int pageNumber = 0;
    int pagesOut = 0;
    // Set when the sink returns false; every drawing step checks it and stops adding pages.
    bool cancelled = false;
    qsizetype row = -1; // current master row, -1 for none

    State(const ReportLayout& l, const DataSet* q, const DataSet* t, QDateTime at, const PageSink& s)
        : layout(l), qry(q), tbl(t), printedAt(std::move(at)), sink(s) {}

    // Pointer arithmetic, valid only for pointers into layout.bands; the index is the key used in
    // the maps.
    int bandIndex(const Band* b) const { return static_cast<int>(b - layout.bands.data()); }

    // Returns -1 quietly when the data set is absent or has no columns; throws FormatError naming
    // the layout and what only when the set has columns but not this one.
    int findColumn(const DataSet* ds, const QString& column, const QString& what) {
        if (!ds) return -1;
        const int c = ds->columnIndex(column);
        if (c < 0 && ds->columnCount() > 0)
            throw FormatError(
                u"A(z) „%1” nyomtatási kép „%2” mezője nincs a lekérdezésben."_s.arg(layout.name, what));
        return c;
    }

    // One pass over the bands. A group header takes the last group footer whose name equals its
    // footerName, and none when footerName is empty.
    void prepare() {
        for (int b = 0; b < layout.bands.size(); ++b) {
            const Band& band = layout.bands[b];
            switch (band.kind) {
            case BandKind::PageHeader:
                pageHeader = &band;
                break;
            case BandKind::PageFooter:
                pageFooter = &band;
                break;
            case BandKind::Title:
                title = &band;
                break;
            case BandKind::Detail:
                detail = &band;
                break;
            case BandKind::Summary:
                summary = &band;
                break;
            case BandKind::GroupHeader: {
                Group g{&band, nullptr, -1, false};
                for (const Band& f : layout.bands)
                    if (f.kind == BandKind::GroupFooter && !band.footerName.isEmpty() &&
                        f.name == band.footerName)
                        g.footer = &f;
                QString ds, col;
                if (!splitReference(band.groupKey, ds, col))
                    throw FormatError(u"Hibás csoportkulcs a(z) „%1” nyomtatási képben: %2"_s.arg(
                        layout.name, band.groupKey));
                // Any data set name other than Tbl, case ignored, counts as Qry here, whereas the
                // resolver rejects unknown names.
                g.tbl = ds.compare(u"Tbl"_s, Qt::CaseInsensitive) == 0;
                g.column = findColumn(g.tbl ? tbl : qry, col, band.groupKey);
                groups.push_back(g);
                break;
            }
            case BandKind::Continuation:
                continuationHeader = &band;
                break;
            case BandKind::GroupFooter:
                break;
            }
            for (int e = 0; e < band.elements.size(); ++e) {
                const ReportElement& el = band.elements[e];
                if (el.kind != ReportElement::Text) continue;
                const TextElement& t = el.text;
                if (t.kind == TextElement::Expression)
                    expressions[{b, e}] = std::make_unique<ReportExpression>(t.expression);
                else if (t.kind == TextElement::Data) {
                    if (t.dataSet == DataSetName::Qry)
                        qryColumns[{b, e}] = findColumn(qry, t.column, t.column);
                    else
                        tblColumns[{b, e}] = findColumn(tbl, t.column, u"Tbl."_s + t.column);
                }
            }
        }
    }

    // An empty Value when there is no data set, the column is unresolved or no row is current (row
    // -1 in an empty report).
    Value qryValue(int column) const {
        if (!qry || column < 0 || row < 0 || row >= qry->rowCount()) return {};
        return qry->value(row, column);
    }
    // Tbl is always read from its first row, whatever the current master row.
    Value tblValue(int column) const {
        if (!tbl || column < 0 || tbl->rowCount() == 0) return {};
        return tbl->value(0, column);
    }

    // The lambda captures this, so it reads the row current when each value is asked for, not when
    // the resolver was made; only Qry and Tbl are accepted, and an unknown column throws only if
    // the data set has columns.
    ReportExpression::Resolver resolver() const {
        return [this](const QString& ds, const QString& column) -> Value {
            const bool isTbl = ds.compare(u"Tbl"_s, Qt::CaseInsensitive) == 0;
            if (!isTbl && ds.compare(u"Qry"_s, Qt::CaseInsensitive) != 0)
                throw FormatError(
                    u"Ismeretlen adatforrás a(z) „%1” nyomtatási képben: %2"_s.arg(layout.name, ds));
            const DataSet* d = isTbl ? tbl : qry;
            if (!d) return {};
            const int c = d->columnIndex(column);
            if (c < 0) {
                if (d->columnCount() > 0)
                    throw FormatError(u"A(z) „%1” nyomtatási kép „%2.%3” mezője nincs a lekérdezésben."_s.arg(
                        layout.name, ds, column));
                return {};
            }
            return isTbl ? tblValue(c) : qryValue(c);
        };
    }

    Value groupKey(const Group& g) const { return g.tbl ? tblValue(g.column) : qryValue(g.column); }

    // Bands must end above the page footer. Example: 297 mm paper, 10 mm bottom margin, 15 mm
    // footer gives 272 mm.
    double footerTop() const {
        const double bottom = layout.paper.height() - layout.marginBottom;
        return pageFooter ? bottom - pageFooter->height : bottom;
    }

    // Page footer and hand-over of the page.
    void closePage(bool last) {
        // Does nothing without an open page; the page counts in pagesOut even when the sink
        // answers false.
        if (!open) return;
        if (pageFooter && (!last || layout.options.lastPageFooter)) drawBand(*pageFooter, footerTop());
        open = false;
        ++pagesOut;
        if (!sink(std::move(page))) cancelled = true;
        page = ReportPage();
    }

    void startPage() {
        page = ReportPage();
        page.number = ++pageNumber;
        page.paper = layout.paper;
        page.a4 = layout.a4;
        open = true;
        y = layout.marginTop;
        // The first page gets the page header only with the firstPageHeader option.
        if (pageHeader && (pageNumber > 1 || layout.options.firstPageHeader)) {
            drawBand(*pageHeader, y);
            y += pageHeader->height;
        }
        fresh = true;
    }

    // The height a band takes with the current row (see Band::grows).
    double heightOf(const Band& band) {
        if (!band.grows) return band.height;
        double h = band.height;
        const int b = bandIndex(&band);
        const FontSpec& bandFont = band.font ? *band.font : layout.font;
        for (int e = 0; e < band.elements.size(); ++e) {
            const ReportElement& el = band.elements[e];
            if (el.kind != ReportElement::Text) continue;
            const TextElement& t = el.text;
            if (t.kind != TextElement::Data || t.autoSize || t.minPointSize <= 0 || !t.continuation.isEmpty())
                continue;
            const TextFit fit = FitText(t, t.font ? *t.font : bandFont, textOf(b, e, t));
            if (fit.fits()) continue;
            const double textBottom = t.box.top() + fit.lines.size() * TextMeasure(fit.font).lineHeight();
            h = std::max(h, textBottom + (band.height - t.box.bottom()));
        }
        return h;
    }

    // A new page unless the height fits above the page footer (or the page holds nothing yet).
    void makeRoom(double height) {
        if (!open) startPage();
        // A page holding only its header takes any band, however tall, so an oversized band cannot
        // cause an endless run of empty pages.
        if (y + height > footerTop() + Eps && !fresh) {
            closePage(false);
            if (cancelled) return;
            startPage();
        }
    }

    // The height is worked out with the current row before room is made, and the same height is
    // used to draw and to advance y.
    void place(const Band& band) {
        const double height = heightOf(band);
        makeRoom(height);
        if (cancelled) return;
        drawBand(band, y, height);
        y += height;
        fresh = false;
    }

    void drawBand(const Band& band, double top) { drawBand(band, top, band.height); }

    // Elements are placed relative to the left margin and the band's top; height matters only for
    // the bottom frame line, so a grown band is framed at its real bottom.
    void drawBand(const Band& band, double top, double height) {
        const double left = layout.marginLeft;
        const double width = layout.bandWidth();
        const int b = bandIndex(&band);
        const FontSpec& bandFont = band.font ? *band.font : layout.font;
        for (int e = 0; e < band.elements.size(); ++e) {
            const ReportElement& el = band.elements[e];
            switch (el.kind) {
            case ReportElement::Shape:
                drawShape(el.shape, left, top);
                break;
            case ReportElement::Image:
                drawImage(el.image, left, top);
                break;
            case ReportElement::Text: {
                const TextElement& t = el.text;
                drawText(t, t.font ? *t.font : bandFont, textOf(b, e, t), left, top, width);
                // Expressions marked resetAfterPrint start again after each printing of their
                // band.
                if (t.kind == TextElement::Expression && t.resetAfterPrint) expressions[{b, e}]->reset();
                break;
            }
            }
        }
        auto hline = [&](double yy) {
            Primitive p{Primitive::Line, {}, {}, {}, {}};
            p.line.line = QLineF(left, yy, left + width, yy);
            p.line.widthMm = band.frameWidth * LineUnitMm;
            page.items.push_back(std::move(p));
        };
        if (band.frameTop) hline(top);
        if (band.frameBottom) hline(top + height);
    }

    // Data values are formatted with the layout's per-column format, looked up by the lower-case
    // column name; system values are appended to the caption.
    QString textOf(int b, int e, const TextElement& t) {
        switch (t.kind) {
        case TextElement::Label:
            return t.caption;
        case TextElement::Data: {
            if (t.dataSet == DataSetName::Qry)
                return DisplayText(qryValue(qryColumns[{b, e}]), layout.qryFormats.value(t.column.toLower()));
            return DisplayText(tblValue(tblColumns[{b, e}]), layout.tblFormats.value(t.column.toLower()));
        }
        case TextElement::Expression:
            return expressions[{b, e}]->evaluate(resolver());
        case TextElement::System:
            switch (t.system) {
            case SystemValue::PageNumber:
                return t.caption + QString::number(pageNumber);
            case SystemValue::PrintDateTime:
                return t.caption + DateTimeText(printedAt);
            case SystemValue::ReportTitle:
                return t.caption + layout.title;
            }
        }
        return {};
    }

    // Any shape that is not a rectangle is drawn as two horizontal lines at the box's top and
    // bottom.
    void drawShape(const ShapeElement& s, double left, double top) {
        const QRectF r = s.box.translated(left, top);
        if (s.kind == ShapeElement::Rectangle) {
            Primitive p{Primitive::Rect, {}, {}, {}, {}};
            p.rect.rect = r;
            p.rect.pen = s.pen;
            p.rect.penWidthMm = s.penWidth * LineUnitMm;
            p.rect.fill = s.fill;
            page.items.push_back(std::move(p));
        } else {
            for (double yy : {r.top(), r.bottom()}) {
                Primitive p{Primitive::Line, {}, {}, {}, {}};
                p.line.line = QLineF(r.left(), yy, r.right(), yy);
                p.line.colour = s.pen;
                p.line.widthMm = s.penWidth * LineUnitMm;
                page.items.push_back(std::move(p));
            }
        }
    }

    // A null picture draws nothing, but a frame is still drawn; in the natural-size modes the
    // target may reach past the box, and clip confines it to the box.
    void drawImage(const ImageElement& im, double left, double top) {
        const QRectF box = im.box.translated(left, top);
        if (!im.picture.isNull()) {
            Primitive p{Primitive::Image, {}, {}, {}, {}};
            const QSizeF natural = im.picture.naturalSizeMm();
            switch (im.mode) {
            case ImageElement::Stretch:
                p.image.target = box;
                break;
            case ImageElement::CentreNatural:
                p.image.target =
                    QRectF(box.center().x() - natural.width() / 2, box.center().y() - natural.height() / 2,
                           natural.width(), natural.height());
                break;
            case ImageElement::TopLeftNatural:
                p.image.target = QRectF(box.topLeft(), natural);
                break;
            }
            p.image.clip = box;
            p.image.picture = im.picture;
            page.items.push_back(std::move(p));
        }
        if (im.frame) {
            Primitive f{Primitive::Rect, {}, {}, {}, {}};
            f.rect.rect = box;
            f.rect.pen = QColor(Qt::black);
            f.rect.fill.reset();
            page.items.push_back(std::move(f));
        }
    }

    void addText(TextRun run) {
        Primitive p{Primitive::Text, {}, {}, {}, {}};
        p.text = std::move(run);
        page.items.push_back(std::move(p));
    }

    // Lines beyond the box go one of three ways: with a continuation caption they are saved as a
    // Rest for continuation pages; with no minimum size they are cut at inBox; for a shrinking
    // element they are all kept, which heightOf allows for.
    void drawText(const TextElement& t, const FontSpec& design, const QString& text, double left, double top,
                  double bandWidth) {
        const TextFit fit = FitText(t, design, text);
        const FontSpec& font = fit.font;
        const TextMeasure m(font);
        QStringList lines = fit.lines;
        if (!fit.fits() && !t.continuation.isEmpty()) {
            rests.push_back({t.continuation, font, left + t.box.left(), lines.mid(fit.inBox)});
            lines.resize(fit.inBox);
        } else if (t.minPointSize <= 0) {
            lines.resize(std::min(lines.size(), fit.inBox)); // boxes never grow
        }
        const double lh = m.lineHeight();
        const QRectF box = t.box.translated(left, top);
        // At least the box height (or one line for a box of no height), and lower when the lines
        // run past it.
        const double boxBottom =
            std::max(box.top() + (t.box.height() > 0 ? t.box.height() : lh), box.top() + lines.size() * lh);
        // The span the alignment works across.
        double spanLeft = box.left(), spanRight = box.right();
        // alignToBand aligns across the full band width from the left margin instead of across the
        // box.
        if (t.alignToBand) {
            spanLeft = left;
            spanRight = left + bandWidth;
        }
        std::vector<TextRun> runs;
        // The horizontal extent of the aligned lines, used only to narrow an autoSize text's
        // opaque backdrop.
        double extentLeft = 1e9, extentRight = -1e9;
        for (int i = 0; i < lines.size(); ++i) {
            const double lineTop = box.top() + i * lh;
            const QString& line = lines[i];
            const double w = m.width(line);
            double x = spanLeft;
            if (t.align == TextAlign::Right)
                x = spanRight - w;
            else if (t.align == TextAlign::Center)
                x = (spanLeft + spanRight) / 2 - w / 2;
            extentLeft = std::min(extentLeft, x);
            extentRight = std::max(extentRight, x + w);
            // Empty lines still take their line height but produce no run.
            if (line.isEmpty()) continue;
            runs.push_back(TextRun{line, font, QPointF(x, lineTop + m.ascent()), QRectF(x, lineTop, w, lh)});
        }
        // The white, penless rectangle goes into the item list before the runs.
        if (t.opaque) {
            Primitive p{Primitive::Rect, {}, {}, {}, {}};
            QRectF r = box;
            r.setBottom(boxBottom);
            if (t.autoSize && extentRight > extentLeft) {
                r.setLeft(extentLeft);
                r.setRight(extentRight);
            }
            p.rect.rect = r;
            p.rect.pen.reset();
            p.rect.fill = QColor(Qt::white);
            page.items.push_back(std::move(p));
        }
        for (TextRun& r : runs)
            addText(std::move(r));
    }

    // A page that carries on the texts too long for their boxes: page header, continuation header.
    void startContinuationPage() {
        // Closes the current page with its footer, then starts a page with the page header
        // followed by the continuation header band.
        closePage(false);
        if (cancelled) return;
        startPage();
        if (continuationHeader) {
            drawBand(*continuationHeader, y);
            y += continuationHeader->height;
        }
    }

    // Each rest under its caption, at the left edge of its box, in the size it was set in; as many
    // pages as it takes.
    void printRests() {
        // Taken out of rests before anything is drawn, so texts drawn on the continuation pages
        // cannot add to the list being walked.
        const std::vector<Rest> all = std::move(rests);
        const FontSpec captionFont =
            continuationHeader && continuationHeader->font ? *continuationHeader->font : layout.font;
        const TextMeasure cm(captionFont);
        // The rests always begin on a new page.
        startContinuationPage();
        const double pageTop = y;
        for (const Rest& r : all) {
            const TextMeasure m(r.font);
            if (cancelled) return;
            // Half a caption line separates rests, but not at the top of a page.
            if (y > pageTop) y += cm.lineHeight() / 2;
            // A caption is kept on the same page as at least the first of its lines.
            if (y + cm.lineHeight() + m.lineHeight() > footerTop() + Eps) startContinuationPage();
            addText({r.caption, captionFont, QPointF(r.left, y + cm.ascent()),
                     QRectF(r.left, y, cm.width(r.caption), cm.lineHeight())});
            y += cm.lineHeight();
            for (const QString& line : r.lines) {
                if (y + m.lineHeight() > footerTop() + Eps) startContinuationPage();
                if (cancelled) return;
                if (!line.isEmpty())
                    addText({line, r.font, QPointF(r.left, y + m.ascent()),
                             QRectF(r.left, y, m.width(line), m.lineHeight())});
                y += m.lineHeight();
            }
        }
    }

    // Each expression takes the current row once, before its detail band is placed, so the headers
    // drawn for this row are set before the row is added.
    void accumulate() {
        const auto resolve = resolver();
        for (auto& [key, expr] : expressions)
            expr->accumulate(resolve);
    }

    // Order: title, then per row group footers, headers, detail; then the last footers, summary,
    // rests and the final page.
    void run() {
        prepare();
        const qsizetype rows = qry ? qry->rowCount() : 0;
        // No rows and no printIfEmpty: no page is made, the sink is never called and build returns
        // 0.
        if (rows == 0 && !layout.options.printIfEmpty) return;
        row = rows > 0 ? 0 : -1; // the title and the first page header show the first row
        startPage();
        if (title) place(*title);
        // An empty report with printIfEmpty prints one detail band with no row current, so its
        // data fields come out blank.
        if (rows == 0) {
            row = -1;
            if (detail && !cancelled) place(*detail);
        } else {
            std::vector<Value> keys(groups.size());
            for (qsizetype i = 0; i < rows && !cancelled; ++i) {
                row = i;
                // changed ends as the outermost group whose key differs from the previous row's,
                // or groups.size() for none; on the first row every group starts.
                size_t changed = groups.size();
                for (size_t g = 0; g < groups.size(); ++g) {
                    const Value k = groupKey(groups[g]);
                    if (i == 0 || !(k == keys[g])) {
                        changed = g;
                        break;
                    }
                }
                if (i > 0 && changed < groups.size()) {
                    row = i - 1; // footers print with the finished group's last row current
                    // Footers print from the innermost group outwards, down to the changed one.
                    for (size_t g = groups.size(); g-- > changed;)
                        if (groups[g].footer && !cancelled) place(*groups[g].footer);
                    row = i;
                }
                // A heading never stands alone at a page's foot: the headings that start here and the
                // group's first row go onto the page together.
                if (changed < groups.size()) {
                    // Example: two starting headers of 8 mm and a 5 mm detail need 21 mm together,
                    // or a new page.
                    double together = detail ? heightOf(*detail) : 0;
                    for (size_t g = changed; g < groups.size(); ++g)
                        together += heightOf(*groups[g].header);
                    makeRoom(together);
                }
                for (size_t g = changed; g < groups.size() && !cancelled; ++g) {
                    keys[g] = groupKey(groups[g]);
                    place(*groups[g].header);
                }
                if (cancelled) break;
                accumulate();
                if (detail) place(*detail);
            }
            if (!cancelled) {
                // The closing footers print with the last row current, as the in-loop footers do.
                row = rows - 1;
                for (size_t g = groups.size(); g-- > 0;)
                    if (groups[g].footer && !cancelled) place(*groups[g].footer);
            }
        }
        if (summary && !cancelled) place(*summary);
        if (!rests.empty() && !cancelled) printRests();
        // A cancelled run never hands over the page left open.
        if (!cancelled) closePage(true);
    }
};

// printedAt is fixed here, so every build of the same builder prints the same time.
PageBuilder::PageBuilder(const ReportLayout& layout, const DataSet* qry, const DataSet* tbl)
    : m_layout(layout), m_qry(qry), m_tbl(tbl), m_printedAt(QDateTime::currentDateTime()) {}

PageBuilder::~PageBuilder() = default;

// Fonts are installed before any text is measured; the count includes the page whose sink answered
// false.
int PageBuilder::build(const PageSink& sink) {
    InstallReportFonts();
    State s(m_layout, m_qry, m_tbl, m_printedAt, sink);
    s.run();
    m_cancelled = s.cancelled;
    return s.pagesOut;
}

// Keeps every page in memory; this sink never cancels.
std::vector<ReportPage> PageBuilder::buildAll() {
    std::vector<ReportPage> pages;
    build([&](ReportPage&& p) {
        pages.push_back(std::move(p));
        return true;
    });
    return pages;
}

// Returns the first band of the kind, while State::prepare keeps the last.
const Band* ReportLayout::band(BandKind kind) const {
    for (const Band& b : bands)
        if (b.kind == kind) return &b;
    return nullptr;
}

// The first text element of that name in band order, or nullptr; the pointer refers into the
// layout's bands.
TextElement* ReportLayout::findText(const QString& name) {
    for (Band& b : bands)
        for (ReportElement& e : b.elements)
            if (e.kind == ReportElement::Text && e.text.name == name) return &e.text;
    return nullptr;
}

ImageElement* ReportLayout::findImage(const QString& name) {
    for (Band& b : bands)
        for (ReportElement& e : b.elements)
            if (e.kind == ReportElement::Image && e.image.name == name) return &e.image;
    return nullptr;
}
