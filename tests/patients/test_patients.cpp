/*
 * Tests for the patient record editor (Tfrm_Szerkeszt), the patient browser and the OpenPatient
 * and BrowsePatients calls, run against the suite's test database. Each test that shows a modal
 * window first registers a callback with WhenActive. The callback drives the window once it is
 * active and ends it with OK, Escape or Return; then the blocking call returns and the test reads
 * the stored row back with field(). Messages are collected in messages, and most tests end by
 * requiring that list to be empty. Some tests touch shared state: the default city in Beall, a
 * CHECK constraint on ugyfel, and the message handler.
 */
#include "master/MasterTestSupport.h"

#include "master/MasterEditors.h"
#include "patients/PatientRecord.h"
#include "support/TestServer.h"
#include "ui/LengthLimit.h"

#include <QClipboard>
#include <QDateEdit>
#include <QHeaderView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

using namespace Qt::StringLiterals;

// Fixture that shares one database for the whole suite and adds a row reader and a focus helper.
class PatientTest : public MasterFixture {
protected:
    // Google Test runs this once before the first test of the suite, so every test sees the same
    // database and the rows earlier tests saved.
    static void SetUpTestSuite() { OpenSuite(u"patients"_s); }

    // The column text is spliced into the SQL as written, which is why tests also pass expressions
    // such as CONCAT_WS or COALESCE here.
    QString field(int key, const QString& column) {
        return SelectText(tdb->db(),
                          u"SELECT "_s + column + u" FROM ugyfel WHERE ugyfel = "_s + QString::number(key) +
                              u';',
                          u"(nincs sor)"_s);
    }
    // Focusing the box and then the next widget gives the box a focus-out, as a user leaving it
    // would.
    static void Leave(QLineEdit* box, QWidget* next) {
        box->setFocus();
        next->setFocus();
    }
};

TEST_F(PatientTest, ANewPatientOpensWithTheDefaultCityAndToday) {
    Tfrm_Szerkeszt f(nullptr, tdb->db());
    // A key of -1 opens an empty record for a new patient; the other tests pass an existing key
    // such as 1.
    ASSERT_TRUE(f.start(-1));
    ShowActive(&f);
    EXPECT_EQ(s(f.windowTitle()), "Szerkesztés");
    EXPECT_EQ(s(f.findChild<QTabWidget*>()->tabText(0)), "Általános adatok");
    EXPECT_TRUE(f.edit(u"ugyfel_nev"_s)->hasFocus());
    EXPECT_EQ(s(f.edit(u"cim_varos"_s)->text()), "Szeged");
    EXPECT_EQ(f.visitDate()->date(), QDate::currentDate());
    EXPECT_TRUE(f.visitDate()->calendarPopup());
    EXPECT_EQ(s(f.visitDate()->displayFormat()), s(QLocale().dateFormat(QLocale::LongFormat)));
    EXPECT_EQ(s(f.edit(u"taj"_s)->inputMask()), "999-999-999;_");
    EXPECT_EQ(s(f.edit(u"szuldatum"_s)->inputMask()), "9999.99.99;_");
    // LengthLimit reads the box's limit: 75 characters for the name and 10 for the postal code.
    EXPECT_EQ(LengthLimit(f.edit(u"ugyfel_nev"_s)), 75);
    EXPECT_EQ(LengthLimit(f.edit(u"cim_irsz"_s)), 10);
    EXPECT_TRUE(QFontInfo(f.remark()->font()).fixedPitch());
    EXPECT_EQ(s(f.remark()->font().family()), "Courier New");
    EXPECT_GE(f.pictureIndex(), 0);
    EXPECT_FALSE(f.picture()->pixmap().isNull());

    // Tab order: the fields, the postal-code button before its box, the date, OK, Mégsem, the remark.
    QStringList order;
    // The walk collects 15 names along the focus chain, starting from the name box.
    QWidget* w = f.edit(u"ugyfel_nev"_s);
    for (int i = 0; i < 15; ++i, w = w->nextInFocusChain()) {
        // Skips widgets that take no Tab focus, lie outside the form, are the tab bar, or are
        // unnamed or Qt-internal (named qt_...), so only the form's own controls are listed.
        while (!(w->focusPolicy() & Qt::TabFocus) || !f.isAncestorOf(w) || qobject_cast<QTabBar*>(w) ||
               w->objectName().startsWith(u"qt_"_s) || w->objectName().isEmpty())
            w = w->nextInFocusChain();
        order << w->objectName();
    }
    EXPECT_EQ(s(order.join(u' ')), "ugyfel_nev taj szuldatum szulhely anyjaneve telefon emil btnIrsz "
                                   "cim_irsz cim_varos cim_cim dat_utolso ok "
                                   "cancel megjegyzes");
}

// The city follows the postal code only while it is empty or the default one.
TEST_F(PatientTest, TheCityFollowsThePostalCode) {
    struct Case {
        const char* name;
        QString defaultCity, cityBefore, code, cityAfter;
    };
    // Example: with default Szeged, a city still reading Szeged and code 7621, leaving the box
    // gives Pécs. The code with a quote finds nothing, leaves the empty city empty and raises no
    // message.
    const QList<Case> cases = {
        {"default city replaced", u"Szeged"_s, u"Szeged"_s, u"7621"_s, u"Pécs"_s},
        {"typed city kept", u"Szeged"_s, u"Makó"_s, u"7621"_s, u"Makó"_s},
        {"empty city filled without a default", {}, {}, u"6771"_s, u"Szőreg"_s},
        {"typed city kept without a default", {}, u"Makó"_s, u"6771"_s, u"Makó"_s},
        {"unknown code leaves the city", u"Szeged"_s, u"Szeged"_s, u"0000"_s, u"Szeged"_s},
        {"a quote in the code", u"Szeged"_s, {}, u"6'7"_s, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default city is global and not restored afterwards, so later tests see the last
        // case's value, Szeged.
        Beall.alapVaros = c.defaultCity;
        Tfrm_Szerkeszt f(nullptr, tdb->db());
        ASSERT_TRUE(f.start(-1));
        ShowActive(&f);
        f.edit(u"cim_varos"_s)->setText(c.cityBefore);
        f.edit(u"cim_irsz"_s)->setFocus();
        TypeText(f.edit(u"cim_irsz"_s), c.code);
        EXPECT_EQ(s(f.edit(u"cim_varos"_s)->text()), s(c.cityBefore)); // only leaving the box looks it up
        // Return moves focus to the city box, and that departure runs the lookup.
        QTest::keyClick(f.edit(u"cim_irsz"_s), Qt::Key_Return);
        EXPECT_TRUE(f.edit(u"cim_varos"_s)->hasFocus());
        EXPECT_EQ(s(f.edit(u"cim_varos"_s)->text()), s(c.cityAfter));
    }
    // Checked once after all cases, so no case, not even the quoted code, may raise a message.
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

TEST_F(PatientTest, ThePickerSetsCodeAndCity) {
    Tfrm_Szerkeszt f(nullptr, tdb->db());
    ASSERT_TRUE(f.start(1));
    ShowActive(&f);
    f.edit(u"cim_varos"_s)->setText(u"Makó"_s);
    f.edit(u"cim_irsz"_s)->setText(u"6771"_s);

    // Closed without choosing: nothing changes.
    WhenActive([](QWidget* w) {
        auto* b = qobject_cast<Tfrm_Torzs*>(w);
        ASSERT_NE(b, nullptr);
        EXPECT_TRUE(b->pickMode());
        EXPECT_EQ(s(b->list().current(u"irsz"_s).text()), "6771"); // the code of the box is preselected
        // Escape closes the picker without a choice, so both boxes must keep what was set.
        QTest::keyClick(b->grid(), Qt::Key_Escape);
    });
    f.postalCodeButton()->click();
    EXPECT_EQ(s(f.edit(u"cim_irsz"_s)->text()), "6771");
    EXPECT_EQ(s(f.edit(u"cim_varos"_s)->text()), "Makó");

    WhenActive([](QWidget* w) {
        auto* b = qobject_cast<Tfrm_Torzs*>(w);
        // Moves the picker's current row to code 7621 before Return accepts it.
        b->list().locate(u"irsz"_s, Value::fromText(u"7621"_s));
        ASSERT_TRUE(QTest::qWaitForWindowActive(b));
        QTest::keyClick(b->grid(), Qt::Key_Return);
    });
    f.postalCodeButton()->click();
    EXPECT_EQ(s(f.edit(u"cim_irsz"_s)->text()), "7621");
    EXPECT_EQ(s(f.edit(u"cim_varos"_s)->text()), "Pécs");
    // After a pick, focus skips past the city to the street box.
    EXPECT_EQ(f.focusWidget(), f.edit(u"cim_cim"_s));
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

TEST_F(PatientTest, OkSavesTheDateMegsemSavesNothing) {
    // Only the date changed.
    const QDate day(2025, 6, 30);
    WhenActive([day](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        ASSERT_NE(f, nullptr);
        // Patient 1 of the suite data holds 2024-03-05 as the last visit.
        EXPECT_EQ(f->visitDate()->date(), QDate(2024, 3, 5));
        f->visitDate()->setDate(day);
        f->okButton()->click();
    });
    // OpenPatient returns the patient's key when the record is closed with OK.
    EXPECT_EQ(OpenPatient(nullptr, tdb->db(), 1), 1);
    EXPECT_EQ(s(field(1, u"dat_utolso"_s)), "2025-06-30");
    EXPECT_EQ(s(field(1, u"ugyfel_nev"_s)), "Kovács Anna");

    WhenActive([](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        f->visitDate()->setDate(QDate(2020, 1, 1));
        f->edit(u"ugyfel_nev"_s)->setText(u"Más Név"_s);
        QTest::keyClick(f->edit(u"ugyfel_nev"_s), Qt::Key_Escape);
    });
    // Escape returns -1 and writes nothing: neither the changed date nor the changed name reaches
    // the row.
    EXPECT_EQ(OpenPatient(nullptr, tdb->db(), 1), -1);
    EXPECT_EQ(s(field(1, u"dat_utolso"_s)), "2025-06-30");
    EXPECT_EQ(s(field(1, u"ugyfel_nev"_s)), "Kovács Anna");

    // No visit date yet: the picker shows today, and OK stores it; nothing else is touched.
    const QString before =
        field(2, u"CONCAT_WS('|', ugyfel_nev, taj, telefon, cim_irsz, cim_varos, cim_cim)"_s);
    WhenActive([](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        EXPECT_EQ(f->visitDate()->date(), QDate::currentDate());
        EXPECT_EQ(s(f->edit(u"taj"_s)->text()), "222-333-444");
        f->okButton()->click();
    });
    // The snapshot taken before must match, proving that OK on an untouched record writes only the
    // date.
    EXPECT_EQ(OpenPatient(nullptr, tdb->db(), 2), 2);
    EXPECT_EQ(s(field(2, u"dat_utolso"_s)), s(QDate::currentDate().toString(u"yyyy-MM-dd"_s)));
    EXPECT_EQ(s(field(2, u"CONCAT_WS('|', ugyfel_nev, taj, telefon, cim_irsz, cim_varos, cim_cim)"_s)),
              s(before));
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

TEST_F(PatientTest, ANewPatientIsTypedAndSaved) {
    WhenActive([](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        QLineEdit* name = f->edit(u"ugyfel_nev"_s);
        // Typed in lower case; the stored name gets only its first letter capitalised.
        TypeText(name, u"kiss ödön"_s);
        QTest::keyClick(name, Qt::Key_Return);
        QLineEdit* taj = f->edit(u"taj"_s);
        EXPECT_TRUE(taj->hasFocus());
        // The focused box has FocusColour as its background, and the box just left loses it.
        EXPECT_EQ(taj->palette().color(QPalette::Base), FocusColour);
        EXPECT_NE(name->palette().color(QPalette::Base), FocusColour);
        // The 999-999-999 mask drops the letters, so the stored value is 123-456-789.
        QTest::keyClicks(taj, u"12ab3456789"_s); // the mask takes only digits
        QTest::keyClick(taj, Qt::Key_Return);
        // The birth date is stored as far as it was typed: 1970.
        QTest::keyClicks(f->edit(u"szuldatum"_s), u"1970"_s); // left incomplete
        QTest::keyClick(f->edit(u"szuldatum"_s), Qt::Key_Return);
        TypeText(f->edit(u"szulhely"_s), u"újszász"_s); // an accented first letter stays as typed
        f->edit(u"cim_cim"_s)->setFocus();
        TypeText(f->edit(u"cim_cim"_s), u"fő utca 1."_s);
        f->remark()->setFocus();
        TypeText(f->remark(), u"első"_s);
        QTest::keyClick(f->remark(), Qt::Key_Return);
        TypeText(f->remark(), u"második"_s);
        EXPECT_TRUE(f->isVisible());
        f->okButton()->click();
    });
    // A new record returns its fresh key, which must be above 5.
    const int key = OpenPatient(nullptr, tdb->db(), -1);
    ASSERT_GT(key, 5);
    EXPECT_EQ(s(field(key, u"ugyfel_nev"_s)), "Kiss ödön");
    EXPECT_EQ(s(field(key, u"taj"_s)), "123-456-789");
    EXPECT_EQ(s(field(key, u"szuldatum"_s)), "1970");
    EXPECT_EQ(s(field(key, u"szulhely"_s)), "újszász");
    EXPECT_EQ(s(field(key, u"cim_cim"_s)), "Fő utca 1.");
    EXPECT_EQ(s(field(key, u"cim_varos"_s)), "Szeged");
    EXPECT_EQ(s(field(key, u"megjegyzes"_s)), "első\r\nmásodik"); // stored as the database holds line breaks
    EXPECT_EQ(s(field(key, u"dat_utolso"_s)), s(QDate::currentDate().toString(u"yyyy-MM-dd"_s)));
    // The telephone was left empty and is stored as NULL; COALESCE turns that into visible text.
    EXPECT_EQ(s(field(key, u"COALESCE(telefon, 'NULL')"_s)), "NULL");
    // New rows are stored with torolve set to N.
    EXPECT_EQ(s(field(key, u"torolve"_s)), "N");
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
}

// What the code page or the server refuses is told, and the window stays open with the typed values.
TEST_F(PatientTest, ARefusedRowKeepsTheWindowOpen) {
    // The constraint makes the server itself refuse the telephone value nincs, so the second
    // refusal comes from the database.
    ExecSql(tdb->db(), u"ALTER TABLE ugyfel ADD CONSTRAINT ck_teszt CHECK (telefon <> 'nincs');"_s);
    int steps = 0;
    WhenActive([&steps, this](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        // The euro sign is refused before the row is written; the single error message must name
        // that character.
        f->edit(u"ugyfel_nev"_s)->setText(u"Kovács Anna €"_s);
        f->edit(u"telefon"_s)->setText(u"nincs"_s);
        f->okButton()->click();
        ASSERT_TRUE(f->isVisible());
        ASSERT_EQ(messages.entries.size(), 1);
        EXPECT_EQ(messages.entries[0].kind, MessageKind::Error);
        EXPECT_TRUE(messages.last().contains(u"€"_s)) << s(messages.last());
        ++steps;

        // The name is now acceptable but the telephone still breaks ck_teszt; the second message
        // carries the fixed prefix and the constraint's name, and the typed name stays.
        f->edit(u"ugyfel_nev"_s)->setText(u"Kovács Anna Mária"_s);
        f->okButton()->click();
        ASSERT_TRUE(f->isVisible());
        ASSERT_EQ(messages.entries.size(), 2);
        EXPECT_TRUE(messages.last().startsWith(u"Hibás adat megadás: "_s)) << s(messages.last());
        EXPECT_TRUE(messages.last().contains(u"ck_teszt"_s)) << s(messages.last());
        EXPECT_EQ(s(f->edit(u"ugyfel_nev"_s)->text()), "Kovács Anna Mária");
        ++steps;

        // A valid telephone lets OK save and close, which ends the OpenPatient call.
        f->edit(u"telefon"_s)->setText(u"30/999-0000"_s);
        f->okButton()->click();
    });
    const int key = OpenPatient(nullptr, tdb->db(), 1);
    // Dropped right after the window closes, so the constraint does not stay on the shared table
    // for later tests.
    ExecSql(tdb->db(), u"ALTER TABLE ugyfel DROP CONSTRAINT ck_teszt;"_s);
    // A failing ASSERT inside the callback leaves only the callback, so this count shows that both
    // refusals were reached.
    EXPECT_EQ(steps, 2);
    EXPECT_EQ(key, 1);
    EXPECT_EQ(s(field(1, u"CONCAT(ugyfel_nev, '|', telefon)"_s)), "Kovács Anna Mária|30/999-0000");

    // A patient that is gone is told, not opened.
    messages.entries.clear();
    // No row has key 999: the call returns -1 after one error, without opening a window.
    EXPECT_EQ(OpenPatient(nullptr, tdb->db(), 999), -1);
    ASSERT_EQ(messages.entries.size(), 1);
    EXPECT_EQ(messages.entries[0].kind, MessageKind::Error);
}

TEST_F(PatientTest, TheBrowserOpensThePatientRecord) {
    WhenActive([](QWidget* w) {
        auto* b = qobject_cast<Tfrm_Torzs*>(w);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(s(b->windowTitle()), "Ügyfél választás");
        // The nested callback must be registered before aUj opens the editor from inside the
        // browser.
        WhenActive([](QWidget* record) {
            auto* f = qobject_cast<Tfrm_Szerkeszt*>(record);
            ASSERT_NE(f, nullptr);
            TypeText(f->edit(u"ugyfel_nev"_s), u"bodnár zsófia"_s);
            f->okButton()->click();
        });
        b->aUj->trigger();
        // After saving, the new row is current in the browser's list, with only its first letter
        // capitalised.
        EXPECT_EQ(s(b->list().current(u"ugyfel_nev"_s).text()), "Bodnár zsófia");
        // Accepting closes the browser and hands its current row back to BrowsePatients.
        b->aElfogad->trigger();
    });
    // Returns the key and name of the accepted row.
    const KeyAndName chosen = BrowsePatients(nullptr, tdb->db(), -1, true, u"Ügyfél választás"_s);
    EXPECT_GT(chosen.key, 5);
    EXPECT_EQ(s(chosen.name), "Bodnár zsófia");
}

TEST(PatientPicture, ARandomNumberChoosesThePicture) {
    // 1 selects the second picture, 2 the third, anything else the first.
    const int expected[7] = {0, 1, 2, 0, 0, 0, 0};
    for (int n = 0; n < 7; ++n)
        EXPECT_EQ(Tfrm_Szerkeszt::PictureForNumber(n), expected[n]) << n;
    TestApplication();
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        paths << Tfrm_Szerkeszt::PicturePath(i);
        EXPECT_TRUE(QFile::exists(paths.last())) << s(paths.last());
    }
    // The three indexes must lead to three different files.
    EXPECT_EQ(QSet<QString>(paths.begin(), paths.end()).size(), 3);
}

// The server of the session stops while a record is open: what was typed stays, and OK saves it on the
// profile's next server (here a second server holding the same rows, as a cluster's node would).
TEST_F(PatientTest, OkSavesOnTheNextServerWhenTheFirstStops) {
    // A second server is started; the session opens on it, and the suite's server serves as its
    // fallback.
    TestServer first;
    QFile schema(SourcePath(u"schema/sonoria.sql"_s));
    ASSERT_TRUE(schema.open(QIODevice::ReadOnly));
    QProcess client;
    // The command-line client creates the same database on the new server, loads the schema and
    // inserts patient 1 from its standard input.
    client.start(u"mariadb"_s, {u"--no-defaults"_s, u"--default-character-set=latin2"_s, u"-h127.0.0.1"_s,
                                u"-P%1"_s.arg(first.port()), u"-usonoria"_s, u"-psonoria"_s});
    ASSERT_TRUE(client.waitForStarted());
    client.write(
        u"CREATE DATABASE %1 CHARACTER SET latin2 COLLATE latin2_hungarian_ci; USE %1;\n"_s.arg(tdb->name())
            .toLatin1());
    client.write(schema.readAll());
    client.write(u"\nINSERT INTO ugyfel (ugyfel, ugyfel_nev, cim_irsz, cim_varos) "
                 u"VALUES (1, 'Kovács Anna', '6720', 'Szeged');\n"_s.toUtf8()); // the schema speaks UTF-8
    client.closeWriteChannel();
    // Waits up to 120 seconds; on failure the client's error output is shown.
    ASSERT_TRUE(client.waitForFinished(120000) && client.exitCode() == 0)
        << client.readAllStandardError().toStdString();

    ConnectionParams p = tdb->params();
    p.host = first.address().host;
    p.port = first.port();
    // Lists the suite's own server as the fallback, so the save can move there once the first
    // server stops.
    p.fallbackServers = {{tdb->params().host, tdb->params().port}};
    Connection db;
    db.open(p);
    WhenActive([&](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        ASSERT_NE(f, nullptr);
        // Stopped only after the record has loaded from the first server, so OK is the first
        // request to fail.
        first.stop();
        QLineEdit* name = f->edit(u"ugyfel_nev"_s);
        name->setFocus();
        QTest::keyClick(name, Qt::Key_End);
        TypeText(name, u" Mária"_s);
        QTest::mouseClick(f->okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(OpenPatient(nullptr, db, 1), 1);
    EXPECT_TRUE(messages.entries.isEmpty()) << s(messages.texts().join(u" | "_s));
    // After the save, the connection is on the fallback server.
    EXPECT_EQ(db.currentServer().port, tdb->params().port);
    // field reads through the suite's connection, so this proves the row was written on the
    // fallback server.
    EXPECT_EQ(s(field(1, u"ugyfel_nev"_s)), "Kovács Anna Mária");
}

// A paste longer than the street's column (50) is refused whole: the real box says why, Enter closes
// it and the street is as it was. A paste that fits goes in and OK stores it.
TEST_F(PatientTest, APasteLongerThanItsColumnIsRefusedAndTold) {
    // An empty handler shows real message boxes instead of collecting them into messages.
    Messages::setHandler({}); // the real boxes
    const QString tooLong = u"Kossuth Lajos sugárút 35. 8. em. 20. (udvari lépcsőház)"_s;
    const QString fits = u"Kossuth Lajos sugárút 35. 8. em. 20."_s;
    // The long text is 55 characters, as the message quotes; the fitting one is 36.
    ASSERT_GT(tooLong.size(), 50);
    QString told;
    WhenActive([&](QWidget* w) {
        auto* f = qobject_cast<Tfrm_Szerkeszt*>(w);
        ASSERT_NE(f, nullptr);
        QLineEdit* street = f->edit(u"cim_cim"_s);
        // Tabs at most 10 times, so a broken chain fails the check below instead of looping.
        for (int i = 0; i < 10 && !street->hasFocus(); ++i) // from the name along the focus chain
            PressKey(Qt::Key_Tab);
        EXPECT_TRUE(street->hasFocus());
        QGuiApplication::clipboard()->setText(tooLong);
        // RealBox records the box's text and whether a key closed it.
        RealBox box;
        // Ctrl+A selects all, so the paste would replace the whole street and the result would be
        // 55 characters.
        PressKey(Qt::Key_A, Qt::ControlModifier);
        PressKey(Qt::Key_V, Qt::ControlModifier);
        // The box closed, the record is active again with the street focused as it was.
        EXPECT_TRUE(QTest::qWaitFor(
            [&] { return box.closedByKey && QApplication::activeModalWidget() == f && street->hasFocus(); }));
        told = box.text;
        // The street keeps the value patient 1 held before the paste.
        EXPECT_EQ(s(street->text()), "Kossuth u. 1.");

        // The window goes on: what fits is pasted, a key typed into the full box does not appear.
        QGuiApplication::clipboard()->setText(fits);
        PressKey(Qt::Key_A, Qt::ControlModifier);
        PressKey(Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(s(street->text()), s(fits));
        // 50 - 36 = 14 x's fill the box to exactly 50 characters.
        QGuiApplication::clipboard()->setText(QString(50 - fits.size(), u'x'));
        PressKey(Qt::Key_End);
        PressKey(Qt::Key_V, Qt::ControlModifier);
        // With 50 characters in the box, the typed y must not appear.
        TypeIntoFocus(u"y"_s);
        EXPECT_EQ(street->text().size(), 50);
        // Two backspaces leave 48 characters, 36 plus 12 x's, which is what the final check
        // expects in the database.
        PressKey(Qt::Key_Backspace);
        PressKey(Qt::Key_Backspace);
        QTest::mouseClick(f->okButton(), Qt::LeftButton);
    });
    EXPECT_EQ(OpenPatient(nullptr, tdb->db(), 1), 1);
    EXPECT_EQ(s(told), "A beillesztett szöveg nem fér el: ebbe a mezőbe legfeljebb 50 karakter írható, a "
                       "beillesztéssel 55 lenne. A beillesztés elmaradt, a mező tartalma nem változott.");
    EXPECT_EQ(s(field(1, u"cim_cim"_s)), s(fits + QString(50 - fits.size() - 2, u'x')));
}
