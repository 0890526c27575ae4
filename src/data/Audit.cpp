/*
 * Keeps a hash-chained record (table naplo) of what people read and change in the database. It
 * builds the SQL for the record's tables, for triggers that record inserts, updates and deletes on
 * the watched tables, and for procedures through which a person records a read or sees one
 * examination's changes. Each record carries a hash over its fields and over the previous record's
 * hash, and the chain's head in naplo_lanc holds the last number and hash; VerifyAudit recomputes
 * these and walks each chain. In a protected database ReinstallAuditObjects makes the objects run
 * as a locked definer account, otherwise they run as their maker. The readers fall back to plain
 * queries when a routine is absent (error 1305).
 */
#include "Audit.h"

#include "Accounts.h"

#include "core/SqlText.h"
#include "db/Connection.h"
#include "db/DbError.h"
#include "db/QueryHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace {

// The previous hash of a chain's first record: 64 zeros, the length of a hex SHA-256 digest. The
// chain trigger's new head and VerifyAudit both start from it.
const QString Zeros = QString(64, u'0');

// The fourteen columns in the order entries() reads them by index, 0 to 13. The time is formatted
// as text with six fractional digits. ListAudit, ExamHistory's fallback and sp_naplo_munkalap all
// select this list.
const QString EntryColumns =
    u"naplo, lanc, sorszam, DATE_FORMAT(ido, '%Y-%m-%d %H:%i:%s.%f'), fiok, gep, fajta, "
    u"tabla, kulcs, ugyfel, munkalap, regi, uj, leiras"_s;

// The server's error for a routine that does not exist: a database from before the record, or from
// before the routine came.
constexpr int ErNoSuchRoutine = 1305;
// LastChange treats this error as "no record" only when HasAudit also finds neither the procedure
// nor the table.
constexpr int ErNoSuchTable = 1146;

// The hash of a record, over its fields in a fixed order; "r" is NEW in the trigger or the table's alias.
QString hashExpression(const QString& r) {
    // Used both in the chain trigger (on NEW, with sorszam and elozo replaced by the head's
    // values) and in VerifyAudit (on alias n), so a stored hash and a recomputed one agree only
    // while both come from this one field list. JSON_ARRAY keeps each field, including NULLs, as a
    // separate element.
    return u"SHA2(CONVERT(JSON_ARRAY(%1.lanc, %1.sorszam, DATE_FORMAT(%1.ido, '%Y-%m-%d %H:%i:%s.%f'), "
           u"%1.fiok, "
           u"%1.gep, %1.fajta, %1.tabla, %1.kulcs, %1.ugyfel, %1.munkalap, %1.regi, %1.uj, %1.leiras, "
           u"%1.elozo) USING utf8mb4), 256)"_s.arg(r);
}

// A watched table: its key, the patient and examination a row belongs to, and the columns kept before
// and after a change (none: only the key is recorded).
struct Watched {
    QString table;
    QString key;     // expression over the row, "%R" standing for OLD or NEW
    QString patient; // expression or NULL
    QString exam;    // expression or NULL
    // Put into the JSON of regi and uj under their own names; a column left out here is never
    // recorded.
    QStringList columns;
};

// The length of this list fixes AuditTriggerCount, and InstallAuditDefiner grants SELECT and
// TRIGGER on each table named here, so adding a table changes both.
QList<Watched> watchedTables() {
    QStringList exam = {u"munkalap"_s, u"ev"_s,     u"sorszam"_s, u"mlaptipus"_s,
                        u"cim"_s,      u"ugyfel"_s, u"datum"_s,   u"statusz"_s};
    // Width 2, padded with '0': 1 gives "m01", 20 gives "m20".
    for (int i = 1; i <= 20; ++i)
        exam << u"m%1"_s.arg(i, 2, 10, QChar(u'0'));
    exam << u"panaszok"_s << u"szoveg"_s << u"velemeny"_s << u"ar_ossz"_s << u"storno"_s;
    // munkalap_tetel finds its patient through a subquery on its examination. tulajdonos has no
    // key expression, so its records carry a NULL kulcs.
    return {
        {u"ugyfel"_s,
         u"%R.ugyfel"_s,
         u"%R.ugyfel"_s,
         u"NULL"_s,
         {u"ugyfel"_s, u"ugyfel_nev"_s, u"taj"_s, u"telefon"_s, u"emil"_s, u"cim_irsz"_s, u"cim_varos"_s,
          u"cim_cim"_s, u"torolve"_s, u"dat_utolso"_s, u"dat_figyelmeztet"_s, u"csoport"_s, u"megjegyzes"_s,
          u"szuldatum"_s, u"szulhely"_s, u"anyjaneve"_s}},
        {u"munkalap"_s, u"%R.munkalap"_s, u"%R.ugyfel"_s, u"%R.munkalap"_s, exam},
        {u"munkalap_tetel"_s,
         u"%R.munkalap_tetel"_s,
         u"(SELECT m.ugyfel FROM munkalap m WHERE m.munkalap = %R.munkalap)"_s,
         u"%R.munkalap"_s,
         {u"munkalap_tetel"_s, u"munkalap"_s, u"tetel"_s, u"tetel_nev"_s, u"ar"_s}},
        {u"tetel"_s, u"%R.tetel"_s, u"NULL"_s, u"NULL"_s, {u"tetel"_s, u"who"_s, u"tetel_nev"_s, u"ar"_s}},
        {u"szotar"_s, u"%R.cim"_s, u"NULL"_s, u"NULL"_s, {u"cim"_s, u"szoveg"_s}},
        {u"irsz"_s, u"%R.id"_s, u"NULL"_s, u"NULL"_s, {u"id"_s, u"irsz"_s, u"varos"_s}},
        // Never the password column of the old form.
        {u"felhasznalo"_s,
         u"%R.felhasznalo"_s,
         u"NULL"_s,
         u"NULL"_s,
         {u"felhasznalo"_s, u"felhasznalo_nev"_s, u"rendszergazda"_s, u"torzsszerkeszt"_s, u"canins"_s,
          u"canedit"_s, u"candel"_s}},
        {u"beallit"_s, u"%R.beallit"_s, u"NULL"_s, u"NULL"_s, {u"beallit"_s, u"vanbelep"_s, u"figynap"_s}},
        {u"tulajdonos"_s,
         u"NULL"_s,
         u"NULL"_s,
         u"NULL"_s,
         {u"tulajdonos"_s, u"telefon"_s, u"irsz"_s, u"varos"_s, u"cim"_s, u"mobil"_s, u"fax"_s, u"adoszam"_s,
          u"bankszamlaszam"_s, u"vallig"_s, u"ugyvez"_s, u"kozadoszam"_s, u"tirsz"_s, u"tvaros"_s,
          u"tcim"_s}},
    };
}

// For example, columns {id, irsz} on NEW give JSON_OBJECT('id', NEW.id, 'irsz', NEW.irsz).
QString json(const QStringList& columns, const QString& row) {
    QStringList pairs;
    for (const QString& c : columns)
        pairs << u"'%1', %2.%1"_s.arg(c, row);
    return u"JSON_OBJECT(%1)"_s.arg(pairs.join(u", "_s));
}

// Every %R becomes the given row name; "NULL" and expressions without %R pass unchanged.
QString on(QString expression, const QString& row) {
    return expression.replace(u"%R"_s, row);
}

// Three triggers per watched table, named tr_naplo_<table>_uj, _modositas and _torles. The
// tr_naplo_ prefix is what fn_naplo_triggerek and AuditTriggersInPlace count. The update trigger
// compares the whole before and after JSON with <=>, so two NULLs count as equal. A delete takes
// its key, patient and examination from OLD.
QStringList triggers(const Watched& w) {
    const auto insertRecord = [&](const QString& kind, const QString& row, const QString& before,
                                  const QString& after) {
        // Only the kind, table, key, patient, examination and the two JSON values are given here.
        // The chain, number, time, account, workstation and hash are filled in by tr_naplo_lanc.
        return u"INSERT INTO naplo (fajta, tabla, kulcs, ugyfel, munkalap, regi, uj) VALUES ('%1', '%2', %3, "
               u"%4, %5, %6, %7);"_s.arg(kind, w.table, on(w.key, row), on(w.patient, row), on(w.exam, row),
                                         before, after);
    };
    const QString name = u"tr_naplo_"_s + w.table;
    return {
        u"CREATE OR REPLACE TRIGGER %1_uj AFTER INSERT ON %2 FOR EACH ROW %3"_s.arg(
            name, w.table,
            insertRecord(QString::fromUtf16(AuditInsert), u"NEW"_s, u"NULL"_s, json(w.columns, u"NEW"_s))),
        // A statement that leaves the row as it was is not a change.
        u"CREATE OR REPLACE TRIGGER %1_modositas AFTER UPDATE ON %2 FOR EACH ROW BEGIN "
        u"DECLARE v_regi LONGTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT %3; "
        u"DECLARE v_uj LONGTEXT CHARACTER SET utf8mb4 COLLATE utf8mb4_bin DEFAULT %4; "
        u"IF NOT (v_regi <=> v_uj) THEN %5 END IF; END"_s.arg(
            name, w.table, json(w.columns, u"OLD"_s), json(w.columns, u"NEW"_s),
            insertRecord(QString::fromUtf16(AuditUpdate), u"NEW"_s, u"v_regi"_s, u"v_uj"_s)),
        u"CREATE OR REPLACE TRIGGER %1_torles AFTER DELETE ON %2 FOR EACH ROW %3"_s.arg(
            name, w.table,
            insertRecord(QString::fromUtf16(AuditDelete), u"OLD"_s, json(w.columns, u"OLD"_s), u"NULL"_s)),
    };
}

// The kinds sp_naplo accepts from a caller. The three change kinds are not among them, so a change
// record cannot be written through the procedure.
QStringList readKinds() {
    return {QString::fromUtf16(AuditOpen),    QString::fromUtf16(AuditHistory),
            QString::fromUtf16(AuditPrint),   QString::fromUtf16(AuditPreview),
            QString::fromUtf16(AuditExport),  QString::fromUtf16(AuditMail),
            QString::fromUtf16(AuditBackup),  QString::fromUtf16(AuditRestore),
            QString::fromUtf16(AuditLogView), QString::fromUtf16(AuditQuery)};
}

// Triggers and procedures: replaced as a whole, so that they can be put back after a restore. With a
// definer they run as that account, else as the one who makes them.
QStringList objects(const QString& definer = {}) {
    // The statements run in this order. The three triggers on naplo itself come first, then three
    // per watched table, then the routines, then the conditional grant.
    QStringList s;
    // Every record gets its chain, number, time, account and hash here, whatever the INSERT said.
    // The chain's head is moved and the record's hash computed in one statement: the new number and the
    // head's old hash (this record's "elozo") are read as the row is changed, the hash over them and the
    // record's fields is written to the head, and the three come back through session variables that the
    // same statement sets. A chain without a head yet gets one first.
    const QString chained = hashExpression(u"NEW"_s)
                                .replace(u"NEW.sorszam"_s, u"sorszam"_s)
                                .replace(u"NEW.elozo"_s, u"(@sonoria_naplo_elozo := hash)"_s);
    // Worked example: the head holds sorszam 4 and hash H4. The update sets sorszam to 5 and
    // @sonoria_naplo_sorszam to 5, reads H4 into @sonoria_naplo_elozo, hashes the record with 5
    // and H4, and stores that hash in the head and in @sonoria_naplo_hash.
    const QString moveHead = u"UPDATE naplo_lanc SET sorszam = (@sonoria_naplo_sorszam := sorszam + 1), "
                             u"hash = (@sonoria_naplo_hash := %1) WHERE lanc = NEW.lanc; "_s.arg(chained);
    // lanc is the cluster node's name when wsrep is on, else the empty string, so each node keeps
    // its own chain and numbering. gep comes from the session variable @sonoria_gep, cut to 100
    // characters to fit the column. If the head update touched no row, the head is created with
    // number 0 and the zero hash, and the update runs again. INSERT IGNORE lets the second update
    // run even when another session made the head first.
    s << u"CREATE OR REPLACE TRIGGER tr_naplo_lanc BEFORE INSERT ON naplo FOR EACH ROW BEGIN "
         u"SET NEW.lanc = IF(@@wsrep_on, @@wsrep_node_name, ''), NEW.ido = NOW(6), NEW.fiok = USER(), "
         u"NEW.gep = LEFT(@sonoria_gep, 100); "_s +
             moveHead +
             u"IF ROW_COUNT() = 0 THEN "
             u"INSERT IGNORE INTO naplo_lanc (lanc, sorszam, hash) VALUES (NEW.lanc, 0, '%1'); "_s.arg(
                 Zeros) +
             moveHead +
             u"END IF; "
             u"SET NEW.sorszam = @sonoria_naplo_sorszam, NEW.elozo = @sonoria_naplo_elozo, "
             u"NEW.hash = @sonoria_naplo_hash; "
             u"END"_s;
    // Any UPDATE on naplo fails with SQLSTATE 45000, so records can only be added. The chain
    // trigger's own update is on naplo_lanc, not naplo.
    s << u"CREATE OR REPLACE TRIGGER tr_naplo_vedelem_modositas BEFORE UPDATE ON naplo FOR EACH ROW "
         u"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A napló bejegyzései nem módosíthatók.'"_s;
    // Deleting a record fails the same way.
    s << u"CREATE OR REPLACE TRIGGER tr_naplo_vedelem_torles BEFORE DELETE ON naplo FOR EACH ROW "
         u"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A napló bejegyzései nem törölhetők.'"_s;
    for (const Watched& w : watchedTables())
        s << triggers(w);
    // The quoted kinds form the IN list that sp_naplo checks p_fajta against.
    QStringList kinds;
    for (const QString& k : readKinds())
        kinds << SqlQuote(k);
    // What a person may record: reads only, never a change, a time or another account.
    s << u"CREATE OR REPLACE PROCEDURE sp_naplo(IN p_fajta VARCHAR(20), IN p_tabla VARCHAR(64), "
         u"IN p_kulcs VARCHAR(100) CHARACTER SET utf8mb4, IN p_ugyfel INT, IN p_munkalap INT, "
         u"IN p_leiras VARCHAR(500) CHARACTER SET utf8mb4) "
         u"SQL SECURITY DEFINER MODIFIES SQL DATA "
         u"BEGIN "
         u"IF p_fajta IS NULL OR p_fajta NOT IN (%1) THEN "
         u"SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Ismeretlen naplóbejegyzés-fajta.'; END IF; "
         u"IF COALESCE(p_ugyfel, 0) = 0 AND p_munkalap > 0 THEN "
         u"SET p_ugyfel = (SELECT ugyfel FROM munkalap WHERE munkalap = p_munkalap); END IF; "
         u"INSERT INTO naplo (fajta, tabla, kulcs, ugyfel, munkalap, leiras) "
         u"VALUES (p_fajta, p_tabla, p_kulcs, NULLIF(p_ugyfel, 0), NULLIF(p_munkalap, 0), p_leiras); "
         u"END"_s.arg(kinds.join(u", "_s));
    // What the examination window shows of the record: that one examination's changes, to anyone who
    // may read examinations (the record itself is the administrators').
    s << u"CREATE OR REPLACE PROCEDURE sp_naplo_munkalap(IN p_munkalap INT) "
         u"SQL SECURITY DEFINER READS SQL DATA "
         u"SELECT %1 FROM naplo WHERE munkalap = p_munkalap AND tabla = 'munkalap' AND fajta IN ('%2', '%3', "
         u"'%4') ORDER BY ido, naplo"_s.arg(EntryColumns, QString::fromUtf16(AuditInsert),
                                            QString::fromUtf16(AuditUpdate), QString::fromUtf16(AuditDelete));
    // How many of the record's triggers are in place, for those who may not see triggers themselves.
    s << u"CREATE OR REPLACE FUNCTION fn_naplo_triggerek() RETURNS INT "
         u"SQL SECURITY DEFINER READS SQL DATA "
         u"RETURN (SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = DATABASE() AND "
         u"TRIGGER_NAME LIKE 'tr\\_naplo\\_%')"_s;
    // A protected database's people may call it (their roles are made when the database is protected;
    // then the accounts' set-up grants it).
    s << u"BEGIN NOT ATOMIC "
         u"IF EXISTS (SELECT 1 FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
         u"ROUTINE_NAME = 'sp_fiok_uj') THEN "
         u"EXECUTE IMMEDIATE CONCAT('GRANT EXECUTE ON PROCEDURE `', REPLACE(DATABASE(), '`', '``'), "
         u"'`.sp_naplo TO `', REPLACE(CONCAT(DATABASE(), '_read'), '`', '``'), '`'); "
         u"EXECUTE IMMEDIATE CONCAT('GRANT EXECUTE ON PROCEDURE `', REPLACE(DATABASE(), '`', '``'), "
         u"'`.sp_naplo_munkalap TO `', REPLACE(CONCAT(DATABASE(), '_read'), '`', '``'), '`'); "
         u"END IF; END"_s;
    // Example: "CREATE OR REPLACE TRIGGER x" becomes "CREATE OR REPLACE DEFINER = <definer>
    // TRIGGER x". The final BEGIN NOT ATOMIC block does not start with that text, so it runs
    // unchanged, as the caller.
    if (!definer.isEmpty()) {
        const QString head = u"CREATE OR REPLACE "_s;
        for (QString& statement : s)
            if (statement.startsWith(head)) statement.insert(head.size(), u"DEFINER = "_s + definer + u' ');
    }
    return s;
}

} // namespace

// Schema step "naplo-1". It creates both tables if they are absent, installs the objects as the
// caller, and writes a first record through sp_naplo; the chain trigger creates the chain's head
// for that record. The unique key on (lanc, sorszam) keeps a number from appearing twice in one
// chain.
SchemaStep AuditSchemaStep() {
    const QString options = u" ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_bin;"_s;
    QStringList s = {
        u"CREATE TABLE IF NOT EXISTS naplo ("
        u"naplo BIGINT NOT NULL AUTO_INCREMENT, "
        u"lanc VARCHAR(64) NOT NULL DEFAULT '', "
        u"sorszam BIGINT NOT NULL DEFAULT 0, "
        u"ido DATETIME(6) NOT NULL DEFAULT CURRENT_TIMESTAMP(6), "
        u"fiok VARCHAR(400) NOT NULL DEFAULT '', "
        u"gep VARCHAR(100) DEFAULT NULL, "
        u"fajta VARCHAR(20) NOT NULL, "
        u"tabla VARCHAR(64) DEFAULT NULL, "
        u"kulcs VARCHAR(100) DEFAULT NULL, "
        u"ugyfel INT DEFAULT NULL, "
        u"munkalap INT DEFAULT NULL, "
        u"regi LONGTEXT DEFAULT NULL, "
        u"uj LONGTEXT DEFAULT NULL, "
        u"leiras VARCHAR(500) DEFAULT NULL, "
        u"elozo CHAR(64) CHARACTER SET ascii NOT NULL DEFAULT '', "
        u"hash CHAR(64) CHARACTER SET ascii NOT NULL DEFAULT '', "
        u"PRIMARY KEY (naplo), UNIQUE KEY ux_naplo_lanc (lanc, sorszam), "
        u"KEY ix_naplo_ugyfel (ugyfel, ido), KEY ix_naplo_munkalap (munkalap, ido), "
        u"KEY ix_naplo_fiok (fiok(40), ido), KEY ix_naplo_ido (ido))"_s +
            options,
        u"CREATE TABLE IF NOT EXISTS naplo_lanc ("
        u"lanc VARCHAR(64) NOT NULL, sorszam BIGINT NOT NULL, hash CHAR(64) CHARACTER SET ascii NOT NULL, "
        u"PRIMARY KEY (lanc))"_s +
            options,
    };
    s << objects();
    s << u"CALL sp_naplo('naplo', 'naplo', NULL, NULL, NULL, 'A napló kezdete.')"_s;
    return {u"naplo-1"_s, s};
}

// Schema step "naplo-2" runs the same statements again. Since each object is created with OR
// REPLACE, rerunning replaces it rather than failing.
SchemaStep AuditRoutinesSchemaStep() {
    // The examination's own changes for those who may not read the record, the count of its triggers,
    // and the console's queries among what may be recorded.
    return {u"naplo-2"_s, objects()};
}

// For a database named rendel: the user name rendel_naplo, quoted by SqlQuote, at host localhost.
QString AuditDefiner(const QString& database) {
    return SqlQuote(database + u"_naplo"_s) + u"@'localhost'"_s;
}

// Needs a connection that may create users and grant on the database. CREATE USER IF NOT EXISTS
// followed by ALTER USER leaves the account locked, whether it is new or already existed.
void InstallAuditDefiner(Connection& server) {
    const QString name = SelectText(server, u"SELECT DATABASE();"_s, {});
    const QString definer = AuditDefiner(name);
    const auto table = [&](const QString& t) { return QuotedName(name) + u'.' + QuotedName(t); };
    server.exec(u"CREATE USER IF NOT EXISTS %1 ACCOUNT LOCK;"_s.arg(definer));
    server.exec(u"ALTER USER %1 ACCOUNT LOCK;"_s.arg(definer));
    // Only what the triggers and procedures do: read the watched rows, add records, move the chain's head.
    for (const Watched& w : watchedTables())
        server.exec(u"GRANT SELECT, TRIGGER ON %1 TO %2;"_s.arg(table(w.table), definer));
    // The fields the chain's trigger fills in are set on the new row, which takes the right to change them.
    server.exec(
        u"GRANT SELECT, INSERT, TRIGGER, UPDATE (lanc, sorszam, ido, fiok, gep, elozo, hash) ON %1 TO %2;"_s
            .arg(table(u"naplo"_s), definer));
    // The chain trigger inserts the head of a new chain and updates it for each record.
    server.exec(u"GRANT SELECT, INSERT, UPDATE ON %1 TO %2;"_s.arg(table(u"naplo_lanc"_s), definer));
}

// In a protected database the definer account is created and granted first, because the DEFINER
// clause names it. It is then granted EXECUTE on the routines that run as it. Otherwise the
// objects run as the caller.
void ReinstallAuditObjects(Connection& db) {
    QString definer;
    if (IsProtectedDatabase(db)) {
        InstallAuditDefiner(db);
        // The same name InstallAuditDefiner read, so the DEFINER clause and the grants name one
        // account.
        definer = AuditDefiner(SelectText(db, u"SELECT DATABASE();"_s, {}));
    }
    for (const QString& statement : objects(definer))
        db.exec(statement);
    // A routine that runs as its definer needs the definer's right to run it.
    if (!definer.isEmpty())
        for (const char16_t* routine :
             {u"PROCEDURE sp_naplo", u"PROCEDURE sp_naplo_munkalap", u"FUNCTION fn_naplo_triggerek"})
            db.exec(u"GRANT EXECUTE ON %1 TO %2;"_s.arg(QString::fromUtf16(routine), definer));
}

// Installs every object without a DEFINER clause, so each runs as the account that calls this.
void ReinstallAuditObjectsAsCaller(Connection& db) {
    for (const QString& statement : objects())
        db.exec(statement);
}

// fn_naplo_triggerek counts the triggers as its definer, for accounts that may not see triggers
// themselves. On a database without the function (1305) the triggers are counted directly with the
// caller's own view; any other error propagates.
int AuditTriggersInPlace(Connection& db) {
    try {
        return SelectInt(db, u"SELECT fn_naplo_triggerek();"_s, 0);
    } catch (const DbError& e) {
        if (e.code() != ErNoSuchRoutine) throw;
    }
    return SelectInt(db,
                     u"SELECT COUNT(*) FROM information_schema.TRIGGERS WHERE TRIGGER_SCHEMA = "
                     u"DATABASE() AND TRIGGER_NAME LIKE 'tr\\_naplo\\_%';"_s,
                     0);
}

// Three per watched table, plus the three on naplo itself. With the nine tables of watchedTables:
// 3 + 27 = 30.
int AuditTriggerCount() {
    return 3 + 3 * static_cast<int>(watchedTables().size());
}

// True if either the procedure or the table exists.
bool HasAudit(Connection& db) {
    // The procedure, not the table: a person who may not read the record still sees what he may call.
    return SelectInt(
               db,
               u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
               u"ROUTINE_NAME = 'sp_naplo';"_s,
               0) > 0 ||
           SelectInt(db,
                     u"SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                     u"TABLE_NAME = 'naplo';"_s,
                     0) > 0;
}

// The three change kinds first, then the read kinds in readKinds' order.
QStringList AuditKinds() {
    return QStringList{QString::fromUtf16(AuditInsert), QString::fromUtf16(AuditUpdate),
                       QString::fromUtf16(AuditDelete)} +
           readKinds();
}

// An unknown kind is returned unchanged.
QString AuditKindName(const QString& kind) {
    static const QHash<QString, QString> names = {
        {QString::fromUtf16(AuditInsert), u"felvétel"_s},
        {QString::fromUtf16(AuditUpdate), u"módosítás"_s},
        {QString::fromUtf16(AuditDelete), u"törlés"_s},
        {QString::fromUtf16(AuditOpen), u"megnyitás"_s},
        {QString::fromUtf16(AuditHistory), u"előzmények"_s},
        {QString::fromUtf16(AuditPrint), u"nyomtatás"_s},
        {QString::fromUtf16(AuditPreview), u"előnézet"_s},
        {QString::fromUtf16(AuditExport), u"export"_s},
        {QString::fromUtf16(AuditMail), u"levél"_s},
        {QString::fromUtf16(AuditBackup), u"mentés"_s},
        {QString::fromUtf16(AuditRestore), u"visszatöltés"_s},
        {QString::fromUtf16(AuditLogView), u"napló"_s},
        {QString::fromUtf16(AuditQuery), u"lekérdezés"_s},
    };
    return names.value(kind, kind);
}

// Empty table, key and text become SQL NULL. The patient and examination go in as numbers;
// sp_naplo turns 0 into NULL, and when only the examination is given it looks up the patient. The
// text is cut to 500 characters to match p_leiras. A missing routine (1305) is ignored and nothing
// is recorded; other errors propagate.
void RecordAccess(Connection& db, const AuditAccess& a) {
    const auto text = [](const QString& t) { return t.isEmpty() ? u"NULL"_s : SqlQuote(t); };
    // One statement per read: a database without the record has no procedure to call.
    try {
        db.exec(u"CALL sp_naplo(%1, %2, %3, %4, %5, %6);"_s.arg(SqlQuote(a.kind), text(a.table), text(a.key))
                    .arg(a.patient)
                    .arg(a.exam)
                    .arg(text(a.text.left(500))));
    } catch (const DbError& e) {
        if (e.code() != ErNoSuchRoutine) throw;
    }
}

// account holds USER(), login@host. The last '@' is used, so an '@' in the login stays.
// "anna@localhost" gives "anna"; text without '@' is returned whole.
QString AuditEntry::login() const {
    const qsizetype at = account.lastIndexOf(u'@');
    return at < 0 ? account : account.left(at);
}

namespace {

// Reads each row by position in EntryColumns order. Empty or NULL patient and examination text
// become 0 through toInt.
QList<AuditEntry> entries(Connection& db, const QString& query) {
    const ResultSet rows = db.query(query);
    QList<AuditEntry> list;
    list.reserve(rows.rowCount());
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        AuditEntry e;
        e.id = rows.value(r, 0).text().toLongLong();
        e.chain = rows.value(r, 1).text();
        e.number = rows.value(r, 2).text().toLongLong();
        // The server sends six fractional digits, 26 characters in all. If this format rejects
        // that, the fallback keeps the first 23 characters, which is down to milliseconds.
        e.time = QDateTime::fromString(rows.value(r, 3).text(), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        if (!e.time.isValid())
            e.time = QDateTime::fromString(rows.value(r, 3).text().left(23), u"yyyy-MM-dd HH:mm:ss.zzz"_s);
        e.account = rows.value(r, 4).text();
        e.workstation = rows.value(r, 5).text();
        e.kind = rows.value(r, 6).text();
        e.table = rows.value(r, 7).text();
        e.key = rows.value(r, 8).text();
        e.patient = rows.value(r, 9).text().toInt();
        e.exam = rows.value(r, 10).text().toInt();
        e.before = rows.value(r, 11).text();
        e.after = rows.value(r, 12).text();
        e.text = rows.value(r, 13).text();
        list << e;
    }
    return list;
}

// Filter times are sent with millisecond precision.
QString timeLiteral(const QDateTime& t) {
    return SqlQuote(t.toString(u"yyyy-MM-dd HH:mm:ss.zzz"_s));
}

// The backslash is doubled first, so the escapes added for % and _ are not doubled again. "a_b"
// gives "a\_b".
QString likeEscaped(QString s) {
    return s.replace(u"\\"_s, u"\\\\"_s).replace(u"%"_s, u"\\%"_s).replace(u"_"_s, u"\\_"_s);
}

} // namespace

// Each filter that is set adds one AND condition; with none, the whole record is returned. The
// newest come first, and naplo orders records with the same time. The login pattern is
// "<login>@%", so "anna" matches anna@localhost but not annamaria@localhost. A limit of 0 or less
// means no limit.
QList<AuditEntry> ListAudit(Connection& db, const AuditFilter& f) {
    QStringList where;
    if (f.patient > 0) where << u"ugyfel = %1"_s.arg(f.patient);
    if (f.exam > 0) where << u"munkalap = %1"_s.arg(f.exam);
    if (!f.login.isEmpty()) where << u"fiok LIKE %1"_s.arg(SqlQuote(likeEscaped(f.login) + u"@%"_s));
    if (!f.kind.isEmpty()) where << u"fajta = %1"_s.arg(SqlQuote(f.kind));
    if (f.from.isValid()) where << u"ido >= %1"_s.arg(timeLiteral(f.from));
    if (f.to.isValid()) where << u"ido < %1"_s.arg(timeLiteral(f.to));
    QString query = u"SELECT %1 FROM naplo"_s.arg(EntryColumns);
    if (!where.isEmpty()) query += u" WHERE "_s + where.join(u" AND "_s);
    query += u" ORDER BY ido DESC, naplo DESC"_s;
    if (f.limit > 0) query += u" LIMIT %1"_s.arg(f.limit);
    return entries(db, query + u';');
}

// The procedure serves anyone who may call it, even without reading naplo. A database without it
// (1305) gets the same query directly, which needs read access to naplo. The result is oldest
// first.
QList<AuditEntry> ExamHistory(Connection& db, int exam) {
    try {
        return entries(db, u"CALL sp_naplo_munkalap(%1);"_s.arg(exam));
    } catch (const DbError& e) {
        if (e.code() != ErNoSuchRoutine) throw;
    }
    return entries(db, u"SELECT %1 FROM naplo WHERE munkalap = %2 AND tabla = 'munkalap' AND fajta IN ('%3', "
                       u"'%4', '%5') ORDER BY ido, naplo;"_s.arg(EntryColumns)
                           .arg(exam)
                           .arg(QString::fromUtf16(AuditInsert), QString::fromUtf16(AuditUpdate),
                                QString::fromUtf16(AuditDelete)));
}

// For munkalap the result comes through ExamHistory: the newest entry that is not a delete, or
// nothing if there is no record at all. For any other table, the newest insert or update of that
// table whose ugyfel equals key.
std::optional<AuditEntry> LastChange(Connection& db, const QString& table, int key) {
    if (table == u"munkalap"_s) {
        // Through the examination's own changes, which every reader of examinations may see.
        QList<AuditEntry> list;
        try {
            list = ExamHistory(db, key);
        } catch (const DbError& e) {
            if (e.code() != ErNoSuchTable || HasAudit(db)) throw;
            return std::nullopt;
        }
        // Walks back from the end, because ExamHistory lists oldest first.
        for (auto it = list.crbegin(); it != list.crend(); ++it)
            if (it->kind != QString::fromUtf16(AuditDelete)) return *it;
        return std::nullopt;
    }
    if (!HasAudit(db)) return std::nullopt;
    const QString column = table == u"munkalap"_s ? u"munkalap"_s : u"ugyfel"_s;
    const QList<AuditEntry> list = entries(
        db, u"SELECT %1 FROM naplo WHERE %2 = %3 AND tabla = %4 AND fajta IN ('%5', '%6') ORDER BY "
            u"ido DESC, naplo DESC LIMIT 1;"_s.arg(EntryColumns, column)
                .arg(key)
                .arg(SqlQuote(table), QString::fromUtf16(AuditInsert), QString::fromUtf16(AuditUpdate)));
    if (list.isEmpty()) return std::nullopt;
    return list.first();
}

// Reads every head, then streams the records by chain and number together with their recomputed
// hashes. For each record it checks the id order, the hash, the numbering and the link to the
// previous record; at each chain's end it checks the head. It stops at the first problem. firstBad
// is 0 when the problem belongs to no single record, and records counts the records read up to
// that point.
AuditCheck VerifyAudit(Connection& db) {
    AuditCheck check;
    if (!HasAudit(db)) {
        check.ok = false;
        check.problem = u"Az adatbázisban nincs napló (futtassa a sonoria-cli upgrade-database parancsot)."_s;
        return check;
    }
    const auto fail = [&](qint64 id, const QString& problem) {
        check.ok = false;
        check.firstBad = id;
        check.problem = problem;
        return check;
    };
    // Each head is removed as its chain is closed, so the heads left over had no records at all.
    QHash<QString, std::pair<qint64, QString>> heads; // chain -> last number and hash as the head says
    {
        const ResultSet h = db.query(u"SELECT lanc, sorszam, hash FROM naplo_lanc;"_s);
        for (qsizetype r = 0; r < h.rowCount(); ++r)
            heads.insert(h.value(r, 0).text(), {h.value(r, 1).text().toLongLong(), h.value(r, 2).text()});
    }
    // Streamed rather than loaded, so a long record is not held in memory at once.
    StreamingResult rows = db.stream(u"SELECT naplo, lanc, sorszam, elozo, hash, %1 FROM naplo n "
                                     u"ORDER BY lanc, sorszam;"_s.arg(hashExpression(u"n"_s)));
    QString chain;
    qint64 lastNumber = 0, lastId = 0;
    QString lastHash;
    bool first = true;
    const auto chainName = [](const QString& c) {
        return c.isEmpty() ? u"a kiszolgáló"_s : u"a(z) %1 csomópont"_s.arg(c);
    };
    // Example: the chain's last record is number 41, but the head says 43, so two records are
    // missing from the end, or the head was rewritten.
    const auto closeChain = [&]() -> std::optional<QString> {
        // take on a chain without a head gives {0, empty}. This differs from any chain whose
        // records passed the checks, so such a chain is reported.
        const auto head = heads.take(chain);
        if (head.first != lastNumber || head.second != lastHash)
            return u"Bejegyzések hiányoznak %1 láncának végéről, vagy a lánc fejét átírták: az utolsó "
                   u"bejegyzés a %2., a fej szerint a %3."_s.arg(chainName(chain))
                       .arg(lastNumber)
                       .arg(head.first);
        return std::nullopt;
    };
    while (rows.next()) {
        const qint64 id = rows.value(0).text().toLongLong();
        const QString rowChain = rows.value(1).text();
        const qint64 number = rows.value(2).text().toLongLong();
        const QString previous = rows.value(3).text();
        const QString hash = rows.value(4).text();
        const QString computed = rows.value(5).text();
        ++check.records;
        // A new chain starts over: the next number must be 1 and the previous hash the zeros.
        if (first || rowChain != chain) {
            if (!first)
                if (const auto p = closeChain()) return fail(0, *p);
            first = false;
            chain = rowChain;
            lastNumber = 0;
            lastId = 0;
            lastHash = Zeros;
        }
        // A record newer than the one after it in the chain was put in afterwards.
        if (id < lastId)
            return fail(lastId,
                        u"A(z) %1. bejegyzés nem a helyén áll: utólag szúrták be a láncba."_s.arg(lastId));
        if (hash != computed)
            return fail(id, u"A(z) %1. bejegyzés tartalma megváltozott (a hash nem egyezik)."_s.arg(id));
        // Example: after number 7, a record numbered 10 is reported with 2 missing before it.
        if (number != lastNumber + 1)
            return fail(id, u"A(z) %1. bejegyzés előtt %2 bejegyzés hiányzik %3 láncából."_s.arg(id)
                                .arg(number - lastNumber - 1)
                                .arg(chainName(chain)));
        if (previous != lastHash)
            return fail(id,
                        u"A(z) %1. bejegyzés nem az előtte állóhoz kapcsolódik: bejegyzést szúrtak be vagy "
                        u"töröltek előtte."_s.arg(id));
        lastNumber = number;
        lastId = id;
        lastHash = hash;
    }
    if (!first)
        if (const auto p = closeChain()) return fail(0, *p);
    // A head left at number 0, created but never used, is not an error.
    for (auto it = heads.cbegin(); it != heads.cend(); ++it)
        if (it.value().first > 0)
            return fail(0, u"Hiányzik %1 láncának minden bejegyzése (a lánc feje szerint %2 volt)."_s
                               .arg(chainName(it.key()))
                               .arg(it.value().first));
    // Runs only after every chain passed its checks.
    const int expected = AuditTriggerCount();
    const int present = AuditTriggersInPlace(db);
    if (present < expected)
        return fail(0,
                    u"A napló %1 triggere közül csak %2 van meg: a változások egy része nem kerül a naplóba "
                    u"(a sonoria-cli audit repair visszateszi őket)."_s.arg(expected)
                        .arg(present));
    return check;
}

namespace {

// The texts and measurements of a version, one "name: value" a line, the empty ones left out.
QStringList findings(const QString& json) {
    // Text that is not a JSON object gives an empty object, so no lines. Only the examination's
    // texts and measurements are listed: the date, title, status, complaints, m01 to m20, texts,
    // opinion and cancellation.
    const QJsonObject o = QJsonDocument::fromJson(json.toUtf8()).object();
    QStringList names = {u"datum"_s, u"cim"_s, u"statusz"_s, u"panaszok"_s};
    for (int i = 1; i <= 20; ++i)
        names << u"m%1"_s.arg(i, 2, 10, QChar(u'0'));
    names << u"szoveg"_s << u"velemeny"_s << u"storno"_s;
    QStringList lines;
    for (const QString& n : names) {
        const QJsonValue v = o.value(n);
        // Null, missing and empty values are left out.
        if (v.isNull() || v.isUndefined() || v.toVariant().toString().isEmpty()) continue;
        QString text = v.toVariant().toString();
        // Line breaks are unified, and continuation lines are indented eight spaces, under the
        // four-space field lines.
        text.replace(u"\r\n"_s, u"\n"_s).replace(u'\n', u"\n        "_s);
        lines << u"    %1: %2"_s.arg(n, text);
    }
    return lines;
}

} // namespace

// The viewing is recorded as a history read before anything else is checked, so it is recorded
// even when the examination has no changes. Versions are numbered from 1. A delete is printed as a
// line of its own and takes no number.
QString ExamHistoryText(Connection& db, int exam) {
    const QList<AuditEntry> changes = ExamHistory(db, exam);
    RecordAccess(db, {QString::fromUtf16(AuditHistory), u"munkalap"_s, QString::number(exam), 0, exam, {}});
    if (changes.isEmpty()) return u"A(z) %1. vizsgálatnak nincs változása a naplóban.\n"_s.arg(exam);
    QStringList out;
    int version = 0;
    // Values from before the record began come first, as the first change found them.
    if (changes.first().kind != QString::fromUtf16(AuditInsert) && !changes.first().before.isEmpty()) {
        out << u"Változat %1 (a napló kezdete előtti állapot)"_s.arg(++version);
        out << findings(changes.first().before);
    }
    for (const AuditEntry& e : changes) {
        const QString when = e.time.toString(u"yyyy-MM-dd HH:mm:ss"_s);
        if (e.kind == QString::fromUtf16(AuditDelete)) {
            out << u"Törölve: %1, %2"_s.arg(when, e.login());
            continue;
        }
        out << u"Változat %1: %2, %3 (%4)"_s.arg(++version).arg(when, e.login(), AuditKindName(e.kind));
        out << findings(e.after);
    }
    return out.join(u'\n') + u'\n';
}

// Returns an empty string when there is no change. The person's name comes from felhasznalo;
// without a row there, the login is shown instead.
QString LastChangeText(Connection& db, const QString& table, int key) {
    const std::optional<AuditEntry> last = LastChange(db, table, key);
    if (!last) return {};
    const QString name = SelectText(
        db, u"SELECT felhasznalo_nev FROM felhasznalo WHERE felhasznalo = %1;"_s.arg(SqlQuote(last->login())),
        {});
    return u"Módosítva: %1, %2"_s.arg(name.isEmpty() ? last->login() : name,
                                      last->time.toString(u"yyyy.MM.dd HH:mm"_s));
}
