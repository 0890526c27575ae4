// Secrets in a real keyring (GNOME Keyring on a private session bus, started by tests/support/with-keyring).
#include "core/Keyring.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {
std::string s(const QString& q) {
    return q.toStdString();
}
} // namespace

TEST(Keyring, KeepsReadsAndRemovesEachSecretUnderItsOwnKey) {
    ASSERT_TRUE(KeyringRuns());
    const SecretKey password{SecretKind::DatabasePassword, u"Db.Example.hu"_s, 3307, u"orvos"_s, u"rendelo"_s};
    SecretKey passphrase = password;
    passphrase.kind = SecretKind::BackupPassphrase;
    SecretKey otherUser = password;
    otherUser.user = u"asszisztens"_s;
    StoreSecret(password, u"teszt"_s, u"Árvíztűrő tükörfúrógép ő;="_s);
    StoreSecret(passphrase, u"teszt"_s, u"mentés jelszava"_s);
    EXPECT_EQ(s(LookupSecret(password).value_or(u"-"_s)), "Árvíztűrő tükörfúrógép ő;=");
    EXPECT_EQ(s(LookupSecret(passphrase).value_or(u"-"_s)), "mentés jelszava");
    EXPECT_FALSE(LookupSecret(otherUser));
    SecretKey sameHost = password; // the host's letter case does not make another key
    sameHost.host = u"db.example.hu"_s;
    EXPECT_TRUE(LookupSecret(sameHost));
    StoreSecret(password, u"teszt"_s, u"új"_s); // a second store replaces the first
    EXPECT_EQ(s(LookupSecret(password).value_or(u"-"_s)), "új");
    RemoveSecret(password);
    EXPECT_FALSE(LookupSecret(password));
    EXPECT_TRUE(LookupSecret(passphrase)); // the other kind stays
    RemoveSecret(password);                // nothing left to remove is no fault
    RemoveSecret(passphrase);
}
