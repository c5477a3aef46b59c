/*
 * Reads the outlet's receipt settings from the back office and turns the two images it sends as
 * text into bytes. FetchReceiptSettings sends a blocking GET OnPremisesSync/GetReceiptSettings
 * with Outlet_ID and passes the reply to ReadReceiptSettingsReply. That reader resets the record,
 * turns transport and HTTP failures into Error text, and fills the record from the first object of
 * the returned array. Both image members go through DecodeImageText.
 */
#include "api/FetchOutletReceiptSettings.h"

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

using namespace CorvaneJsonSafe;

QByteArray DecodeImageText(const QString &Text)
{
    QString text = Text.trimmed();
    if (text.isEmpty())
        return QByteArray();
    if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)) {
        const QString digits = text.mid(2);
        // Hex must come in whole bytes: "0xABC" has three digits and gives an empty result, while
        // "0xABCD" gives two bytes.
        if (digits.size() < 2 || digits.size() % 2 != 0)
            return QByteArray();
        // Every digit is checked first because QByteArray::fromHex skips characters it does not
        // know instead of failing.
        for (const QChar c : digits) {
            if (!c.isDigit() && !(c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
                return QByteArray();
        }
        return QByteArray::fromHex(digits.toLatin1());
    }
    const int comma = text.indexOf(QLatin1Char(','));
    // A data URL keeps only its payload after the first comma; the prefix is dropped only when the
    // text mentions base64 somewhere, in any letter case.
    if (comma >= 0 && text.toLower().contains(QLatin1String("base64")))
        text = text.mid(comma + 1);
    // Line breaks of wrapped Base64 are not part of the data.
    text.remove(QLatin1Char('\r')).remove(QLatin1Char('\n')).remove(QLatin1Char(' ')).remove(QLatin1Char('\t'));
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding |
                                                                             QByteArray::AbortOnBase64DecodingErrors);
    // With AbortOnBase64DecodingErrors set, any bad character gives a non-Ok status, and the
    // result is then empty.
    if (decoded.decodingStatus != QByteArray::Base64DecodingStatus::Ok)
        return QByteArray();
    return decoded.decoded;
}

bool FetchReceiptSettings(const QString &Outlet_ID, TOutletReceiptSettings &Settings, QString &Error)
{
    const THttpResult result = TApiHttp::Shared()->GetSync(QStringLiteral("OnPremisesSync/GetReceiptSettings"),
                                                           {{QStringLiteral("Outlet_ID"), Outlet_ID}});
    return ReadReceiptSettingsReply(result, Settings, Error);
}

bool ReadReceiptSettingsReply(const THttpResult &result, TOutletReceiptSettings &Settings, QString &Error)
{
    Settings = TOutletReceiptSettings();
    Error.clear();
    // Status 0 means no HTTP answer arrived; the body then holds the transport's message, if there
    // is one.
    if (result.StatusCode == 0) {
        Error = result.Body.trimmed().isEmpty() ? QStringLiteral("Network error") : result.Body;
        return false;
    }
    if (!result.Ok()) {
        Error = ExtractApiErrorMessage(result.Body);
        if (Error.isEmpty())
            Error = QStringLiteral("HTTP %1").arg(result.StatusCode);
        return false;
    }
    const std::optional<TJson> parsed = ParseJson(result.Body);
    if (!parsed || !parsed->is_array()) {
        Error = QStringLiteral("Invalid JSON response");
        return false;
    }
    const TJson *obj = FirstObjectOfArray(&*parsed);
    if (!obj) {
        Error = QStringLiteral("No settings returned");
        return false;
    }
    TOutletReceiptSettings &s = Settings;
    s.Receipt_Header = GetStr(obj, "Receipt_Header");
    s.Receipt_Footer = GetStr(obj, "Receipt_Footer");
    s.Print_Accountant_Copy = GetBool(obj, "Print_Accountant_Copy");
    s.Print_Double_Check = GetBool(obj, "Print_Double_Check");
    s.Receipt_Language = GetStr(obj, "Receipt_Language");
    s.Login_Method = GetStr(obj, "Login_Method");
    s.Reason_Method = GetStr(obj, "Reason_Method");
    // An image that fails to decode stays empty and does not make the call fail.
    s.Receipt_Image_Bytes = DecodeImageText(GetStr(obj, "Receipt_Image_Base64"));
    s.KitchenCopyImage_Bytes = DecodeImageText(GetStr(obj, "KitchenCopyImage_Base64"));
    return true;
}
