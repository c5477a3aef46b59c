// The kitchen and void chits as the outlet database keeps them until the printer has taken them (KitchenChits).
#pragma once

#include "orders/OrderOperationRecords.h"

#include <QString>

// A chit is written with the send or the void it belongs to, in the same transaction, before anything is printed:
// the captured chit as text, so that a chit a stopped terminal never printed can be printed again at its next
// start exactly as it was captured, with its first attempt's time. The printing side marks it once the print
// system has taken its job (or the cashier gave it up).
namespace KitchenChitRecord {

inline const QString KitchenKind = QStringLiteral("Kitchen");
inline const QString VoidKind = QStringLiteral("Void");

// Widths of the record's text columns.
constexpr int ChitIDWidth = 40;
constexpr int ChitKindWidth = 10;
constexpr int StationNameWidth = 255;
constexpr int PrinterNameWidth = 255;

// A new chit's key.
QString NewChitID();

// The captured chit as the text kept with it, and back; false with `error` when the text is not one.
QString SendData(const TOrderKitchenSendInfo &info);
bool ReadSend(const QString &data, TOrderKitchenSendInfo &info, QString *error = nullptr);
QString VoidData(const TOrderVoidInfo &info);
bool ReadVoid(const QString &data, TOrderVoidInfo &info, QString *error = nullptr);

// A captured result as JSON text and back (columns, their kinds and every cell), so that it reads as it did.
QString RecordsetJson(const TCapturedRecordset &rows);
bool ReadRecordset(const QString &json, TCapturedRecordset &rows, QString *error = nullptr);

} // namespace KitchenChitRecord
