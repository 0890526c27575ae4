/*
 * Turns the drawing primitives of a laid-out report page into output: a PDF file, a paged device
 * such as a printer, or a PNG image. RenderPage does the drawing for all three, converting
 * millimetres to the painter's units. PdfStreamWriter takes pages one at a time. It writes them
 * into a QSaveFile through ExactMediaBoxDevice, which corrects each page's media box to its exact
 * size. Call addPage at least once, then finish. Only finish commits the file; otherwise the
 * destructor discards it.
 */
#include "ReportRender.h"

#include "ReportFonts.h"

#include "core/Errors.h"
#include "core/PrivateFile.h"

#include <QFileInfo>
#include <QPagedPaintDevice>
#include <QPaintDevice>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>

using namespace Qt::StringLiterals;

namespace {

// The PDF's painter units per inch: 1 mm becomes 1200 / 25.4 ≈ 47.24 units.
constexpr int PdfDpi = 1200;

// Six fixed decimals, so the rounded and the exact text of a size usually have the same length,
// e.g. "595.000000" and "595.275591" for 210 mm.
QByteArray mediaBox(double width, double height) {
    return "/MediaBox [0 0 " + QByteArray::number(width, 'f', 6) + ' ' + QByteArray::number(height, 'f', 6) +
           ']';
}

} // namespace

// Qt keeps page sizes in whole points, so 160 x 113 mm would come out as 160.16 x 112.89 mm and A4 as
// 595 x 842 points. This device passes the file through and writes each page's media box with the
// exact size instead; the text keeps its length, so every offset of the file stays right.
class ExactMediaBoxDevice : public QIODevice {
public:
    explicit ExactMediaBoxDevice(QIODevice* target) : m_target(target) { open(QIODevice::WriteOnly); }
    void addPageSize(const QSizeF& mm) {
        // Example: 160 mm / 25.4 * 72 = 453.54 pt, which Qt writes rounded as 454.
        const QSizeF pt = mm / 25.4 * 72;
        const QByteArray from = mediaBox(qRound(pt.width()), qRound(pt.height()));
        const QByteArray to = mediaBox(pt.width(), pt.height());
        // Only replacements of equal length keep the PDF's byte offsets valid. A whole-point size
        // needs no replacement at all.
        if (from.size() == to.size() && from != to) m_replace.insert(from, to);
    }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    // Each chunk that mentions a media box has every recorded rounded box replaced by its exact
    // one. A short write to the file returns -1, which QIODevice treats as a failed write.
    qint64 writeData(const char* data, qint64 len) override {
        QByteArray chunk(data, len);
        if (chunk.contains("/MediaBox"))
            for (auto i = m_replace.cbegin(); i != m_replace.cend(); ++i)
                chunk.replace(i.key(), i.value());
        return m_target->write(chunk) == len ? len : -1;
    }

private:
    QIODevice* m_target;
    QHash<QByteArray, QByteArray> m_replace;
};

// ExactMatch keeps a custom size from being snapped to a nearby standard size.
QPageSize PageSizeOf(const ReportPage& page) {
    if (page.a4) return QPageSize(QPageSize::A4);
    return QPageSize(page.paper, QPageSize::Millimeter, {}, QPageSize::ExactMatch);
}

void RenderPage(QPainter& painter, const ReportPage& page, double dotsPerInch) {
    InstallReportFonts();
    // k converts millimetres to painter units, e.g. at 1200 dpi a 10 mm edge becomes 472.4 units.
    const double k = dotsPerInch / 25.4;
    auto rect = [k](const QRectF& r) {
        return QRectF(r.left() * k, r.top() * k, r.width() * k, r.height() * k);
    };
    const QPaintDevice* device = painter.device();
    // With no device or no usable dpi the ratio below is 1, so font sizes stay unscaled.
    const double deviceDpi = device && device->logicalDpiY() > 0 ? device->logicalDpiY() : dotsPerInch;
    // Pen, brush and hints are restored afterwards, so a caller's painter is left as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Primitive& p : page.items) {
        switch (p.kind) {
        case Primitive::Rect: {
            const RectRun& r = p.rect;
            painter.setPen(r.pen ? QPen(*r.pen, r.penWidthMm * k, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin)
                                 : QPen(Qt::NoPen));
            painter.setBrush(r.fill ? QBrush(*r.fill) : QBrush(Qt::NoBrush));
            painter.drawRect(rect(r.rect));
            break;
        }
        case Primitive::Line: {
            const LineRun& l = p.line;
            painter.setPen(QPen(l.colour, l.widthMm * k, Qt::SolidLine, Qt::FlatCap));
            painter.drawLine(QLineF(l.line.p1() * k, l.line.p2() * k));
            break;
        }
        case Primitive::Image: {
            // The clip is scoped to this image by save and restore, so later primitives are not
            // clipped.
            painter.save();
            painter.setClipRect(rect(p.image.clip), Qt::IntersectClip);
            p.image.picture.paint(painter, rect(p.image.target));
            painter.restore();
            break;
        }
        case Primitive::Text: {
            const TextRun& t = p.text;
            QFont f = ReportFont(t.font);
            // A point means 1/72 inch of the device; scale it to the painter's own units.
            f.setPointSizeF(t.font.pointSize * dotsPerInch / deviceDpi);
            painter.setFont(f);
            painter.setPen(t.font.colour);
            painter.drawText(t.origin * k, t.text);
            break;
        }
        }
    }
    painter.restore();
}

PdfStreamWriter::PdfStreamWriter(const QString& path, const QString& title)
    : m_path(path), m_title(title), m_file(std::make_unique<QSaveFile>(path)) {
    OpenPrivate(*m_file);
    // The writer is created at the first page, when that page's size is known.
    m_device = std::make_unique<ExactMediaBoxDevice>(m_file.get());
}

PdfStreamWriter::~PdfStreamWriter() {
    // Teardown goes from the painter to the writer to the device, each before what it writes into.
    // After a successful finish m_file is null, so nothing is cancelled.
    if (m_painter && m_painter->isActive()) m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_device.reset();
    if (m_file) m_file->cancelWriting(); // never commit: no partial file under the name
}

void PdfStreamWriter::addPage(const ReportPage& page) {
    // The size is recorded before the page is drawn, so its media box is already known when Qt
    // writes it.
    m_device->addPageSize(page.a4 ? QSizeF(210, 297) : page.paper);
    if (!m_writer) {
        m_writer = std::make_unique<QPdfWriter>(m_device.get());
        m_writer->setResolution(PdfDpi);
        m_writer->setCreator(u"Sonoria"_s);
        m_writer->setTitle(m_title);
        m_writer->setPageMargins(QMarginsF(0, 0, 0, 0));
        m_writer->setPageSize(PageSizeOf(page));
        m_painter = std::make_unique<QPainter>();
        if (!m_painter->begin(m_writer.get())) throw FileError(u"A(z) %1 PDF fájl nem írható."_s.arg(m_path));
    } else {
        m_writer->setPageSize(PageSizeOf(page));
        m_writer->newPage();
    }
    RenderPage(*m_painter, page, PdfDpi);
    ++m_pages;
}

void PdfStreamWriter::finish() {
    // A writer with no pages throws here; the destructor then discards the file.
    if (!m_writer)
        throw FileError(u"A(z) %1 PDF fájlba nincs mit írni: a nyomtatásnak nincs oldala."_s.arg(m_path));
    // Ending the painter writes the rest of the PDF through the device; it must happen before the
    // commit.
    m_painter->end();
    m_painter.reset();
    m_writer.reset();
    m_device.reset();
    if (m_file->error() != QFileDevice::NoError || !m_file->commit()) {
        const QString why = m_file->errorString();
        m_file.reset();
        throw FileError(u"A(z) %1 fájl írása nem sikerült: %2"_s.arg(m_path, why));
    }
    m_file.reset();
}

// The sink holds the device and the painter by reference, so both must outlive it. Its result is
// the progress callback's answer, or true when there is none.
PageSink PagedDeviceSink(QPagedPaintDevice& device, QPainter& painter,
                         std::function<bool(int page)> progress) {
    return [&device, &painter, progress = std::move(progress), first = true](ReportPage&& page) mutable {
        device.setPageSize(PageSizeOf(page));
        if (first) {
            device.setPageMargins(QMarginsF(0, 0, 0, 0));
            // A painter the caller has already begun on the device is accepted as it is.
            if (!painter.isActive() && !painter.begin(&device))
                throw FileError(u"A nyomtatás nem indítható."_s);
            first = false;
        } else {
            device.newPage();
        }
        // Passing the device's own dpi makes the font scale factor 1.
        RenderPage(painter, page, device.logicalDpiY());
        return !progress || progress(page.number);
    };
}

// An empty page list makes finish throw, and no file is left.
void WritePdf(const QString& path, const std::vector<ReportPage>& pages, const QString& title) {
    PdfStreamWriter w(path, title);
    for (const ReportPage& p : pages)
        w.addPage(p);
    w.finish();
}

QImage RenderPageImage(const ReportPage& page, double dotsPerInch) {
    // Example: 210 mm at 150 dpi gives qRound(1240.16) = 1240 pixels.
    const QSize size(qRound(page.paper.width() / 25.4 * dotsPerInch),
                     qRound(page.paper.height() / 25.4 * dotsPerInch));
    QImage image(size, QImage::Format_RGB32);
    // Example: 150 dpi gives qRound(5905.5) = 5906 dots per metre, so the image reports the
    // rendering dpi.
    const int dpm = qRound(dotsPerInch / 0.0254);
    image.setDotsPerMeterX(dpm);
    image.setDotsPerMeterY(dpm);
    // The page starts white, as paper would.
    image.fill(Qt::white);
    QPainter p(&image);
    RenderPage(p, page, dotsPerInch);
    p.end();
    return image;
}

void WritePng(const QString& path, const ReportPage& page, double dotsPerInch) {
    QSaveFile file(path);
    OpenPrivate(file);
    // The file is committed only after a successful save; otherwise QSaveFile discards it.
    if (!RenderPageImage(page, dotsPerInch).save(&file, "PNG") || !file.commit())
        throw FileError(u"A(z) %1 kép nem írható: %2"_s.arg(path, file.errorString()));
}
