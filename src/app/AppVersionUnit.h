// The program's version text.
#pragma once

#include <QPixmap>
#include <QString>

// "%d.%d.%d Build %d" from a "major.minor.release" version text and a build number.
QString formatAppVersion(const QString &version, int build);

// The running program's version text, e.g. "5.0.0 Build 0".
QString GetAppVersionStr();

// "Last updated on dd/MM/yyyy HH:mm" with the last-write time of `programFile`; the zero date
// (30/12/1899 00:00) when the file cannot be read.
QString lastUpdatedText(const QString &programFile);
// The same for the running program, found by its absolute path whatever the current folder is.
QString lastUpdatedText();

QString copyrightText(int year);

// The product mark shown on the splash and in the about box, `size` pixels square.
QPixmap productImage(int size);
