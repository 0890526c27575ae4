/*
 * Signs people in to the program in two ways and locks the workstation. Against the program's own
 * user table, Tfrm_Login reads every row of felhasznalo, CheckCredentials matches login and
 * password and fills the rights in Beall, and StoreNewPassword writes a new password into that
 * table. Against the database server itself, Tfrm_Belepes connects with the typed name and
 * password and handles a password the server demands be changed. Tfrm_Zarolva covers the screen
 * until the session's password is given again. RunLogin, RunSignIn and RunUnlock run these dialogs
 * modally and tell whether they succeeded.
 */
#include "Login.h"

#include "core/Codec.h"
#include "core/Config.h"
#include "core/Errors.h"
#include "data/Accounts.h"
#include "db/RowEditor.h"
#include "ui/Conventions.h"
#include "ui/Icons.h"
#include "ui/Messages.h"
#include "ui/SonoriaDialog.h"

#include <QCloseEvent>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {
// Read in full when Tfrm_Login is built and again after a password change, so checks run against
// the rows held.
const QString LoginQuery = u"SELECT * FROM felhasznalo;"_s;

// The sign-in form of both kinds of database: login, password, OK, "Új jelszó", "Mégsem".
class LoginForm : public SonoriaDialog {
protected:
    // Only builds the widgets and their order; each subclass connects the three buttons and fixes
    // the size. No button is an auto default, so none becomes the dialog's default when it takes
    // focus.
    explicit LoginForm(QWidget* parent) : SonoriaDialog(u"frm_Login"_s, Placement::Centred, parent) {
        setObjectName(u"Tfrm_Login"_s);
        setWindowTitle(u"Belépés azonosítás"_s);
        edtFelhasznalo = new QLineEdit(this);
        edtFelhasznalo->setObjectName(u"edtFelhasznalo"_s);
        edtJelszo = new QLineEdit(this);
        edtJelszo->setObjectName(u"edtJelszo"_s);
        edtJelszo->setEchoMode(QLineEdit::Password);
        btnOK = new QPushButton(u"OK"_s, this);
        btnOK->setObjectName(u"btnOK"_s);
        btnUjJelszo = new QPushButton(u"Új jelszó"_s, this);
        btnUjJelszo->setObjectName(u"btnUjJelszo"_s);
        btnMegsem = new QPushButton(u"Mégsem"_s, this);
        btnMegsem->setObjectName(u"btnMegsem"_s);
        for (QPushButton* b : {btnOK, btnUjJelszo, btnMegsem})
            b->setAutoDefault(false);

        auto* key = new QLabel(this);
        key->setPixmap(SonoriaPixmap(u"key"_s, 64));
        key->setFixedSize(64, 64);
        auto* form = new QFormLayout;
        form->addRow(u"Felhasználó"_s, edtFelhasznalo);
        form->addRow(u"Jelszó"_s, edtJelszo);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(btnOK);
        buttons->addWidget(btnUjJelszo);
        buttons->addWidget(btnMegsem);
        auto* right = new QVBoxLayout;
        right->addLayout(form);
        right->addLayout(buttons);
        auto* main = new QHBoxLayout(this);
        main->addWidget(key, 0, Qt::AlignTop);
        main->addLayout(right);
        edtFelhasznalo->setMinimumWidth(200);
        setTabOrder(edtFelhasznalo, edtJelszo);
        setTabOrder(edtJelszo, btnOK);
        setTabOrder(btnOK, btnUjJelszo);
        setTabOrder(btnUjJelszo, btnMegsem);
        EnterAsTab(this);
        EnterColouring({edtFelhasznalo, edtJelszo});
    }
    QLineEdit* edtFelhasznalo;
    QLineEdit* edtJelszo;
    QPushButton* btnOK;
    QPushButton* btnUjJelszo;
    QPushButton* btnMegsem;
};

class Tfrm_Login : public LoginForm {
public:
    Tfrm_Login(Connection& db, QWidget* parent)
        : LoginForm(parent), m_db(db), TblLogin(db.query(LoginQuery)) {

        connect(btnOK, &QPushButton::clicked, this, [this] {
            // m_success is set only here, and accept follows only a match; RunLogin checks both.
            m_success = CheckCredentials(TblLogin, edtFelhasznalo->text(), edtJelszo->text());
            if (m_success) accept();
        });
        connect(btnMegsem, &QPushButton::clicked, this, &QDialog::reject);
        connect(btnUjJelszo, &QPushButton::clicked, this, [this] { newPassword(); });
        // Fixing the size to the hint makes minimum and maximum equal, which SonoriaDialog::place
        // takes as the cue to let the layout hold the window at what its contents need, and
        // FixedSizeFrame as the cue to give it a frame without resizing.
        setFixedSize(sizeHint());
    }
    bool success() const { return m_success; }

private:
    void newPassword() {
        // The current login and password must match before a new one is asked; on a mismatch
        // CheckCredentials has already shown its error box.
        if (!CheckCredentials(TblLogin, edtFelhasznalo->text(), edtJelszo->text())) return;
        QString first, second;
        if (!InputDialog(u"Jelszó megadása"_s, u"Add meg az új jelszót"_s, {}, first)) return;
        if (!InputDialog(u"Megerősítés"_s, u"Add újra az új jelszót"_s, {}, second)) return;
        if (first != second) {
            ErrorBox(u"A megadott jelszavak nem egyezőek"_s, this);
            return;
        }
        // StoreNewPassword shows its own error when it refuses.
        if (!StoreNewPassword(m_db, edtFelhasznalo->text(), first)) return;
        // Re-read so the next OK checks the new password, not the one held since the dialog
        // opened.
        TblLogin = m_db.query(LoginQuery);
        InfoBox(u"Jelszó változtatás kész."_s, this);
    }

    Connection& m_db;
    ResultSet TblLogin;
    bool m_success = false;
};
} // namespace

// The first row whose felhasznalo equals user decides: a wrong password there ends the search
// rather than trying later rows with the same login. Comparison is exact, case and spaces
// included. On success the display name and five rights, each true only for the text "I", go into
// Beall. Every failure shows the same message, whether the login or the password was wrong.
bool CheckCredentials(const ResultSet& users, const QString& user, const QString& password) {
    const int login = users.columnIndex(u"felhasznalo"_s);
    const int pass = users.columnIndex(u"jelszo"_s);
    for (qsizetype r = 0; r < users.rowCount(); ++r) {
        if (users.value(r, login).text() != user) continue;
        if (users.value(r, pass).text() != password) break;
        const auto right = [&](const char* column) {
            return users.value(r, QString::fromLatin1(column)).text() == u"I"_s;
        };
        Beall.userName = users.value(r, u"felhasznalo_nev"_s).text();
        Beall.torzsszerkeszt = right("torzsszerkeszt");
        Beall.rendszergazda = right("rendszergazda");
        Beall.canins = right("canins");
        Beall.canedit = right("canedit");
        Beall.candel = right("candel");
        return true;
    }
    ErrorBox(u"Érvénytelen felhasználó, vagy jelszó"_s);
    return false;
}

// The user's row is loaded before writing, so a login not found is refused with the sign-in
// message.
bool StoreNewPassword(Connection& db, const QString& user, const QString& password) {
    RowEditor row(db, u"felhasznalo"_s, u"felhasznalo"_s);
    if (!row.load(Value::fromText(user))) {
        ErrorBox(u"Érvénytelen felhasználó, vagy jelszó"_s);
        return false;
    }
    // A limit of 0 or less skips the length check; with a room of 20, a 25-character password is
    // refused and nothing is written.
    const int room = row.maxLength(u"jelszo"_s);
    if (room > 0 && password.size() > room) {
        ErrorBox(
            u"Az új jelszó túl hosszú: legfeljebb %1 karakter lehet. A jelszó nem változott."_s.arg(room));
        return false;
    }
    row.setText(u"jelszo"_s, password); // a letter latin2 lacks is refused here, before anything is sent
    row.post();
    return true;
}

namespace {
class Tfrm_UjJelszo : public SonoriaDialog {
public:
    // Asks for a new password twice. It accepts only when both boxes agree and NewPasswordProblem
    // returns an empty text; otherwise it shows the error and stays open. AskNewPassword reads
    // edtUj after an accept.
    explicit Tfrm_UjJelszo(QWidget* parent) : SonoriaDialog(u"frm_UjJelszo"_s, Placement::Centred, parent) {
        setObjectName(u"Tfrm_UjJelszo"_s);
        setWindowTitle(u"Jelszó megadása"_s);
        edtUj = new QLineEdit(this);
        edtUj->setObjectName(u"edtUj"_s);
        edtMegint = new QLineEdit(this);
        edtMegint->setObjectName(u"edtMegint"_s);
        for (QLineEdit* e : {edtUj, edtMegint}) {
            e->setEchoMode(QLineEdit::Password);
            e->setMaxLength(MaxPasswordLength + 1); // one more, so that a text too long is told, not cut
            e->setMinimumWidth(220);
        }
        auto* ok = new QPushButton(u"OK"_s, this);
        ok->setObjectName(u"btnOK"_s);
        auto* cancel = new QPushButton(u"Mégsem"_s, this);
        cancel->setObjectName(u"btnMegsem"_s);
        for (QPushButton* b : {ok, cancel})
            b->setAutoDefault(false);
        auto* form = new QFormLayout;
        form->addRow(new QLabel(
            u"Legalább %1, legfeljebb %2 karakter."_s.arg(MinPasswordLength).arg(MaxPasswordLength), this));
        form->addRow(u"Új jelszó"_s, edtUj);
        form->addRow(u"Új jelszó még egyszer"_s, edtMegint);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(form);
        layout->addLayout(buttons);
        setTabOrder(edtUj, edtMegint);
        setTabOrder(edtMegint, ok);
        setTabOrder(ok, cancel);
        EnterAsTab(this);
        EnterColouring({edtUj, edtMegint});
        connect(ok, &QPushButton::clicked, this, [this] {
            if (edtUj->text() != edtMegint->text()) {
                ErrorBox(u"A megadott jelszavak nem egyezőek"_s, this);
                return;
            }
            const QString problem = NewPasswordProblem(edtUj->text());
            if (!problem.isEmpty()) {
                ErrorBox(problem, this);
                return;
            }
            accept();
        });
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        setFixedSize(sizeHint());
    }
    QLineEdit* edtUj;
    QLineEdit* edtMegint;
};

class Tfrm_Belepes : public LoginForm {
public:
    Tfrm_Belepes(Connection& db, const ConnectionParams& params, QWidget* parent)
        : LoginForm(parent), m_db(db), m_params(params) {
        connect(btnOK, &QPushButton::clicked, this, [this] {
            if (signIn(false)) accept();
        });
        connect(btnUjJelszo, &QPushButton::clicked, this, [this] {
            if (signIn(true)) InfoBox(u"Jelszó változtatás kész."_s, this);
        });
        connect(btnMegsem, &QPushButton::clicked, this, &QDialog::reject);
        setFixedSize(sizeHint());
    }

private:
    // Connects as the person typed; with a new password asked when he wants one or the server demands
    // it. The password box then holds the new password.
    bool signIn(bool newPassword) {
        // The stored params stay as given, so each attempt starts from them with the boxes'
        // current text.
        ConnectionParams p = m_params;
        p.user = edtFelhasznalo->text();
        p.password = edtJelszo->text();
        // Any connection held is dropped first, so a failed attempt does not leave the previous
        // connection in place.
        m_db.close();
        try {
            try {
                m_db.open(p);
            } catch (const DbError& e) {
                // Only a server refusing the login until the password changes is handled here;
                // other errors go to the outer handlers. ChangeExpiredPassword works from the old
                // params, and then the new password opens the connection.
                if (e.code() != ErMustChangePasswordLogin) throw;
                QString chosen;
                if (!demandedPassword(chosen)) return false;
                ChangeExpiredPassword(p, chosen);
                p.password = chosen;
                m_db.open(p);
            }
            // Also checked on an open connection, since the server may let the login in yet
            // require a change. When the person asked for a new password, AskNewPassword is used
            // without the expiry notice, even if the server demands a change too.
            if (PasswordChangeDemanded(m_db) || newPassword) {
                QString chosen;
                if (!newPassword && !demandedPassword(chosen)) {
                    m_db.close();
                    return false;
                }
                if (newPassword && !AskNewPassword(chosen, this)) {
                    m_db.close();
                    return false;
                }
                // The connection is reopened with the new password, so a password the server did
                // not take fails here rather than at the next sign-in.
                ChangeOwnPassword(m_db, chosen);
                p.password = chosen;
                m_db.close();
                m_db.open(p);
            }
            // Leaves the working password in the box, which is the new one after a change.
            edtJelszo->setText(p.password);
            return true;
        } catch (const DbError& e) {
            m_db.close();
            ErrorBox(SignInFailureText(e, p.user), this);
        } catch (const SonoriaError& e) {
            m_db.close();
            ErrorBox(e.message(), this);
        }
        return false;
    }
    // Used when the server demands a change, whether at connecting or after it.
    bool demandedPassword(QString& chosen) {
        InfoBox(u"A jelszava lejárt, vagy ez az első belépése: válasszon új jelszót."_s, this);
        return AskNewPassword(chosen, this);
    }

    Connection& m_db;
    ConnectionParams m_params;
};
} // namespace

// The password is written only on accept; on cancel it is left as it was and false is returned.
bool AskNewPassword(QString& password, QWidget* parent) {
    Tfrm_UjJelszo dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return false;
    password = dialog.edtUj->text();
    return true;
}

// The account-lock codes get texts naming the login and telling how the program's administrator
// frees it; any code not listed falls back to the server's own message.
QString SignInFailureText(const DbError& error, const QString& login) {
    switch (error.code()) {
    case 1045: // wrong name or password
    case 1698:
        return u"Érvénytelen felhasználó, vagy jelszó. Több hibás jelszó után a kiszolgáló zárolja a fiókot."_s;
    case ErUserBlocked:
        return u"A(z) „%1” fiók a túl sok hibás jelszó miatt zárolva van. A program rendszergazdája oldhatja "
               u"fel (Felhasználók ablak, vagy: sonoria-cli user unlock %1)."_s.arg(login);
    case ErAccountLocked:
        return u"A(z) „%1” fiók zárolva van. A program rendszergazdája oldhatja fel, vagy adhat neki jelszót "
               u"(Felhasználók ablak, vagy: sonoria-cli user passwd %1)."_s.arg(login);
    default:
        return u"Sikertelen kapcsolódás: "_s + error.message();
    }
}

namespace {
class Tfrm_Zarolva : public QDialog {
public:
    // Frameless, kept on top and given the whole primary screen, so it covers every open window.
    // Stretches above and below centre the key, the text and the password box.
    Tfrm_Zarolva(const ConnectionParams& session, const QString& personName, QWidget* parent)
        : QDialog(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
          m_session(session) {
        setObjectName(u"Tfrm_Zarolva"_s);
        setWindowTitle(u"Zárolt munkaállomás"_s);
        setModal(true);
        // Opaque and as large as the screen: what was open stays as it was, but out of sight.
        setAutoFillBackground(true);
        auto* key = new QLabel(this);
        key->setPixmap(SonoriaPixmap(u"key"_s, 64));
        auto* text = new QLabel(
            u"A munkaállomás zárolva van.\n%1 (%2) jelszavával oldható fel."_s.arg(personName, session.user),
            this);
        text->setObjectName(u"text"_s);
        edtJelszo = new QLineEdit(this);
        edtJelszo->setObjectName(u"edtJelszo"_s);
        edtJelszo->setEchoMode(QLineEdit::Password);
        edtJelszo->setMinimumWidth(220);
        auto* ok = new QPushButton(u"Feloldás"_s, this);
        ok->setObjectName(u"btnOK"_s);
        ok->setDefault(true);
        auto* out = new QPushButton(u"Kijelentkezés"_s, this);
        out->setObjectName(u"btnKijelentkezes"_s);
        out->setAutoDefault(false);
        connect(ok, &QPushButton::clicked, this, [this] { unlock(); });
        connect(out, &QPushButton::clicked, this, &QDialog::reject);
        auto* box = new QVBoxLayout;
        box->addWidget(key, 0, Qt::AlignHCenter);
        box->addWidget(text, 0, Qt::AlignHCenter);
        box->addWidget(edtJelszo, 0, Qt::AlignHCenter);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch();
        buttons->addWidget(ok);
        buttons->addWidget(out);
        buttons->addStretch();
        box->addLayout(buttons);
        auto* outer = new QVBoxLayout(this);
        outer->addStretch();
        outer->addLayout(box);
        outer->addStretch();
        if (QScreen* screen = QGuiApplication::primaryScreen()) setGeometry(screen->geometry());
        edtJelszo->setFocus();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Escape) return; // Esc does not unlock, nor sign out
        QDialog::keyPressEvent(event);
    }
    // Ignoring close keeps the window system from shutting it; only Feloldás or Kijelentkezés ends
    // it.
    void closeEvent(QCloseEvent* event) override { event->ignore(); }

private:
    // Checks the typed password by opening a separate connection with the session's params, so the
    // session's own connection is left alone. Only a DbError is caught: the box is cleared, the
    // message is shown and the lock stays.
    void unlock() {
        ConnectionParams p = m_session;
        p.password = edtJelszo->text();
        try {
            Connection check;
            check.open(p);
        } catch (const DbError& e) {
            edtJelszo->clear();
            ErrorBox(SignInFailureText(e, p.user), this);
            return;
        }
        accept();
    }
    ConnectionParams m_session;
    QLineEdit* edtJelszo;
};
} // namespace

// Shown and activated before exec, so the lock takes focus from whatever window was active.
// Returns true only when unlocked; Kijelentkezés gives false.
bool RunUnlock(const ConnectionParams& session, const QString& personName, QWidget* parent) {
    Tfrm_Zarolva lock(session, personName, parent);
    lock.show();
    lock.activateWindow();
    return lock.exec() == QDialog::Accepted;
}

// An accepted dialog alone is not enough: the connection must also be open.
bool RunSignIn(Connection& db, const ConnectionParams& params, QWidget* parent) {
    Tfrm_Belepes dialog(db, params, parent);
    return dialog.exec() == QDialog::Accepted && db.isOpen();
}

// The result is read after exec, whatever exec returned; true needs both a matched login and an
// accepted dialog.
bool RunLogin(Connection& db, QWidget* parent) {
    Tfrm_Login dialog(db, parent);
    dialog.exec();
    return dialog.success() && dialog.result() == QDialog::Accepted;
}
