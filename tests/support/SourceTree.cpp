/*
 * Builds paths from a folder fixed at build time by PELVORO_SOURCE_DIR.
 */
#include "support/SourceTree.h"

QString SourceTreeRoot()
{
    return QStringLiteral(PELVORO_SOURCE_DIR);
}

QString SourceTreePath(const QString &relative)
{
    return SourceTreeRoot() + u'/' + relative;
}
