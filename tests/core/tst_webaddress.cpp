// The addresses the terminal hands to the browser: web pages only, whatever a setting holds.

#include "core/WebAddress.h"

#include <QtTest>

class tst_WebAddress : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void checked_data();
    void checked();
};

void tst_WebAddress::checked_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened"); // fully encoded; empty: refused
    QTest::addColumn<QString>("refusal");
    // The refusal text for a non-web address takes the address itself through arg().
    const QString notWeb = WebAddress::NotAWebPageText;

    QTest::newRow("https") << "https://support.corvane.example/pelvoro/faq"
                           << "https://support.corvane.example/pelvoro/faq" << QString();
    QTest::newRow("http") << "http://127.0.0.1:8080/manuals"
                          << "http://127.0.0.1:8080/manuals" << QString();
    // The scheme and the host are lower-cased; the path keeps its case.
    QTest::newRow("scheme in capitals") << "HTTPS://Help.Example/x"
                                        << "https://help.example/x" << QString();
    // Blanks and tabs around the address are trimmed before it is checked.
    QTest::newRow("blanks around") << "  https://help.example/x \t"
                                   << "https://help.example/x" << QString();
    // A blank inside the path is accepted and comes out percent-encoded in the fully encoded form.
    QTest::newRow("space inside the path") << "https://help.example/user guide"
                                           << "https://help.example/user%20guide" << QString();
    // Double quotes in the query are encoded as %22 and its blank as %20.
    QTest::newRow("double quote") << "https://help.example/m?title=\"Day close\""
                                  << "https://help.example/m?title=%22Day%20close%22" << QString();
    // Empty or blank-only input gets its own refusal text rather than the not-a-web-page text.
    QTest::newRow("empty") << "" << QString() << WebAddress::NoAddressText;
    QTest::newRow("blanks only") << "   " << QString() << WebAddress::NoAddressText;
    QTest::newRow("file") << "file:///usr/bin/xterm" << QString() << notWeb.arg("file:///usr/bin/xterm");
    QTest::newRow("javascript") << "javascript:alert(1)" << QString() << notWeb.arg("javascript:alert(1)");
    // Addresses without a scheme are refused, whether relative, absolute or scheme-relative.
    QTest::newRow("relative path") << "manuals/index.html" << QString() << notWeb.arg("manuals/index.html");
    QTest::newRow("absolute local path") << "/usr/bin/xterm" << QString() << notWeb.arg("/usr/bin/xterm");
    QTest::newRow("no scheme") << "//help.example/x" << QString() << notWeb.arg("//help.example/x");
    // An http or https address still needs a host.
    QTest::newRow("no host") << "https:///manuals" << QString() << notWeb.arg("https:///manuals");
    // A blank in the scheme or the host makes the address refused, unlike a blank in the path,
    // which is encoded.
    QTest::newRow("space in the scheme") << "https ://help.example" << QString() << notWeb.arg("https ://help.example");
    QTest::newRow("space in the host") << "https://help .example/x" << QString()
                                       << notWeb.arg("https://help .example/x");
    // Schemes other than http and https are refused, even ones that open another program.
    QTest::newRow("other program") << "mailto:support@corvane.example" << QString()
                                   << notWeb.arg("mailto:support@corvane.example");
}

void tst_WebAddress::checked()
{
    QFETCH(QString, address);
    QFETCH(QString, opened);
    QFETCH(QString, refusal);
    // Preset so the test can show that Checked writes no reason when it accepts the address.
    QString why = QStringLiteral("untouched");
    const QUrl url = WebAddress::Checked(address, &why);
    if (opened.isEmpty()) {
        // A refused address comes back as an invalid QUrl, with the reason written through the
        // pointer.
        QVERIFY2(!url.isValid(), qPrintable(url.toString()));
        QCOMPARE(why, refusal);
    } else {
        QVERIFY(url.isValid());
        QCOMPARE(url.toString(QUrl::FullyEncoded), opened);
        QCOMPARE(why, QStringLiteral("untouched"));
    }
}

// These checks need no application object.
QTEST_APPLESS_MAIN(tst_WebAddress)
#include "tst_webaddress.moc"
