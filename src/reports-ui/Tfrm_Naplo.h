#pragma once

#include "ui/BrowseList.h"
#include "ui/SonoriaDialog.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTableView;

// "Napló": who saw and who changed what, newest first, filtered by patient, person, kind and period;
// the current record's details (the values before and after a change) below the list.
class Tfrm_Naplo : public SonoriaDialog {
public:
    Tfrm_Naplo(QWidget* parent, Connection& db, int patient = 0);
    QLineEdit *ePaciens = nullptr, *eFelhasznalo = nullptr;
    QComboBox* cbFajta = nullptr;
    QDateEdit *eTol = nullptr, *eIg = nullptr;
    QPushButton* bSzures = nullptr;
    QTableView* grid = nullptr;
    QPlainTextEdit* mReszletek = nullptr;
    QAction *aExcelbe = nullptr, *aBezar = nullptr;
    BrowseList* list() const { return m_list; }
    // Applies the filters; false (after saying why) when one of them is not valid.
    bool applyFilters();

private:
    void showDetails();
    Connection& m_db;
    BrowseList* m_list = nullptr;
};
