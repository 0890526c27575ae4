#pragma once

#include "export/ExportCommon.h"

#include <QString>

#include <functional>

class DataSet;
class QTableView;
class QWidget;
class ResultSetModel;

// The export dialog ("Határolt szöveg export") over a list's rows: delimited text or a worksheet. An
// empty fileName proposes File001.xls in the documents folder.
void ExportDataSet(QWidget* parent, const DataSet& data, const QString& fileName,
                   const QList<ExportFieldInfo>& fields = {});
// The same for a grid's model: the grid's column titles become the fields' labels.
void ExportDataSet(QWidget* parent, const ResultSetModel& model, const QString& fileName);
QList<ExportFieldInfo> FieldInfosOf(const ResultSetModel& model);

// The HTML export dialog ("HTML export") of an on-screen grid. totalFields: names separated by ";".
void ExportGridToHtml(QWidget* parent, QTableView* grid, const QString& title, const QString& subtitle = {},
                      const QString& totalFields = {}, const QString& groupField = {});

// Told of every file the export dialogs write ("export") and every page handed to the mail program
// ("level"), with the file's name, once it is complete; the program records them.
void SetExportRecorder(std::function<void(const QString& kind, const QString& file)> recorder);
void RecordExport(const QString& kind, const QString& file);
