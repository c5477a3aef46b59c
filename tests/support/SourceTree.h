#pragma once
// Where the project's source tree is, for tests and tools that read its files (the demo outlet, the report
// templates, test data). One unit knows it, so the compiler cache can share every other unit between checkouts.
#include <QString>

// The source tree's root folder, without a trailing slash.
QString SourceTreeRoot();
// `relative` (such as "demo/outlet.json") under the source tree's root.
QString SourceTreePath(const QString &relative);
