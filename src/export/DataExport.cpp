/*
 * Provides the common frame of every data export. SaveToFile or SaveToStream checks that there is
 * data, then runs BeginExport, WriteRecords and EndExport against the stream. BeginExport fills
 * the column list from the data when it is empty, and EndExport or AbortExport clears it again.
 * The OnBeginExport, BeforeWriteRecord, AfterWriteRecord and OnEndExport hooks let callers adjust
 * columns, skip rows or follow progress. Any exception in the middle runs AbortExport and is
 * rethrown.
 */
#include "DataExport.h"

#include "core/Errors.h"
#include "core/PrivateFile.h"

#include <QSaveFile>

using namespace Qt::StringLiterals;

void TExportField::AssignFromField(const DataSet& data, int column, const ExportFieldInfo* info) {
    DataField = data.column(column).name;
    // With no info the field is saved; with one, its visible flag decides.
    Save = info ? info->visible : true;
}

void TExportField::AssignFromGridColumn(const ExportGridColumn& column, const DataSet*) {
    DataField = column.fieldName;
    Save = !column.hidden;
}

TExportField& TExportFields::Add() {
    m_items.push_back(CreateItem());
    return *m_items.back();
}

void TDataExport::CheckExport() const {
    // Both checks throw before anything is opened, so a missing or empty result leaves an existing
    // file untouched.
    if (!m_data) throw FormatError(u"Nincs megadva adathalmaz, nincs mit exportálni."_s);
    if (m_data->rowCount() == 0)
        throw FormatError(u"Az eredmény üres (nincs egy sora sem), nincs mit exportálni."_s);
}

void TDataExport::SaveToStream(QIODevice& stream) {
    CheckExport();
    // The stream pointer is set only for the duration of one export and is cleared on both exits.
    m_stream = &stream;
    try {
        BeginExport();
        WriteRecords();
        EndExport();
    } catch (...) {
        AbortExport();
        m_stream = nullptr;
        throw;
    }
    m_stream = nullptr;
}

void TDataExport::SaveToFile(const QString& fileName) {
    CheckExport();
    QSaveFile file(fileName); // written under a temporary name, renamed by commit
    OpenPrivate(file);
    SaveToStream(file); // on failure the temporary file is removed with the QSaveFile
    // The target is replaced only when commit succeeds. Before that, the earlier file of that name
    // is untouched.
    if (!file.commit())
        throw FileError(u"A(z) %1 fájl írása nem sikerült: %2"_s.arg(fileName, file.errorString()));
}

void TDataExport::BeginExport() {
    m_running = true;
    TExportFields& columns = GetColumns();
    // Auto-filled columns are cleared at the end, so the next export fills them again from
    // whatever data is set then.
    m_autoColumns = columns.IsEmpty();
    if (m_autoColumns) {
        for (int c = 0; c < m_data->columnCount(); ++c)
            columns.Add().AssignFromField(*m_data, c, FindFieldInfo(m_fieldInfos, m_data->column(c).name));
    }
    // The hook runs after the columns exist, so it can switch off their Save flags.
    if (OnBeginExport) OnBeginExport(*this);
}

void TDataExport::EndExport() {
    if (m_autoColumns) GetColumns().Clear();
    m_autoColumns = false;
    if (OnEndExport) OnEndExport(*this);
    m_running = false;
}

void TDataExport::WriteRecords() {
    m_writtenRows = 0;
    // m_running is tested before each row, so the loop stops early if it is cleared during a hook
    // or a WriteRecord.
    for (qsizetype row = 0, n = m_data->rowCount(); row < n && m_running; ++row) {
        m_currentRow = row;
        bool cancel = false;
        if (BeforeWriteRecord) BeforeWriteRecord(*this, cancel);
        // A cancelled row is not written, not counted in m_writtenRows and gets no
        // AfterWriteRecord call.
        if (cancel) continue;
        WriteRecord(row);
        ++m_writtenRows;
        if (AfterWriteRecord) AfterWriteRecord(*this);
    }
    m_currentRow = -1;
}

void TDataExport::AbortExport() {
    if (m_autoColumns) GetColumns().Clear();
    m_autoColumns = false;
    m_running = false;
    m_currentRow = -1;
}
