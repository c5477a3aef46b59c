#pragma once

#include <QString>

// Where the report templates are: the folder "Reports" beside the executable, one folder per language
// ("en", "ar", "mix"), files named "rep_<name>[_A4|_80].fr3".
namespace ReportTemplates {

// The environment variable that points the terminal at another template folder.
inline constexpr char FolderVariable[] = "PELVORO_REPORTS_DIR";

// The template folder: the one set by SetFolder, else $PELVORO_REPORTS_DIR, else "Reports" beside the executable.
QString Folder();
// Overrides the folder for this process (a setting, a test); an empty text returns to the default.
void SetFolder(const QString &folder);

// A language setting as a language folder: trimmed and in lower case, "en", "ar" and "mix" are kept and any
// other value gives `fallback` (receipts fall back to "mix", the accountant copy to "en").
QString LanguageFolder(const QString &language, const QString &fallback);

// The full path of `fileName` in the language folder `language` (which must be "en", "ar" or "mix"; any other
// value is read as `LanguageFolder(language, "mix")`, so a setting never leads outside the template folder).
QString TemplatePath(const QString &language, const QString &fileName);

} // namespace ReportTemplates
