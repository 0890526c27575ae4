#pragma once

#include <QFileDevice>
#include <QSaveFile>
#include <QString>

// Files that hold patient data or passwords (backups, exports, PDFs, HTML pages, unpacked restore scripts,
// the configuration file) are readable and writable by their owner only. Called on the open file before
// its first byte, so that nobody else can open it while it fills.
inline bool MakeOwnerOnly(QFileDevice& file) {
    return file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Whether a file of the program may take the place of path: not when path is a symbolic link (a link
// planted in a shared folder would send the data elsewhere) or a file that belongs to another user.
// Throws FileError with the reason, in Hungarian.
void CheckPrivateTarget(const QString& path);

// Opens file (a QSaveFile on its target) for writing: the target is checked as above, the file is
// written under a temporary name beside it, owner-only from its first byte, and replaces the target in
// one step on commit(); the mode of a file that stood there before is not taken over. Throws FileError.
void OpenPrivate(QSaveFile& file);
