#include "core/WebAddress.h"

namespace WebAddress {

QUrl Checked(const QString &address, QString *refusal)
{
    QString text = address.trimmed();
    if (text.isEmpty()) {
        if (refusal)
            *refusal = NoAddressText;
        return QUrl();
    }
    // The browser gets the address as one argument; a quote in it must not end it.
    text.replace(QLatin1Char('"'), QStringLiteral("%22"));
    const QUrl url(text, QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QLatin1String("https") && scheme != QLatin1String("http"))) {
        if (refusal)
            *refusal = NotAWebPageText.arg(address.trimmed());
        return QUrl();
    }
    return url;
}

} // namespace WebAddress
