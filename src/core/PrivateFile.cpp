/*
 * Guards the files that hold private data. CheckPrivateTarget refuses a target path that is a
 * symbolic link or belongs to another user. OpenPrivate opens a QSaveFile, restricts it to its
 * owner and checks the path again, cancelling the save file on any failure so that a commit cannot
 * replace the target.
 */
#include "PrivateFile.h"

#include "Errors.h"

#include <QDir>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

using namespace Qt::StringLiterals;

void CheckPrivateTarget(const QString& path) {
    struct stat st {};
    // lstat rather than stat, so that a link is seen as itself and not as the file it points to.
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0) {
        if (errno == ENOENT) return; // a new file
        return;                      // the write itself will say what is wrong
    }
    const QString shown = QDir::toNativeSeparators(path);
    if (S_ISLNK(st.st_mode))
        throw FileError(u"A(z) „%1” egy másik fájlra mutató hivatkozás (szimbolikus link); a program nem ír "
                        u"rajta keresztül. Válasszon más nevet vagy helyet."_s.arg(shown));
    // Compared with the effective user id, the one this process writes as.
    if (st.st_uid != ::geteuid())
        throw FileError(u"A(z) „%1” fájl egy másik felhasználóé; a program nem írja felül. Válasszon más "
                        u"nevet vagy helyet."_s.arg(shown));
}

void OpenPrivate(QSaveFile& file) {
    const QString path = file.fileName();
    CheckPrivateTarget(path);
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(u"A(z) „%1” fájl nem hozható létre: %2"_s.arg(QDir::toNativeSeparators(path),
                                                                      file.errorString()));
    if (!MakeOwnerOnly(file)) {
        // Discards the temporary file, so the target stays as it was.
        file.cancelWriting();
        throw FileError(u"A(z) „%1” fájl jogai nem állíthatók csak a tulajdonosra."_s.arg(
            QDir::toNativeSeparators(path)));
    }
    // The name may have become a link while the file was opened.
    try {
        CheckPrivateTarget(path);
    } catch (const FileError&) {
        file.cancelWriting();
        throw;
    }
}
