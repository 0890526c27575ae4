/*
 * Turns a server or client-library error number and the server's text into a message the user can
 * act on. ServerErrorAdvice looks the number up in the Advices table, and ServerErrorText puts the
 * advice found there before the trimmed server text and the number; with no match it returns the
 * server text alone. DbError::fromServer first asks missingRight which right a refused command
 * needed. When one is named, that message is used instead of the advice, and in either case the
 * server's own text is kept on the error.
 */
#include "DbError.h"

#include <QList>

#include <errmsg.h>
#include <mysqld_error.h>

using namespace Qt::StringLiterals;

namespace {
// One situation: every code in the list leads to the same text. The lookup stops at the first row
// that names a code.
struct Advice {
    QList<int> codes;
    const char16_t* text;
};

// One row per situation the user can act on; the server numbers that lead to it beside it.
const Advice Advices[] = {
    {{ER_DUP_ENTRY, ER_DUP_ENTRY_WITH_KEY_NAME, ER_DUP_KEY},
     u"Ilyen adat már szerepel az adatbázisban, pedig egyedinek kell lennie. Adjon meg másik értéket, "
     u"vagy keresse meg és módosítsa a meglévő sort."},
    {{ER_NO_DEFAULT_FOR_FIELD, ER_BAD_NULL_ERROR},
     u"Egy kötelező adat nincs kitöltve. Töltse ki a hiányzó mezőt, és mentse újra."},
    {{ER_DATA_TOO_LONG}, u"Egy érték hosszabb, mint amennyi a mezőben elfér. Rövidítse le, és mentse újra."},
    {{ER_CONSTRAINT_FAILED},
     u"Egy érték nem felel meg az adatbázis szabályának, például üresen maradt, aminek nem szabad. Javítsa "
     u"ki, és mentse újra."},
    {{ER_TRUNCATED_WRONG_VALUE_FOR_FIELD},
     u"Egy érték nem illik a mezőhöz, például szöveg került egy szám helyére. Javítsa ki, és mentse újra."},
    {{ER_WARN_DATA_OUT_OF_RANGE},
     u"Egy szám túl nagy vagy túl kicsi ahhoz, hogy a mezőben tárolni lehessen. Javítsa ki, és mentse újra."},
    {{ER_LOCK_WAIT_TIMEOUT},
     u"Egy másik munkaállomás éppen ugyanezeket az adatokat módosítja, és a kiszolgáló nem várhatott "
     u"tovább. Várjon néhány másodpercet, majd ismételje meg a műveletet."},
    {{ER_LOCK_DEADLOCK},
     u"A művelet egy másik munkaállomás egyidejű módosításával ütközött, ezért a kiszolgáló "
     u"visszavonta. Ismételje meg a műveletet."},
    {{CR_SERVER_GONE_ERROR, CR_SERVER_LOST, ER_CONNECTION_KILLED, 4031 /* ER_CLIENT_INTERACTION_TIMEOUT */},
     u"Megszakadt a kapcsolat az adatbázis-kiszolgálóval, a művelet nem fejeződött be. Ellenőrizze a "
     u"hálózatot, majd ismételje meg a műveletet; ha nem sikerül, indítsa újra a programot."},
    {{ER_ACCESS_DENIED_ERROR, ER_ACCESS_DENIED_NO_PASSWORD_ERROR},
     u"Az adatbázis-kiszolgáló nem engedte be a felhasználót: hibás a felhasználónév vagy a jelszó, vagy "
     u"erről a gépről nem léphet be. Ellenőrizze a kapcsolat adatait."},
    {{ER_DBACCESS_DENIED_ERROR, ER_TABLEACCESS_DENIED_ERROR, ER_COLUMNACCESS_DENIED_ERROR,
      ER_SPECIFIC_ACCESS_DENIED_ERROR, ER_PROCACCESS_DENIED_ERROR},
     u"Az adatbázis felhasználójának nincs joga ehhez a művelethez. Kérje az adatbázis gazdájától a "
     u"jogosultságot, vagy lépjen be másik felhasználóval."},
    {{ER_BAD_DB_ERROR},
     u"A megadott adatbázis nem létezik a kiszolgálón. Ellenőrizze az adatbázis nevét a kapcsolat "
     u"adatainál."},
    {{ER_NO_SUCH_TABLE},
     u"Az adatbázisból hiányzik egy tábla, amellyel a program dolgozik: a kapcsolat másik adatbázisra "
     u"mutat, vagy az adatbázis hiányos. Ellenőrizze az adatbázis nevét a kapcsolat adatainál, vagy "
     u"állítsa vissza az adatbázist mentésből."},
    {{CR_CONNECTION_ERROR, CR_CONN_HOST_ERROR, CR_UNKNOWN_HOST},
     u"Nem sikerült kapcsolódni az adatbázis-kiszolgálóhoz. Ellenőrizze, hogy a kiszolgáló fut-e, és "
     u"helyes-e a kiszolgáló neve és a port, majd próbálja újra."},
};
} // namespace

// A linear search of Advices. An empty string for a code no row names tells ServerErrorText to
// pass the server text on as it is.
QString ServerErrorAdvice(int code) {
    for (const Advice& a : Advices)
        if (a.codes.contains(code)) return QString::fromUtf16(a.text);
    return {};
}

QString ServerErrorText(int code, const QString& serverText) {
    const QString advice = ServerErrorAdvice(code);
    if (advice.isEmpty()) return serverText;
    // For example, ER_DUP_ENTRY gives the duplicate advice, a line break, then the server's
    // message and its number in parentheses.
    return u"%1\nA kiszolgáló üzenete: %2 (hibaszám: %3)"_s.arg(advice, serverText.trimmed()).arg(code);
}

namespace {
// Which of a person's rights the server found missing, from its refusal of a command on a table
// ("DELETE command denied to user 'x'@'h' for table `db`.`munkalap_tetel`", or "... for column 'torolve'").
QString missingRight(int code, const QString& serverText) {
    // Only refusals on a table, column or procedure name a right. Any other code gives an empty
    // string, so fromServer falls back to the advice table.
    if (code != ER_TABLEACCESS_DENIED_ERROR && code != ER_COLUMNACCESS_DENIED_ERROR &&
        code != ER_PROCACCESS_DENIED_ERROR)
        return {};
    // The refused command is the first word of the text, for example "DELETE" in "DELETE command
    // denied to user ...".
    const QString command = serverText.section(u' ', 0, 0).toUpper();
    // True when a listed name stands in the text as a whole quoted name, in backquotes or single
    // quotes. So `munkalap_tetel` does not match "tetel".
    const auto names = [&](const QStringList& list) {
        for (const QString& n : list)
            if (serverText.contains(u'`' + n + u'`') || serverText.contains(u'\'' + n + u'\'')) return true;
        return false;
    };
    // Of procedure refusals, only the two named procedures need the entry right; any other
    // procedure needs the administrator's right.
    if (code == ER_PROCACCESS_DENIED_ERROR)
        return names({u"sp_ujmunkalap"_s, u"sp_munkalap_elvet"_s}) ? u"felvitel"_s : u"rendszergazda"_s;
    // The tests return in order, so an earlier one wins: a DELETE on `felhasznalo` asks for the
    // administrator's right, not the deletion right.
    if (names({u"felhasznalo"_s, u"beallit"_s, u"tulajdonos"_s, u"verzio"_s})) return u"rendszergazda"_s;
    if (command != u"INSERT"_s && command != u"UPDATE"_s && command != u"DELETE"_s)
        return u"rendszergazda"_s; // DROP, CREATE, ALTER and the like
    if (names({u"tetel"_s, u"szotar"_s, u"irsz"_s})) return u"törzsadat-szerkesztés"_s;
    if (names({u"vw_uj_munkalap"_s, u"vw_uj_munkalap_tetel"_s})) return u"felvitel"_s;
    // Tracing "DELETE command denied ... for table `db`.`munkalap_tetel`": no administrator table
    // matches, the command is DELETE, and neither the dictionary tables nor the views are named,
    // so the deletion right is returned.
    if (command == u"DELETE"_s || names({u"torolve"_s, u"storno"_s})) return u"törlés"_s;
    // A line added to a kept examination changes it.
    if (command == u"INSERT"_s && names({u"munkalap_tetel"_s})) return u"módosítás"_s;
    // Everything left is an INSERT or an UPDATE, needing the entry or the modification right.
    return command == u"INSERT"_s ? u"felvitel"_s : u"módosítás"_s;
}
} // namespace

DbError DbError::fromServer(int code, const QString& serverText) {
    const QString right = missingRight(code, serverText);
    // Both forms carry the trimmed server text and the code, so the raw cause stays visible under
    // the advice.
    DbError e(right.isEmpty()
                  ? ServerErrorText(code, serverText)
                  : u"Ehhez a művelethez „%1” jog kell, ami a felhasználónak nincs meg. A program "
                    u"rendszergazdája adhatja meg (Felhasználók ablak).\nA kiszolgáló üzenete: %2 "
                    u"(hibaszám: %3)"_s.arg(right, serverText.trimmed())
                        .arg(code),
              code);
    // Kept untrimmed, apart from the built message, for callers that need the server's exact
    // words.
    e.m_serverText = serverText;
    return e;
}
