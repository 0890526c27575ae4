#include "Accounts.h"

#include "Audit.h"
#include "SchemaSteps.h"

#include "core/SqlText.h"
#include "db/QueryHelpers.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;

namespace {

const QString Letters = u"amied"_s;

QString currentDatabase(Connection& db) {
    const QString name = SelectText(db, u"SELECT DATABASE();"_s, {});
    if (name.isEmpty()) throw DbError(u"A kapcsolatnak nincs kiválasztott adatbázisa."_s);
    return name;
}

// The tables of everyday work, and the columns whose change is a deletion rather than an edit.
const QStringList WorkTables = {u"ugyfel"_s, u"munkalap"_s, u"munkalap_tetel"_s};
const QStringList MasterTables = {u"tetel"_s, u"szotar"_s, u"irsz"_s};
const QList<std::pair<QString, QString>> DeletionMarks = {{u"ugyfel"_s, u"torolve"_s},
                                                          {u"munkalap"_s, u"storno"_s}};

QStringList columnsOf(Connection& db, const QString& table) {
    QStringList columns;
    FillListFromQuery(
        db, columns,
        u"SELECT COLUMN_NAME FROM information_schema.COLUMNS WHERE TABLE_SCHEMA = DATABASE() AND "
        u"TABLE_NAME = %1 ORDER BY ORDINAL_POSITION;"_s.arg(SqlQuote(table)));
    return columns;
}

// UPDATE on every column of the table but the deletion mark.
QString editColumns(Connection& db, const QString& table, const QString& except) {
    QStringList kept;
    for (const QString& c : columnsOf(db, table))
        if (c != except) kept << QuotedName(c);
    return kept.join(u", "_s);
}

// A right the role may hold from an earlier set-up (a role is granted again after an upgrade): taken
// away when it is there.
void revokeIfHeld(Connection& server, const QString& statement) {
    try {
        server.exec(statement);
    } catch (const DbError& e) {
        if (e.code() != 1141) throw; // there is no such grant
    }
}

// The tables and views of the database but the record of access and its chain's head.
QStringList tablesBesideTheRecord(Connection& db, bool baseOnly) {
    QStringList tables;
    FillListFromQuery(db, tables,
                      u"SELECT TABLE_NAME FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                      u"TABLE_NAME NOT IN ('naplo', 'naplo_lanc')%1 ORDER BY TABLE_NAME;"_s.arg(
                          baseOnly ? u" AND TABLE_TYPE = 'BASE TABLE'"_s : QString()));
    return tables;
}

// Reading: every table and view but the record, which is the administrators' (an examination's own
// changes come through a procedure).
void grantReading(Connection& server, const QString& name) {
    const QString role = QuotedName(RoleName(name, u"read"_s));
    revokeIfHeld(server, u"REVOKE SELECT ON %1 FROM %2;"_s.arg(GrantOnDatabase(name), role));
    for (const QString& t : tablesBesideTheRecord(server, false))
        server.exec(u"GRANT SELECT ON %1.%2 TO %3;"_s.arg(QuotedName(name), QuotedName(t), role));
}

// The administrator: reading everything, the procedures (the accounts'), and writing every table but
// the record (settings, the users' rows, the console's changes, loading the program's own backups,
// which delete and insert rows). No right on the schema itself, so the record's triggers, its table
// and its chain stay out of reach.
void grantAdministration(Connection& server, const QString& name) {
    const QString role = QuotedName(RoleName(name, u"admin"_s));
    revokeIfHeld(server, u"REVOKE ALL PRIVILEGES ON %1 FROM %2;"_s.arg(GrantOnDatabase(name), role));
    server.exec(u"GRANT SELECT, EXECUTE, LOCK TABLES, CREATE TEMPORARY TABLES, SHOW VIEW ON %1 TO %2;"_s.arg(
        GrantOnDatabase(name), role));
    for (const QString& t : tablesBesideTheRecord(server, true))
        server.exec(
            u"GRANT INSERT, UPDATE, DELETE ON %1.%2 TO %3;"_s.arg(QuotedName(name), QuotedName(t), role));
}

// The statements of the account procedures. They run as the keeper, whose rights reach further than
// the database, so each checks what it is asked: only accounts of this database's people are touched,
// only this database's roles are granted. No procedure runs a text its caller gave.
// DATABASE() inside a routine is the routine's own database.
QStringList procedures(const QString& keeper) {
    const QString head = u"CREATE DEFINER = %1 "_s.arg(keeper);
    QStringList list = {
        // The person's role for a set of rights, made from the building blocks when first needed.
        head + uR"sql(PROCEDURE sp_fiok_szerep(IN p_jogok CHAR(5), OUT p_szerep NAME_T)
SQL SECURITY DEFINER
BEGIN
  DECLARE v_db NAME_T DEFAULT DATABASE();
  DECLARE v_blokk VARCHAR(10);
  DECLARE v_i INT;
  IF p_jogok IS NULL OR p_jogok NOT REGEXP '^[a-][m-][i-][e-][d-]$' THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'Érvénytelen jogosultság-betűk.';
  END IF;
  SET p_szerep = CONCAT(v_db, '_jog_', p_jogok);
  SET @sonoria_fiok_sql = CONCAT('CREATE ROLE IF NOT EXISTS `', REPLACE(p_szerep, '`', '``'), '`');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET v_i = 0;
  WHILE v_i < 6 DO
    SET v_i = v_i + 1;
    SET v_blokk = ELT(v_i, 'read', 'admin', 'master', 'ins', 'edit', 'del');
    IF v_i = 1 OR SUBSTRING(p_jogok, v_i - 1, 1) <> '-' THEN
      SET @sonoria_fiok_sql = CONCAT('GRANT `', REPLACE(CONCAT(v_db, '_', v_blokk), '`', '``'), '` TO `',
                                     REPLACE(p_szerep, '`', '``'), '`');
      PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
    END IF;
  END WHILE;
END)sql"_s,
        // Refuses an account that is not one of this database's people.
        head + uR"sql(PROCEDURE sp_fiok_sajat(IN p_fiok NAME_T)
SQL SECURITY DEFINER
BEGIN
  DECLARE v_elotag NAME_T DEFAULT CONCAT(DATABASE(), '_jog_');
  IF NOT EXISTS (SELECT 1 FROM mysql.roles_mapping WHERE User = p_fiok AND Host = '%'
                 AND (LEFT(Role, CHAR_LENGTH(v_elotag)) = v_elotag OR Role = CONCAT(DATABASE(), '_backup'))) THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1396,
      MESSAGE_TEXT = 'Nincs ilyen felhasználói fiók ebben az adatbázisban.';
  END IF;
END)sql"_s,
        // Refuses taking the administrator right from the last administrator (or removing him).
        head + uR"sql(PROCEDURE sp_fiok_utolso_rg(IN p_fiok NAME_T)
SQL SECURITY DEFINER
BEGIN
  DECLARE v_elotag NAME_T DEFAULT CONCAT(DATABASE(), '_jog_a');
  IF EXISTS (SELECT 1 FROM mysql.roles_mapping WHERE User = p_fiok AND Host = '%'
             AND LEFT(Role, CHAR_LENGTH(v_elotag)) = v_elotag)
     AND NOT EXISTS (SELECT 1 FROM mysql.roles_mapping WHERE User <> p_fiok AND Host = '%'
             AND LEFT(Role, CHAR_LENGTH(v_elotag)) = v_elotag) THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1644,
      MESSAGE_TEXT = 'Az utolsó rendszergazda nem törölhető, és a rendszergazda joga sem vehető el tőle.';
  END IF;
END)sql"_s,
        head + uR"sql(PROCEDURE sp_fiok_jelszo_jo(IN p_jelszo VARCHAR(255))
SQL SECURITY DEFINER
BEGIN
  IF p_jelszo IS NULL OR CHAR_LENGTH(p_jelszo) < 12 OR CHAR_LENGTH(p_jelszo) > 64 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A jelszó legalább 12, legfeljebb 64 karakter lehet.';
  END IF;
END)sql"_s,
        head + uR"sql(PROCEDURE sp_fiok_uj(IN p_fiok NAME_T, IN p_nev NAME_T, IN p_jelszo VARCHAR(255),
  IN p_jogok CHAR(5))
SQL SECURITY DEFINER
BEGIN
  DECLARE v_lepes INT DEFAULT 0;
  DECLARE v_szerep NAME_T;
  DECLARE v_szam INT;
  DECLARE v_szoveg TEXT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    GET DIAGNOSTICS CONDITION 1 v_szam = MYSQL_ERRNO, v_szoveg = MESSAGE_TEXT;
    IF v_lepes >= 2 THEN
      SET @sonoria_fiok_sql = CONCAT('DROP USER IF EXISTS ', QUOTE(p_fiok), '@''%''');
      PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
    END IF;
    SET @sonoria_fiok_sql = NULL;
    IF v_lepes >= 1 THEN DELETE FROM felhasznalo WHERE felhasznalo = p_fiok; END IF;
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = v_szam, MESSAGE_TEXT = v_szoveg;
  END;
  IF p_fiok IS NULL OR CHAR_LENGTH(p_fiok) < 1 OR CHAR_LENGTH(p_fiok) > 20 OR p_fiok <> TRIM(p_fiok) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
      'A felhasználó kódja 1-20 karakter lehet, szóközzel nem kezdődhet és nem végződhet.';
  END IF;
  IF CHAR_LENGTH(COALESCE(p_nev, '')) > 20 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A felhasználó neve legfeljebb 20 karakter lehet.';
  END IF;
  CALL sp_fiok_jelszo_jo(p_jelszo);
  -- A name the server knows already (from any host, a role, another practice) is not taken over.
  IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = p_fiok) THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1396,
      MESSAGE_TEXT = 'Ilyen nevű fiók már van a kiszolgálón; válasszon másik kódot.';
  END IF;
  CALL sp_fiok_szerep(p_jogok, v_szerep);
  INSERT INTO felhasznalo (felhasznalo, felhasznalo_nev, jelszo, rendszergazda, torzsszerkeszt, canins, canedit, candel)
  VALUES (p_fiok, p_nev, NULL, IF(SUBSTRING(p_jogok, 1, 1) = 'a', 'I', 'N'), IF(SUBSTRING(p_jogok, 2, 1) = 'm', 'I', 'N'),
          IF(SUBSTRING(p_jogok, 3, 1) = 'i', 'I', 'N'), IF(SUBSTRING(p_jogok, 4, 1) = 'e', 'I', 'N'),
          IF(SUBSTRING(p_jogok, 5, 1) = 'd', 'I', 'N'));
  SET v_lepes = 1;
  SET @sonoria_fiok_sql = CONCAT('CREATE USER ', QUOTE(p_fiok), '@''%'' IDENTIFIED VIA ed25519 USING PASSWORD(',
                                 QUOTE(p_jelszo), ')');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET @sonoria_fiok_sql = NULL;
  SET v_lepes = 2;
  SET @sonoria_fiok_sql = CONCAT('GRANT `', REPLACE(v_szerep, '`', '``'), '` TO ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET @sonoria_fiok_sql = CONCAT('SET DEFAULT ROLE `', REPLACE(v_szerep, '`', '``'), '` FOR ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
END)sql"_s,
        // New rights: the new role is granted and made the default before the old ones are taken.
        head + uR"sql(PROCEDURE sp_fiok_modosit(IN p_fiok NAME_T, IN p_nev NAME_T, IN p_jogok CHAR(5))
SQL SECURITY DEFINER
BEGIN
  DECLARE v_szerep NAME_T;
  DECLARE v_regi NAME_T;
  DECLARE v_vege INT DEFAULT 0;
  DECLARE v_elotag NAME_T DEFAULT CONCAT(DATABASE(), '_jog_');
  DECLARE c_regi CURSOR FOR SELECT Role FROM mysql.roles_mapping WHERE User = p_fiok AND Host = '%'
    AND LEFT(Role, CHAR_LENGTH(v_elotag)) = v_elotag AND Role <> v_szerep;
  DECLARE CONTINUE HANDLER FOR NOT FOUND SET v_vege = 1;
  CALL sp_fiok_sajat(p_fiok);
  IF CHAR_LENGTH(COALESCE(p_nev, '')) > 20 THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = 'A felhasználó neve legfeljebb 20 karakter lehet.';
  END IF;
  IF SUBSTRING(p_jogok, 1, 1) <> 'a' THEN CALL sp_fiok_utolso_rg(p_fiok); END IF;
  CALL sp_fiok_szerep(p_jogok, v_szerep);
  SET @sonoria_fiok_sql = CONCAT('GRANT `', REPLACE(v_szerep, '`', '``'), '` TO ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET @sonoria_fiok_sql = CONCAT('SET DEFAULT ROLE `', REPLACE(v_szerep, '`', '``'), '` FOR ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  OPEN c_regi;
  regiek: LOOP
    FETCH c_regi INTO v_regi;
    IF v_vege = 1 THEN LEAVE regiek; END IF;
    SET @sonoria_fiok_sql = CONCAT('REVOKE `', REPLACE(v_regi, '`', '``'), '` FROM ', QUOTE(p_fiok), '@''%''');
    PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  END LOOP;
  CLOSE c_regi;
  UPDATE felhasznalo SET felhasznalo_nev = p_nev, jelszo = NULL,
    rendszergazda = IF(SUBSTRING(p_jogok, 1, 1) = 'a', 'I', 'N'), torzsszerkeszt = IF(SUBSTRING(p_jogok, 2, 1) = 'm', 'I', 'N'),
    canins = IF(SUBSTRING(p_jogok, 3, 1) = 'i', 'I', 'N'), canedit = IF(SUBSTRING(p_jogok, 4, 1) = 'e', 'I', 'N'),
    candel = IF(SUBSTRING(p_jogok, 5, 1) = 'd', 'I', 'N')
  WHERE felhasznalo = p_fiok;
END)sql"_s,
        head + uR"sql(PROCEDURE sp_fiok_jelszo(IN p_fiok NAME_T, IN p_jelszo VARCHAR(255))
SQL SECURITY DEFINER
BEGIN
  CALL sp_fiok_sajat(p_fiok);
  CALL sp_fiok_jelszo_jo(p_jelszo);
  SET @sonoria_fiok_sql = CONCAT('ALTER USER ', QUOTE(p_fiok), '@''%'' IDENTIFIED VIA ed25519 USING PASSWORD(',
                                 QUOTE(p_jelszo), ') ACCOUNT UNLOCK');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET @sonoria_fiok_sql = NULL;
END)sql"_s,
        // Lifts both a lock and the block after too many wrong passwords.
        head + uR"sql(PROCEDURE sp_fiok_felold(IN p_fiok NAME_T)
SQL SECURITY DEFINER
BEGIN
  CALL sp_fiok_sajat(p_fiok);
  SET @sonoria_fiok_sql = CONCAT('ALTER USER ', QUOTE(p_fiok), '@''%'' ACCOUNT UNLOCK');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
END)sql"_s,
        head + uR"sql(PROCEDURE sp_fiok_torol(IN p_fiok NAME_T)
SQL SECURITY DEFINER
BEGIN
  CALL sp_fiok_sajat(p_fiok);
  CALL sp_fiok_utolso_rg(p_fiok);
  SET @sonoria_fiok_sql = CONCAT('DROP USER ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  DELETE FROM felhasznalo WHERE felhasznalo = p_fiok;
END)sql"_s,
        head + uR"sql(PROCEDURE sp_fiok_lista()
SQL SECURITY DEFINER
BEGIN
  DECLARE v_elotag NAME_T DEFAULT CONCAT(DATABASE(), '_jog_');
  SELECT f.felhasznalo, f.felhasznalo_nev, SUBSTRING(r.Role, CHAR_LENGTH(v_elotag) + 1) AS jogok,
         IF(g.User IS NULL, 'N', 'I') AS fiok,
         IF(JSON_VALUE(g.Priv, '$.account_locked') = '1', 'I', 'N') AS zarolt,
         IF(JSON_VALUE(g.Priv, '$.password_last_changed') = '0', 'I', 'N') AS lejart
  FROM felhasznalo f
  LEFT JOIN mysql.roles_mapping r ON r.User = f.felhasznalo AND r.Host = '%'
       AND LEFT(r.Role, CHAR_LENGTH(v_elotag)) = v_elotag
  LEFT JOIN mysql.global_priv g ON g.User = f.felhasznalo AND g.Host = '%' AND r.Role IS NOT NULL
  UNION ALL
  SELECT r.User, NULL, 'mentes', 'I',
         IF(JSON_VALUE(g.Priv, '$.account_locked') = '1', 'I', 'N'),
         IF(JSON_VALUE(g.Priv, '$.password_last_changed') = '0', 'I', 'N')
  FROM mysql.roles_mapping r JOIN mysql.global_priv g ON g.User = r.User AND g.Host = r.Host
  WHERE r.Host = '%' AND r.Role = CONCAT(DATABASE(), '_backup')
  ORDER BY 1;
END)sql"_s,
        // An account for the nightly backup: it may only read. No felhasznalo row: nobody signs in with it.
        head + uR"sql(PROCEDURE sp_fiok_mentes(IN p_fiok NAME_T, IN p_jelszo VARCHAR(255))
SQL SECURITY DEFINER
BEGIN
  DECLARE v_lepes INT DEFAULT 0;
  DECLARE v_szerep NAME_T DEFAULT CONCAT(DATABASE(), '_backup');
  DECLARE v_szam INT;
  DECLARE v_szoveg TEXT;
  DECLARE EXIT HANDLER FOR SQLEXCEPTION
  BEGIN
    GET DIAGNOSTICS CONDITION 1 v_szam = MYSQL_ERRNO, v_szoveg = MESSAGE_TEXT;
    SET @sonoria_fiok_sql = NULL;
    IF v_lepes >= 1 THEN
      SET @sonoria_fiok_sql = CONCAT('DROP USER IF EXISTS ', QUOTE(p_fiok), '@''%''');
      PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
    END IF;
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = v_szam, MESSAGE_TEXT = v_szoveg;
  END;
  IF p_fiok IS NULL OR CHAR_LENGTH(p_fiok) < 1 OR CHAR_LENGTH(p_fiok) > 20 OR p_fiok <> TRIM(p_fiok) THEN
    SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT =
      'A felhasználó kódja 1-20 karakter lehet, szóközzel nem kezdődhet és nem végződhet.';
  END IF;
  CALL sp_fiok_jelszo_jo(p_jelszo);
  IF EXISTS (SELECT 1 FROM mysql.global_priv WHERE User = p_fiok) THEN
    SIGNAL SQLSTATE '45000' SET MYSQL_ERRNO = 1396,
      MESSAGE_TEXT = 'Ilyen nevű fiók már van a kiszolgálón; válasszon másik kódot.';
  END IF;
  SET @sonoria_fiok_sql = CONCAT('CREATE USER ', QUOTE(p_fiok), '@''%'' IDENTIFIED VIA ed25519 USING PASSWORD(',
                                 QUOTE(p_jelszo), ')');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET @sonoria_fiok_sql = NULL;
  SET v_lepes = 1;
  SET @sonoria_fiok_sql = CONCAT('GRANT `', REPLACE(v_szerep, '`', '``'), '` TO ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
  SET @sonoria_fiok_sql = CONCAT('SET DEFAULT ROLE `', REPLACE(v_szerep, '`', '``'), '` FOR ', QUOTE(p_fiok), '@''%''');
  PREPARE st FROM @sonoria_fiok_sql; EXECUTE st; DEALLOCATE PREPARE st;
END)sql"_s,
    };
    // Account and role names are compared as the server keeps them: Unicode, letter case counting.
    for (QString& p : list)
        p.replace(u"NAME_T"_s, u"VARCHAR(255) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin"_s);
    return list;
}

const QStringList ProcedureNames = {u"sp_fiok_szerep"_s,    u"sp_fiok_sajat"_s,  u"sp_fiok_utolso_rg"_s,
                                    u"sp_fiok_jelszo_jo"_s, u"sp_fiok_uj"_s,     u"sp_fiok_modosit"_s,
                                    u"sp_fiok_jelszo"_s,    u"sp_fiok_felold"_s, u"sp_fiok_torol"_s,
                                    u"sp_fiok_lista"_s,     u"sp_fiok_mentes"_s};

const QStringList BlockRoles = {u"read"_s,   u"ins"_s,   u"edit"_s,  u"del"_s,
                                u"master"_s, u"admin"_s, u"backup"_s};

// The record's routines: they run as an account of their own, made again by the record's set-up.
const QStringList AuditRoutineNames = {u"sp_naplo"_s, u"sp_naplo_munkalap"_s, u"fn_naplo_triggerek"_s};

// The locked account the database's own procedures and views run as, as the server lists definers.
QString schemaDefinerName(const QString& database) {
    return database + u"_sema@localhost"_s;
}

// What the database's own views and procedures do: read every table but the record (the lists' views),
// make, fill in, finish and discard examinations (sp_ujmunkalap, sp_munkalapkesz, sp_munkalap_elvet and
// the views of one's own new examinations). Nothing more: nobody signs in as it.
void installSchemaDefiner(Connection& server, const QString& name) {
    const QString definer = SchemaDefiner(name);
    server.exec(u"CREATE USER IF NOT EXISTS %1 ACCOUNT LOCK;"_s.arg(definer));
    server.exec(u"ALTER USER %1 ACCOUNT LOCK;"_s.arg(definer));
    server.exec(u"REVOKE ALL PRIVILEGES, GRANT OPTION FROM %1;"_s.arg(definer));
    const QStringList tables = tablesBesideTheRecord(server, false);
    for (const QString& t : tables)
        server.exec(u"GRANT SELECT ON %1.%2 TO %3;"_s.arg(QuotedName(name), QuotedName(t), definer));
    for (const char16_t* t : {u"munkalap", u"munkalap_tetel", u"munkalap_uj"})
        if (tables.contains(QString::fromUtf16(t)))
            server.exec(u"GRANT INSERT, UPDATE, DELETE ON %1.%2 TO %3;"_s.arg(
                QuotedName(name), QString::fromUtf16(t), definer));
}

// The database's own views and routines made again with `definer` as the account whose rights they run
// with, each as it stands (a routine under the SQL mode it was made in). The accounts' keeper's
// procedures and the record's routines have accounts of their own and are left alone; with `from`
// given, only the objects defined as that account (as the server lists it) are touched.
void redefineSchemaObjects(Connection& server, const QString& definer, const QString& from = {}) {
    // The server writes the definer into the head of what it shows, before the object's name and body.
    static const QRegularExpression head(
        uR"(^CREATE (ALGORITHM=\w+ )?DEFINER=`(?:[^`]|``)*`@`(?:[^`]|``)*` )"_s);
    const auto withDefiner = [&](const QString& kind, const QString& name, QString text) {
        const QRegularExpressionMatch m = head.match(text);
        if (!m.hasMatch()) throw DbError(u"A(z) %1 %2 szövege nem olvasható."_s.arg(kind, name));
        return text.replace(0, m.capturedLength(),
                            u"CREATE OR REPLACE %1DEFINER = %2 "_s.arg(m.captured(1), definer));
    };
    const auto mine = [&](const QString& objectDefiner) { return from.isEmpty() || objectDefiner == from; };
    const QString mode = SelectText(server, u"SELECT @@SESSION.sql_mode;"_s, {});
    const ResultSet routines =
        server.query(u"SELECT ROUTINE_NAME, ROUTINE_TYPE, DEFINER FROM information_schema.ROUTINES WHERE "
                     u"ROUTINE_SCHEMA = DATABASE() ORDER BY ROUTINE_NAME;"_s);
    for (qsizetype i = 0; i < routines.rowCount(); ++i) {
        const QString routine = routines.value(i, 0).text(), type = routines.value(i, 1).text();
        if (ProcedureNames.contains(routine) || AuditRoutineNames.contains(routine) ||
            !mine(routines.value(i, 2).text()))
            continue;
        const ResultSet shown = server.query(u"SHOW CREATE %1 %2;"_s.arg(type, QuotedName(routine)));
        const QString text = withDefiner(type, routine, shown.value(0, 2).text());
        server.exec(u"SET SESSION sql_mode = %1;"_s.arg(SqlQuote(shown.value(0, 1).text())));
        try {
            server.exec(text);
        } catch (...) {
            server.exec(u"SET SESSION sql_mode = %1;"_s.arg(SqlQuote(mode)));
            throw;
        }
        server.exec(u"SET SESSION sql_mode = %1;"_s.arg(SqlQuote(mode)));
        // A routine that runs as its definer needs the definer's right to run it.
        if (definer != u"CURRENT_USER"_s)
            server.exec(u"GRANT EXECUTE ON %1 %2 TO %3;"_s.arg(type, QuotedName(routine), definer));
    }
    const ResultSet views = server.query(u"SELECT TABLE_NAME, DEFINER FROM information_schema.VIEWS WHERE "
                                         u"TABLE_SCHEMA = DATABASE() ORDER BY TABLE_NAME;"_s);
    for (qsizetype i = 0; i < views.rowCount(); ++i) {
        const QString view = views.value(i, 0).text();
        if (!mine(views.value(i, 1).text())) continue;
        server.exec(
            withDefiner(u"VIEW"_s, view,
                        server.query(u"SHOW CREATE VIEW %1;"_s.arg(QuotedName(view))).value(0, 1).text()));
    }
}

QString call(const QString& procedure, const QStringList& arguments) {
    return u"CALL %1(%2);"_s.arg(procedure, arguments.join(u", "_s));
}

// The server's refusal of a password (a strength check of the server) and the procedures' own
// messages reach the caller as DbError; the password's length is checked here first.
void checkPassword(const QString& password) {
    const QString problem = NewPasswordProblem(password);
    if (!problem.isEmpty()) throw FormatError(problem);
}

} // namespace

QString AccountRights::letters() const {
    const bool on[] = {admin, master, ins, edit, del};
    QString s;
    for (int i = 0; i < 5; ++i)
        s += on[i] ? Letters[i] : u'-';
    return s;
}

AccountRights AccountRights::fromLetters(const QString& letters) {
    const auto has = [&](int i) { return letters.size() > i && letters[i] == Letters[i]; };
    return {has(0), has(1), has(2), has(3), has(4)};
}

QString NewPasswordProblem(const QString& password) {
    if (password.size() < MinPasswordLength)
        return u"A jelszó túl rövid: legalább %1 karakter legyen (ez %2)."_s.arg(MinPasswordLength)
            .arg(password.size());
    if (password.size() > MaxPasswordLength)
        return u"A jelszó túl hosszú: legfeljebb %1 karakter lehet (ez %2)."_s.arg(MaxPasswordLength)
            .arg(password.size());
    return {};
}

QString RoleName(const QString& database, const QString& suffix) {
    return database + u'_' + suffix;
}

QString SchemaDefiner(const QString& database) {
    return SqlQuote(database + u"_sema"_s) + u"@'localhost'"_s;
}

QString KeeperAccount(const QString& database) {
    return SqlQuote(database + u"_fiokok"_s) + u"@'localhost'"_s;
}

bool IsProtectedDatabase(Connection& db) {
    // The roles are visible to a person through his own role, to a server administrator as accounts.
    const QString name = currentDatabase(db);
    if (SelectInt(db,
                  u"SELECT COUNT(*) FROM information_schema.ENABLED_ROLES WHERE ROLE_NAME = %1;"_s.arg(
                      SqlQuote(RoleName(name, u"read"_s))),
                  0) > 0)
        return true;
    return SelectInt(
               db,
               u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
               u"ROUTINE_NAME = 'sp_fiok_uj';"_s,
               0) > 0;
}

void InstallAccounts(Connection& server) {
    // A protected database is one of this program's: its later schema steps (the record of access, the
    // examinations being made) are in place before the roles take their rights on them.
    ApplySchemaSteps(server);
    const QString name = currentDatabase(server);
    const QString db = GrantOnDatabase(name);
    const QString keeper = KeeperAccount(name);
    const auto role = [&](const QString& suffix) { return QuotedName(RoleName(name, suffix)); };
    const auto onTables = [&](const QStringList& tables) {
        QStringList qualified;
        for (const QString& t : tables)
            qualified << QuotedName(name) + u'.' + QuotedName(t);
        return qualified;
    };
    // The database's own views and procedures run as an account of the database, not as whoever made
    // it or applied a step: removing that server account leaves them working.
    installSchemaDefiner(server, name);
    redefineSchemaObjects(server, SchemaDefiner(name));
    for (const QString& r : BlockRoles)
        server.exec(u"CREATE ROLE IF NOT EXISTS %1;"_s.arg(role(r)));
    grantReading(server, name);
    // The everyday roles start afresh each time, so that a right taken from them here does not linger in
    // a database set up by an earlier version.
    for (const char16_t* r : {u"ins", u"edit", u"del"})
        server.exec(u"REVOKE ALL PRIVILEGES, GRANT OPTION FROM %1;"_s.arg(role(QString::fromUtf16(r))));
    for (const QString& t : onTables(WorkTables)) {
        // A line added to a kept examination changes it: that is editing. A new examination's lines are
        // added through the view of one's own new examinations below.
        const bool lines = t.endsWith(u"`munkalap_tetel`"_s);
        server.exec(u"GRANT INSERT ON %1 TO %2;"_s.arg(t, role(lines ? u"edit"_s : u"ins"_s)));
        server.exec(u"GRANT DELETE ON %1 TO %2;"_s.arg(t, role(u"del"_s)));
    }
    server.exec(u"GRANT UPDATE ON %1.munkalap_tetel TO %2;"_s.arg(QuotedName(name), role(u"edit"_s)));
    for (const auto& [table, mark] : DeletionMarks) {
        const QString t = QuotedName(name) + u'.' + QuotedName(table);
        server.exec(
            u"GRANT UPDATE (%1) ON %2 TO %3;"_s.arg(editColumns(server, table, mark), t, role(u"edit"_s)));
        server.exec(u"GRANT UPDATE (%1) ON %2 TO %3;"_s.arg(QuotedName(mark), t, role(u"del"_s)));
    }
    // A new examination is made by the procedure and then filled in by its maker: through the views of
    // his own examinations still being made, where the database has them (he may not change a kept one,
    // and discards his own new one without the right to delete); in a database without them, as before,
    // on the table. A new patient's dates are kept.
    if (SelectInt(server,
                  u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() AND "
                  u"ROUTINE_NAME = 'sp_munkalap_elvet';"_s,
                  0) > 0) {
        server.exec(u"GRANT UPDATE (%1) ON %2.vw_uj_munkalap TO %3;"_s.arg(
            editColumns(server, u"vw_uj_munkalap"_s, u"storno"_s), QuotedName(name), role(u"ins"_s)));
        server.exec(u"GRANT INSERT, UPDATE, DELETE ON %1.vw_uj_munkalap_tetel TO %2;"_s.arg(QuotedName(name),
                                                                                            role(u"ins"_s)));
        server.exec(u"GRANT EXECUTE ON PROCEDURE %1.sp_munkalap_elvet TO %2;"_s.arg(QuotedName(name),
                                                                                    role(u"ins"_s)));
    } else {
        server.exec(u"GRANT UPDATE (%1) ON %2.munkalap TO %3;"_s.arg(
            editColumns(server, u"munkalap"_s, u"storno"_s), QuotedName(name), role(u"ins"_s)));
        server.exec(u"GRANT INSERT ON %1.munkalap_tetel TO %2;"_s.arg(QuotedName(name), role(u"ins"_s)));
    }
    server.exec(u"GRANT UPDATE (dat_utolso, dat_figyelmeztet) ON %1.ugyfel TO %2;"_s.arg(QuotedName(name),
                                                                                         role(u"ins"_s)));
    server.exec(
        u"GRANT EXECUTE ON PROCEDURE %1.sp_ujmunkalap TO %2;"_s.arg(QuotedName(name), role(u"ins"_s)));
    for (const char16_t* r : {u"ins", u"edit"})
        server.exec(u"GRANT EXECUTE ON PROCEDURE %1.sp_munkalapkesz TO %2;"_s.arg(
            QuotedName(name), role(QString::fromUtf16(r))));
    // The scanner's objects, when the database has them: attaching one to an examination and marking its
    // key images is part of filling the examination in.
    if (SelectInt(server,
                  u"SELECT COUNT(*) FROM information_schema.TABLES WHERE TABLE_SCHEMA = DATABASE() AND "
                  u"TABLE_NAME = 'dicom_objektum';"_s,
                  0) > 0)
        server.exec(u"GRANT UPDATE (munkalap, kulcskep, nyomtathato) ON %1.dicom_objektum TO %2;"_s.arg(
            QuotedName(name), role(u"edit"_s)));
    for (const QString& t : onTables(MasterTables))
        server.exec(u"GRANT INSERT, UPDATE, DELETE ON %1 TO %2;"_s.arg(t, role(u"master"_s)));
    grantAdministration(server, name);
    server.exec(u"GRANT SELECT, LOCK TABLES, SHOW VIEW ON %1 TO %2;"_s.arg(db, role(u"backup"_s)));

    // The keeper: makes and changes accounts through the procedures only.
    server.exec(u"CREATE USER IF NOT EXISTS %1 ACCOUNT LOCK;"_s.arg(keeper));
    // An earlier version granted on the name as it stands, where _ and % match other databases too.
    if (const QString loose = QuotedName(name) + u".*"_s; loose != db)
        for (const QString& who : {role(u"read"_s), role(u"admin"_s), role(u"backup"_s), keeper})
            revokeIfHeld(server, u"REVOKE ALL PRIVILEGES ON %1 FROM %2;"_s.arg(loose, who));
    server.exec(u"GRANT CREATE USER ON *.* TO %1;"_s.arg(keeper));
    server.exec(u"GRANT UPDATE ON mysql.* TO %1;"_s.arg(keeper)); // SET DEFAULT ROLE ... FOR
    server.exec(u"GRANT SELECT ON mysql.roles_mapping TO %1;"_s.arg(keeper));
    server.exec(u"GRANT SELECT ON mysql.global_priv TO %1;"_s.arg(keeper));
    server.exec(
        u"GRANT SELECT, INSERT, UPDATE, DELETE ON %1.felhasznalo TO %2;"_s.arg(QuotedName(name), keeper));
    server.exec(u"GRANT EXECUTE ON %1 TO %2;"_s.arg(db, keeper));
    // A role is granted only where it is not held yet: granting it again takes the admin option on the
    // role, which only the server account that made the roles has, and that account may be gone.
    const auto grantRole = [&](const QString& suffix, const QString& user, const QString& host, bool admin) {
        const auto binary = [](const QString& text) {
            return u"CONVERT(%1 USING utf8mb4) COLLATE utf8mb4_bin"_s.arg(text);
        };
        if (SelectInt(
                server,
                u"SELECT COUNT(*) FROM mysql.roles_mapping WHERE %1 = %2 AND %3 = %4 AND %5 = %6%7;"_s.arg(
                    binary(u"User"_s), binary(SqlQuote(user)), binary(u"Host"_s), binary(SqlQuote(host)),
                    binary(u"Role"_s), binary(SqlQuote(RoleName(name, suffix))),
                    admin ? u" AND Admin_option = 'Y'"_s : QString()),
                0) > 0)
            return;
        const QString grantee = host.isEmpty() ? QuotedName(user) : SqlQuote(user) + u'@' + SqlQuote(host);
        server.exec(
            u"GRANT %1 TO %2%3;"_s.arg(role(suffix), grantee, admin ? u" WITH ADMIN OPTION"_s : QString()));
    };
    const QString keeperUser = name + u"_fiokok"_s;
    for (const QString& r : BlockRoles)
        grantRole(r, keeperUser, u"localhost"_s, true);
    // Every person's role is made here, so that both the keeper and the one who installs (protect)
    // may grant it.
    for (int mask = 0; mask < 32; ++mask) {
        const AccountRights rights{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0,
                                   (mask & 16) != 0};
        const QString person = role(u"jog_"_s + rights.letters());
        server.exec(u"CREATE ROLE IF NOT EXISTS %1;"_s.arg(person));
        const std::pair<bool, const char16_t*> parts[] = {
            {true, u"read"},      {rights.admin, u"admin"}, {rights.master, u"master"},
            {rights.ins, u"ins"}, {rights.edit, u"edit"},   {rights.del, u"del"}};
        for (const auto& [on, block] : parts)
            if (on)
                grantRole(QString::fromUtf16(block), RoleName(name, u"jog_"_s + rights.letters()), {}, false);
        grantRole(u"jog_"_s + rights.letters(), keeperUser, u"localhost"_s, true);
    }
    for (const QString& p : ProcedureNames)
        server.exec(u"DROP PROCEDURE IF EXISTS %1;"_s.arg(p));
    for (const QString& p : procedures(keeper))
        server.exec(p);
    // The record of reads, when the database has it: everyone may add to it through its procedure, and
    // see an examination's own changes through another; its triggers and procedures run as an account
    // of their own that no person's removal takes away.
    if (HasAudit(server)) { // after the account procedures: the database counts as protected now
        ReinstallAuditObjects(server);
        for (const char16_t* p : {u"sp_naplo", u"sp_naplo_munkalap"})
            if (SelectInt(
                    server,
                    u"SELECT COUNT(*) FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE() "
                    u"AND ROUTINE_NAME = %1;"_s.arg(SqlQuote(QString::fromUtf16(p))),
                    0) > 0)
                server.exec(u"GRANT EXECUTE ON PROCEDURE %1.%2 TO %3;"_s.arg(
                    QuotedName(name), QString::fromUtf16(p), role(u"read"_s)));
    }
}

bool SchemaObjectsOwned(Connection& server) {
    const QString name = currentDatabase(server);
    const QString keeper = name + u"_fiokok@localhost"_s, audit = name + u"_naplo@localhost"_s;
    QStringList definers;
    FillListFromQuery(
        server, definers,
        u"SELECT DEFINER FROM information_schema.VIEWS WHERE TABLE_SCHEMA = DATABASE() UNION "
        u"SELECT DEFINER FROM information_schema.ROUTINES WHERE ROUTINE_SCHEMA = DATABASE();"_s);
    for (const QString& d : definers)
        if (d != schemaDefinerName(name) && d != keeper && d != audit) return false;
    return true;
}

void RemoveAccounts(Connection& server) {
    const QString name = currentDatabase(server);
    const QString prefix = RoleName(name, u"jog_"_s);
    QStringList people, roles;
    FillListFromQuery(server, people,
                      u"SELECT DISTINCT User FROM mysql.roles_mapping WHERE Host = '%' AND "
                      u"CONVERT(LEFT(Role, %1) USING utf8mb4) COLLATE utf8mb4_bin = "
                      u"CONVERT(%2 USING utf8mb4) COLLATE utf8mb4_bin;"_s.arg(prefix.size())
                          .arg(SqlQuote(prefix)));
    FillListFromQuery(server, people,
                      u"SELECT DISTINCT User FROM mysql.roles_mapping WHERE Host = '%' AND "
                      u"CONVERT(Role USING utf8mb4) COLLATE utf8mb4_bin = CONVERT(%1 USING utf8mb4) COLLATE "
                      u"utf8mb4_bin;"_s.arg(SqlQuote(RoleName(name, u"backup"_s))));
    for (const QString& p : people)
        server.exec(u"DROP USER IF EXISTS %1@'%';"_s.arg(SqlQuote(p)));
    for (int mask = 0; mask < 32; ++mask)
        roles << prefix + AccountRights{(mask & 1) != 0, (mask & 2) != 0, (mask & 4) != 0, (mask & 8) != 0,
                                        (mask & 16) != 0}
                              .letters();
    for (const QString& r : BlockRoles)
        roles << RoleName(name, r);
    for (const QString& r : roles)
        server.exec(u"DROP ROLE IF EXISTS %1;"_s.arg(QuotedName(r)));
    server.exec(u"DROP USER IF EXISTS %1;"_s.arg(KeeperAccount(name)));
    for (const QString& p : ProcedureNames)
        server.exec(u"DROP PROCEDURE IF EXISTS %1;"_s.arg(p));
    redefineSchemaObjects(server, u"CURRENT_USER"_s, schemaDefinerName(name));
    server.exec(u"DROP USER IF EXISTS %1;"_s.arg(SchemaDefiner(name)));
    // The record's triggers go on as the one who takes the protection away, before their account goes.
    if (HasAudit(server)) ReinstallAuditObjectsAsCaller(server);
    server.exec(u"DROP USER IF EXISTS %1;"_s.arg(AuditDefiner(name)));
}

void AddAccount(Connection& db, const QString& login, const QString& name, const QString& password,
                const AccountRights& rights) {
    checkPassword(password);
    db.exec(call(u"sp_fiok_uj"_s,
                 {SqlQuote(login), SqlQuote(name), SqlQuote(password), SqlQuote(rights.letters())}));
}

void AddBackupAccount(Connection& db, const QString& login, const QString& password) {
    checkPassword(password);
    db.exec(call(u"sp_fiok_mentes"_s, {SqlQuote(login), SqlQuote(password)}));
}

void ChangeAccount(Connection& db, const QString& login, const QString& name, const AccountRights& rights) {
    db.exec(call(u"sp_fiok_modosit"_s, {SqlQuote(login), SqlQuote(name), SqlQuote(rights.letters())}));
}

void SetAccountPassword(Connection& db, const QString& login, const QString& password) {
    checkPassword(password);
    db.exec(call(u"sp_fiok_jelszo"_s, {SqlQuote(login), SqlQuote(password)}));
}

void UnlockAccount(Connection& db, const QString& login) {
    db.exec(call(u"sp_fiok_felold"_s, {SqlQuote(login)}));
}

void RemoveAccount(Connection& db, const QString& login) {
    db.exec(call(u"sp_fiok_torol"_s, {SqlQuote(login)}));
}

QList<AccountInfo> ListAccounts(Connection& db) {
    const ResultSet rows = db.query(u"CALL sp_fiok_lista();"_s);
    QList<AccountInfo> list;
    for (qsizetype r = 0; r < rows.rowCount(); ++r) {
        AccountInfo a;
        a.login = rows.value(r, 0).text();
        a.name = rows.value(r, 1).text();
        a.backup = rows.value(r, 2).text() == u"mentes"_s;
        a.rights = a.backup ? AccountRights{false, false, false, false, false}
                            : AccountRights::fromLetters(rows.value(r, 2).text());
        a.hasAccount = rows.value(r, 3).text() == u"I"_s;
        a.locked = rows.value(r, 4).text() == u"I"_s;
        a.mustChangePassword = rows.value(r, 5).text() == u"I"_s;
        list << a;
    }
    return list;
}

void ChangeOwnPassword(Connection& db, const QString& password) {
    checkPassword(password);
    db.exec(u"SET PASSWORD = PASSWORD(%1);"_s.arg(SqlQuote(password)));
}

void ChangeExpiredPassword(const ConnectionParams& params, const QString& password) {
    checkPassword(password);
    ConnectionParams sandbox = params;
    sandbox.expiredPasswordSession = true;
    sandbox.fallbackServers.clear();
    Connection db;
    db.open(sandbox);
    db.exec(u"SET PASSWORD = PASSWORD(%1);"_s.arg(SqlQuote(password)));
}

bool PasswordChangeDemanded(Connection& db) {
    try {
        db.query(u"SELECT 1;"_s);
        return false;
    } catch (const DbError& e) {
        if (e.code() == ErMustChangePassword) return true;
        throw;
    }
}

AccountRights SessionRights(Connection& db) {
    const QString name = currentDatabase(db);
    QStringList roles;
    FillListFromQuery(db, roles, u"SELECT ROLE_NAME FROM information_schema.ENABLED_ROLES;"_s);
    const auto has = [&](const char16_t* suffix) {
        return roles.contains(RoleName(name, QString::fromUtf16(suffix)));
    };
    return {has(u"admin"), has(u"master"), has(u"ins"), has(u"edit"), has(u"del")};
}

QStringList ProtectDatabase(Connection& server) {
    if (IsProtectedDatabase(server))
        throw DbError(
            u"Az adatbázis már személyes fiókokkal védett; a felhasználókat a Felhasználók ablak vagy a "
            u"sonoria-cli user parancs kezeli."_s);
    const ResultSet users = server.query(u"SELECT felhasznalo, felhasznalo_nev, jelszo, rendszergazda, "
                                         u"torzsszerkeszt, canins, canedit, candel "
                                         u"FROM felhasznalo ORDER BY felhasznalo;"_s);
    if (users.rowCount() == 0)
        throw DbError(
            u"A felhasznalo táblában nincs egy felhasználó sem, így senki sem léphetne be. Előbb vegyen "
            u"fel egy rendszergazdát, vagy hozza létre az adatbázist a create-database --admin "
            u"kapcsolójával."_s);
    QStringList locked;
    try {
        InstallAccounts(server);
        for (qsizetype r = 0; r < users.rowCount(); ++r) {
            const QString login = users.value(r, 0).text();
            const QString password = users.value(r, 2).text();
            const auto right = [&](int column) { return users.value(r, column).text() == u"I"_s; };
            const AccountRights rights{right(3), right(4), right(5), right(6), right(7)};
            const QString account = SqlQuote(login) + u"@'%'"_s;
            const QString role = RoleName(currentDatabase(server), u"jog_"_s + rights.letters());
            // The old password lets the person in once, to choose a new one; none at all locks the account.
            if (password.isEmpty()) {
                server.exec(u"CREATE USER %1 ACCOUNT LOCK;"_s.arg(account));
                locked << login;
            } else {
                server.exec(
                    u"CREATE USER %1 IDENTIFIED VIA ed25519 USING PASSWORD(%2) PASSWORD EXPIRE;"_s.arg(
                        account, SqlQuote(password)));
            }
            server.exec(u"GRANT %1 TO %2;"_s.arg(QuotedName(role), account));
            server.exec(u"SET DEFAULT ROLE %1 FOR %2;"_s.arg(QuotedName(role), account));
        }
        server.exec(u"UPDATE felhasznalo SET jelszo = NULL;"_s);
        server.exec(u"UPDATE beallit SET vanbelep = 'I';"_s);
    } catch (const SonoriaError&) {
        try {
            RemoveAccounts(server);
        } catch (const SonoriaError&) {
        }
        throw;
    }
    return locked;
}

QStringList SharedAccounts(Connection& server) {
    const QString name = currentDatabase(server);
    QStringList accounts;
    FillListFromQuery(server, accounts,
                      u"SELECT DISTINCT CONCAT(QUOTE(d.User), '@', QUOTE(d.Host)) FROM mysql.db d "
                      u"JOIN mysql.global_priv u ON u.User = d.User AND u.Host = d.Host AND u.Host <> '' "
                      u"WHERE CONVERT(%1 USING utf8mb4) LIKE CONVERT(d.Db USING utf8mb4) AND "
                      u"CONVERT(d.User USING utf8mb4) <> CONVERT(%2 USING utf8mb4) ORDER BY 1;"_s.arg(
                          SqlQuote(name), SqlQuote(name + u"_fiokok"_s)));
    return accounts;
}
