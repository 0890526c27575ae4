#include "SchemaSteps.h"

#include "Audit.h"

#include "core/SqlText.h"
#include "db/Connection.h"

using namespace Qt::StringLiterals;

namespace {

const QString TableOptions = u" ENGINE=InnoDB DEFAULT CHARSET=latin2 COLLATE=latin2_hungarian_ci;"_s;

QString mapping(const QString& make, const QString& code, const QString& meaning) {
    return u"INSERT IGNORE INTO dicom_kod (gyarto, kod, jelentes) VALUES (%1, %2, %3);"_s.arg(
        SqlQuote(make), SqlQuote(code), SqlQuote(meaning));
}

QString field(int type, const QString& side, const QString& vessel, const QString& quantity,
              const QString& box) {
    return u"INSERT IGNORE INTO dicom_mezo (mlaptipus, oldal, er, mennyiseg, mezo) VALUES (%1, %2, %3, %4, %5);"_s
        .arg(type)
        .arg(SqlQuote(side), SqlQuote(vessel), SqlQuote(quantity), SqlQuote(box));
}

// The scanner's side: study instance UIDs handed out in the worklist, the objects received, the
// measurements read from structured reports, and the tables that give the report's codes their meaning
// in this program (a make of scanner that codes differently gets rows of its own).
SchemaStep dicomStep() {
    QStringList s = {
        u"CREATE TABLE IF NOT EXISTS dicom_vizsgalat ("
        u"munkalap INT NOT NULL, "
        u"study_uid VARCHAR(64) CHARACTER SET ascii NOT NULL, "
        u"PRIMARY KEY (munkalap), UNIQUE KEY ux_dicom_vizsgalat_uid (study_uid))"_s +
            TableOptions,
        u"CREATE TABLE IF NOT EXISTS dicom_objektum ("
        u"dicom_objektum INT NOT NULL AUTO_INCREMENT, "
        u"sop_uid VARCHAR(64) CHARACTER SET ascii NOT NULL, "
        u"sop_class VARCHAR(64) CHARACTER SET ascii NOT NULL, "
        u"fajta VARCHAR(20) NOT NULL, "
        u"study_uid VARCHAR(64) CHARACTER SET ascii DEFAULT NULL, "
        u"accession VARCHAR(16) DEFAULT NULL, "
        u"munkalap INT DEFAULT NULL, "
        u"fajl VARCHAR(255) NOT NULL, "
        u"beteg_nev VARCHAR(200) DEFAULT NULL, "
        u"beteg_azon VARCHAR(64) DEFAULT NULL, "
        u"gyarto VARCHAR(64) DEFAULT NULL, "
        u"keszult DATETIME DEFAULT NULL, "
        u"erkezett DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
        u"kulcskep TINYINT DEFAULT NULL, "
        u"nyomtathato MEDIUMBLOB DEFAULT NULL, "
        u"PRIMARY KEY (dicom_objektum), UNIQUE KEY ux_dicom_objektum_sop (sop_uid), "
        u"KEY ix_dicom_objektum_munkalap (munkalap), KEY ix_dicom_objektum_study (study_uid))"_s +
            TableOptions,
        u"CREATE TABLE IF NOT EXISTS dicom_meres ("
        u"dicom_meres INT NOT NULL AUTO_INCREMENT, "
        u"dicom_objektum INT NOT NULL, "
        u"sorrend INT NOT NULL, "
        u"oldal_kod VARCHAR(40) CHARACTER SET ascii DEFAULT NULL, "
        u"er_kod VARCHAR(40) CHARACTER SET ascii DEFAULT NULL, "
        u"mennyiseg_kod VARCHAR(40) CHARACTER SET ascii NOT NULL, "
        u"ertek DOUBLE NOT NULL, "
        u"egyseg VARCHAR(20) CHARACTER SET ascii DEFAULT NULL, "
        u"PRIMARY KEY (dicom_meres), UNIQUE KEY ux_dicom_meres (dicom_objektum, sorrend))"_s +
            TableOptions,
        u"CREATE TABLE IF NOT EXISTS dicom_kod ("
        u"gyarto VARCHAR(64) NOT NULL DEFAULT '', "
        u"kod VARCHAR(40) CHARACTER SET ascii NOT NULL, "
        u"jelentes VARCHAR(20) NOT NULL, "
        u"PRIMARY KEY (gyarto, kod))"_s +
            TableOptions,
        u"CREATE TABLE IF NOT EXISTS dicom_mezo ("
        u"mlaptipus INT NOT NULL, "
        u"oldal VARCHAR(10) NOT NULL, "
        u"er VARCHAR(20) NOT NULL, "
        u"mennyiseg VARCHAR(10) NOT NULL, "
        u"mezo CHAR(3) NOT NULL, "
        u"PRIMARY KEY (mlaptipus, oldal, er, mennyiseg))"_s +
            TableOptions,
    };
    // Codes as "scheme:value". Both the current SNOMED codes and the older SNOMED-RT ones are listed.
    const struct {
        const char16_t *sct, *srt, *meaning;
    } codes[] = {
        {u"SCT:7771000", u"SRT:G-A101", u"bal"},        {u"SCT:24028007", u"SRT:G-A100", u"jobb"},
        {u"SCT:51440002", u"SRT:G-A102", u"mindkét"},   {u"SCT:86117002", u"SRT:T-45300", u"ACI"},
        {u"SCT:22286001", u"SRT:T-45200", u"ACE"},      {u"SCT:32062004", u"SRT:T-45100", u"ACC"},
        {u"SCT:85234005", u"SRT:T-45700", u"AV"},       {u"SCT:181347005", u"SRT:T-47402", u"AFC"},
        {u"SCT:181349008", u"SRT:T-47403", u"AFS"},     {u"SCT:43899006", u"SRT:T-47500", u"AP"},
        {u"SCT:8821006", u"SRT:T-47630", u"A.peronea"}, {u"SCT:13363002", u"SRT:T-47600", u"ATP"},
        {u"SCT:68053000", u"SRT:T-47700", u"ATA"},      {u"SCT:86547008", u"SRT:T-47741", u"ADP"},
    };
    for (const auto& c : codes) {
        s << mapping({}, QString::fromUtf16(c.sct), QString::fromUtf16(c.meaning));
        s << mapping({}, QString::fromUtf16(c.srt), QString::fromUtf16(c.meaning));
    }
    for (const auto& [code, meaning] : {std::pair{u"LN:11726-7", u"PSV"}, std::pair{u"LN:11653-3", u"EDV"},
                                        std::pair{u"LN:12023-8", u"RI"}, std::pair{u"LN:12008-9", u"PI"}})
        s << mapping({}, QString::fromUtf16(code), QString::fromUtf16(meaning));

    // The velocity boxes of the form take the peak systolic velocity.
    const QString psv = u"PSV"_s;
    const QStringList neck = {u"ACI"_s, u"ACE"_s, u"ACC"_s};
    for (int i = 0; i < 3; ++i) {
        s << field(3, u"bal"_s, neck[i], psv, u"m%1"_s.arg(i + 1, 2, 10, QChar(u'0')));
        s << field(3, u"jobb"_s, neck[i], psv, u"m%1"_s.arg(i + 4, 2, 10, QChar(u'0')));
    }
    for (const QString& side : {u"bal"_s, u"jobb"_s, QString()})
        s << field(3, side, u"AV"_s, psv, u"m07"_s);
    const QStringList leg = {u"AFC"_s, u"AFS"_s, u"AP"_s, u"A.peronea"_s, u"ATP"_s, u"ATA"_s, u"ADP"_s};
    for (int i = 0; i < 7; ++i) {
        s << field(4, u"bal"_s, leg[i], psv, u"m%1"_s.arg(i + 1, 2, 10, QChar(u'0')));
        s << field(4, u"jobb"_s, leg[i], psv, u"m%1"_s.arg(i + 8, 2, 10, QChar(u'0')));
    }
    return {u"dicom-1"_s, s};
}

// The thyroid's lobe sizes: a box holds "a * b * c" in millimetres, so a mapping row now also says which
// of the three its quantity is (0: the whole box, as a velocity). And two SNOMED-RT codes of the thigh
// arteries as the first step had them: T-47403 is the superficial femoral artery (it was read as the
// common femoral) and T-47440 the deep femoral artery (it was read as the superficial one).
SchemaStep dicomThyroidStep() {
    QStringList s = {
        u"ALTER TABLE dicom_mezo ADD COLUMN IF NOT EXISTS helyzet TINYINT NOT NULL DEFAULT 0"_s,
        u"UPDATE dicom_kod SET jelentes = 'AFS' WHERE gyarto = '' AND kod = 'SRT:T-47403' AND jelentes = 'AFC'"_s,
        u"DELETE FROM dicom_kod WHERE gyarto = '' AND kod = 'SRT:T-47440' AND jelentes = 'AFS'"_s,
        mapping({}, u"SRT:T-47402"_s, u"AFC"_s),
    };
    // A lobe is the gland (or its lobe) with a laterality; the isthmus has none.
    for (const auto& [code, meaning] :
         {std::pair{u"SCT:69748006", u"lebeny"}, std::pair{u"SRT:T-B6000", u"lebeny"},
          std::pair{u"SCT:119281005", u"lebeny"}, std::pair{u"SCT:40867004", u"isthmus"},
          std::pair{u"SCT:103355008", u"szélesség"}, std::pair{u"SCT:131197000", u"vastagság"},
          std::pair{u"DCM:121207", u"vastagság"}, std::pair{u"SCT:410668003", u"hossz"}})
        s << mapping({}, QString::fromUtf16(code), QString::fromUtf16(meaning));
    const auto part = [](const QString& side, const QString& site, const QString& quantity,
                         const QString& box, int position) {
        return u"INSERT IGNORE INTO dicom_mezo (mlaptipus, oldal, er, mennyiseg, mezo, helyzet) VALUES "
               u"(2, %1, %2, %3, %4, %5);"_s
                   .arg(SqlQuote(side), SqlQuote(site), SqlQuote(quantity), SqlQuote(box))
                   .arg(position);
    };
    // Lobes: a = width, b = depth (front to back), c = length; the isthmus starts with its thickness.
    const QStringList lobe = {u"szélesség"_s, u"vastagság"_s, u"hossz"_s};
    const QStringList isthmus = {u"vastagság"_s, u"szélesség"_s, u"hossz"_s};
    for (int i = 0; i < 3; ++i) {
        s << part(u"bal"_s, u"lebeny"_s, lobe[i], u"m01"_s, i + 1);
        s << part(u"jobb"_s, u"lebeny"_s, lobe[i], u"m02"_s, i + 1);
        s << part({}, u"isthmus"_s, isthmus[i], u"m03"_s, i + 1);
    }
    return {u"dicom-2"_s, s};
}

// A new examination belongs to the one who is making it until it is saved with OK or abandoned. The
// procedure that makes it notes its maker in munkalap_uj (nobody writes that table but the procedures);
// the two views show a person only his own examinations still being made and their line items, so a
// person allowed to make examinations but not to change them fills in and discards what he makes, and
// nothing else. USER() is the session's own account even inside a view or procedure of another definer.
SchemaStep newExaminationStep() {
    const QString login =
        u"SUBSTRING(USER(), 1, CHAR_LENGTH(USER()) - CHAR_LENGTH(SUBSTRING_INDEX(USER(), '@', -1)) - 1)"_s;
    const QString own = u"munkalap IN (SELECT u.munkalap FROM munkalap_uj u WHERE u.fiok = %1)"_s.arg(login);
    return {
        u"munkalap-uj-1"_s,
        {u"CREATE TABLE IF NOT EXISTS munkalap_uj ("
         u"munkalap INT NOT NULL, "
         u"fiok VARCHAR(128) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL, "
         u"keszult DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP, "
         u"PRIMARY KEY (munkalap), KEY ix_munkalap_uj_fiok (fiok))"_s +
             TableOptions,
         u"DROP PROCEDURE IF EXISTS sp_ujmunkalap"_s,
         uR"sql(CREATE PROCEDURE sp_ujmunkalap(IN p_ugyfel INT, IN p_mlaptipus INT)
BEGIN
  DECLARE v_ev INT DEFAULT YEAR(CURDATE());
  DECLARE v_sorszam INT;
  DECLARE v_foglalt INT DEFAULT 1;
  DECLARE v_probak INT DEFAULT 0;
  DECLARE CONTINUE HANDLER FOR 1062 SET v_foglalt = 1;
  WHILE v_foglalt = 1 DO
    IF v_probak >= 100 THEN
      SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Az új vizsgálat sorszáma 100 próbálkozás után sem foglalható le.';
    END IF;
    SET v_foglalt = 0, v_probak = v_probak + 1;
    SELECT COALESCE(MAX(sorszam), 0) + 1 INTO v_sorszam FROM munkalap WHERE ev = v_ev;
    INSERT INTO munkalap (ev, sorszam, mlaptipus, cim, ugyfel, datum, statusz, ar_ossz, storno)
    VALUES (v_ev, v_sorszam, p_mlaptipus,
            CASE p_mlaptipus WHEN 2 THEN 'Pajzsmirigy ultrahang vizsgálat'
                             WHEN 3 THEN 'Nyaki erek Doppler vizsgálata'
                             WHEN 4 THEN 'Alsó végtagi erek Doppler vizsgálata'
                             ELSE 'Általános ultrahang vizsgálat' END,
            p_ugyfel, CURDATE(), 0, 0, 'N');
  END WHILE;
  INSERT INTO munkalap_uj (munkalap, fiok) VALUES (LAST_INSERT_ID(), %1);
END)sql"_s.arg(login),
         u"DROP PROCEDURE IF EXISTS sp_munkalapkesz"_s,
         uR"sql(CREATE PROCEDURE sp_munkalapkesz(IN p_munkalap INT)
BEGIN
  UPDATE munkalap SET statusz = 1 WHERE munkalap = p_munkalap AND COALESCE(statusz, 0) < 1;
  DELETE FROM munkalap_uj WHERE munkalap = p_munkalap;
END)sql"_s,
         u"CREATE OR REPLACE SQL SECURITY DEFINER VIEW vw_uj_munkalap AS SELECT * FROM munkalap WHERE %1 "
         u"WITH CHECK OPTION"_s.arg(own),
         u"CREATE OR REPLACE SQL SECURITY DEFINER VIEW vw_uj_munkalap_tetel AS SELECT * FROM munkalap_tetel "
         u"WHERE %1 WITH CHECK OPTION"_s.arg(own),
         u"DROP PROCEDURE IF EXISTS sp_munkalap_elvet"_s,
         uR"sql(CREATE PROCEDURE sp_munkalap_elvet(IN p_munkalap INT)
SQL SECURITY DEFINER
BEGIN
  IF NOT EXISTS (SELECT 1 FROM munkalap_uj WHERE munkalap = p_munkalap AND fiok = %1) THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644, MESSAGE_TEXT =
      'Csak a saját, még rögzítés alatt álló vizsgálat vethető el; ezt már elmentették, vagy más rögzíti.';
  END IF;
  -- The mark goes last: a call stopped half-way can be made again.
  DELETE FROM munkalap_tetel WHERE munkalap = p_munkalap;
  DELETE FROM munkalap WHERE munkalap = p_munkalap;
  DELETE FROM munkalap_uj WHERE munkalap = p_munkalap;
END)sql"_s.arg(login)}};
}

} // namespace

const QList<SchemaStep>& SchemaSteps() {
    static const QList<SchemaStep> steps = {dicomStep(), AuditSchemaStep(), dicomThyroidStep(),
                                            newExaminationStep(), AuditRoutinesSchemaStep()};
    return steps;
}

QStringList AppliedSchemaSteps(Connection& db) {
    const ResultSet exists = db.query(u"SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = "
                                      u"DATABASE() AND TABLE_NAME = 'sema_lepes';"_s);
    if (exists.value(0, 0).toInt() == 0) return {};
    QStringList names;
    const ResultSet rows = db.query(u"SELECT lepes FROM sema_lepes ORDER BY alkalmazva, lepes;"_s);
    for (qsizetype i = 0; i < rows.rowCount(); ++i)
        names << rows.value(i, 0).text();
    return names;
}

QStringList ApplySchemaSteps(Connection& db) {
    db.exec(u"CREATE TABLE IF NOT EXISTS sema_lepes (lepes VARCHAR(50) NOT NULL, "
            u"alkalmazva DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6), PRIMARY KEY (lepes))"_s +
            TableOptions);
    const QStringList done = AppliedSchemaSteps(db);
    QStringList applied;
    for (const SchemaStep& step : SchemaSteps()) {
        if (done.contains(step.name)) continue;
        for (const QString& statement : step.statements)
            db.exec(statement);
        db.exec(u"INSERT INTO sema_lepes (lepes) VALUES (%1);"_s.arg(SqlQuote(step.name)));
        applied << step.name;
    }
    return applied;
}
