// The outlet's receipt settings lookup of the back office.
#pragma once

#include "api/ApiHttp.h"

#include <QByteArray>
#include <QString>

// The outlet's receipt settings as the back office keeps them; read at every database connect.
struct TOutletReceiptSettings {
    QString Receipt_Header;
    QString Receipt_Footer;
    bool Print_Accountant_Copy = false;
    bool Print_Double_Check = false;
    QString Receipt_Language;
    QString Login_Method;
    QString Reason_Method;
    QByteArray Receipt_Image_Bytes;
    QByteArray KitchenCopyImage_Bytes;
};

// Blocks the caller. The answer must be an array whose first element is the settings object; an image
// that cannot be decoded is left empty and the settings still count as fetched.
bool FetchReceiptSettings(const QString &Outlet_ID, TOutletReceiptSettings &Settings, QString &Error);
// How FetchReceiptSettings reads the back office's answer.
bool ReadReceiptSettingsReply(const THttpResult &Result, TOutletReceiptSettings &Settings, QString &Error);

// An image sent as text: "0x"/"0X" and hexadecimal digits, Base64, or a data URL ("data:image/png;base64,...").
// Empty on any decoding failure.
QByteArray DecodeImageText(const QString &Text);
