// libsecret first: its GLib headers name a field "signals", which Qt's keyword macro would change.
#include <libsecret/secret.h>

#include "Keyring.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace {
// The one schema every call uses: a secret is found again only under the same five attribute
// values it was stored with.
const SecretSchema* schema() {
    static const SecretSchema s = {"hu.sonoria.Secret",
                                   SECRET_SCHEMA_NONE,
                                   {
                                       {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"host", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"port", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"user", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {"database", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                   },
                                   0,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr,
                                   nullptr};
    return &s;
}

struct TableFree {
    void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
using Attributes = std::unique_ptr<GHashTable, TableFree>;

// The attribute values live as long as the table: it owns copies of them.
Attributes attributes(const SecretKey& key) {
    // The table frees both keys and values, so the g_strdup copies outlive the temporary
    // QByteArray that toUtf8 returns.
    Attributes t(g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free));
    const auto put = [&](const char* name, const QString& value) {
        g_hash_table_insert(t.get(), g_strdup(name), g_strdup(value.toUtf8().constData()));
    };
    put("kind", key.kind == SecretKind::DatabasePassword ? u"database-password"_s : u"backup-passphrase"_s);
    // The host is trimmed and lower-cased, so " DB.Local" and "db.local" lead to the same secret;
    // the user and database are compared as given.
    put("host", key.host.trimmed().toLower());
    // Decimal text, e.g. 3306 gives "3306".
    put("port", QString::number(key.port));
    put("user", key.user);
    put("database", key.database);
    return t;
}

struct ErrorFree {
    void operator()(GError* e) const { g_error_free(e); }
};

QString errorText(const GError* e) {
    return e ? QString::fromUtf8(e->message) : QString();
}

// Takes ownership of the GError, so it is freed while the exception carries its message out.
[[noreturn]] void fail(const QString& what, GError* raw) {
    const std::unique_ptr<GError, ErrorFree> error(raw);
    throw KeyringError(u"%1 A kulcstartó válasza: %2"_s.arg(what, errorText(error.get())));
}
} // namespace

bool KeyringRuns(QString* why) {
    // A look-up of something never stored: a running service answers "nothing", a missing one errs.
    SecretKey probe;
    // Port 0 and host "-" give a key that StoreSecret is not expected to have filled.
    probe.host = u"-"_s;
    probe.port = 0;
    GError* raw = nullptr;
    gchar* found = secret_password_lookupv_sync(schema(), attributes(probe).get(), nullptr, &raw);
    secret_password_free(found);
    // No error means the service answered, whether or not it found anything.
    if (!raw) return true;
    const std::unique_ptr<GError, ErrorFree> error(raw);
    if (why)
        *why = u"Ezen a gépen nem fut kulcstartó (Secret Service) a munkamenetben: %1"_s.arg(
            errorText(error.get()));
    return false;
}

void StoreSecret(const SecretKey& key, const QString& label, const QString& secret) {
    GError* error = nullptr;
    const QByteArray text = secret.toUtf8();
    // libsecret updates an item whose attributes already match rather than adding a second one;
    // the label is what the keyring's manager shows.
    if (!secret_password_storev_sync(schema(), attributes(key).get(), SECRET_COLLECTION_DEFAULT,
                                     label.toUtf8().constData(), text.constData(), nullptr, &error))
        fail(u"A titok nem került a kulcstartóba (%1)."_s.arg(label), error);
}

std::optional<QString> LookupSecret(const SecretKey& key) {
    GError* error = nullptr;
    gchar* found = secret_password_lookupv_sync(schema(), attributes(key).get(), nullptr, &error);
    // The error is checked before the result: a failed look-up throws, and nullopt means only that
    // nothing is kept under the key.
    if (error) fail(u"A titok nem olvasható a kulcstartóból."_s, error);
    if (!found) return std::nullopt;
    QString secret = QString::fromUtf8(found);
    secret_password_free(found); // wipes the memory it held
    return secret;
}

void RemoveSecret(const SecretKey& key) {
    GError* error = nullptr;
    // The flag telling whether anything was removed is ignored; only an error throws.
    secret_password_clearv_sync(schema(), attributes(key).get(), nullptr, &error);
    if (error) fail(u"A titok nem törölhető a kulcstartóból."_s, error);
}
