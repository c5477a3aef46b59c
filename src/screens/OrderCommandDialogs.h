// The dialogs the orders screen's commands ask for input, as one port of plain answers.
#pragma once

#include "core/Money.h"
#include "orders/OrderClosingRecords.h"
#include "orders/OrderOperationRecords.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"
#include "screens/OrdersManagementController.h"

#include <QList>
#include <QString>
#include <functional>
#include <optional>

// Every answer is what the engine needs of the dialog; std::nullopt (or false) is a cancelled dialog.

// The table picker's choice for a dine-in order.
struct TTableChoice {
    qint64 TableID = 0;
    QString SectionName;
    QString TableName;
    int PersonsCount = 0;
};

// The guest of a takeaway order.
struct TGuestContact {
    QString CustomerName;
    QString CustomerMobile;
};

// The delivery address dialog's choice for a direct-delivery order.
struct TDeliveryAddressChoice {
    qint64 AddressID = 0;
    QString CustomerName;
    QString CustomerPhone;
    TMoney DeliveryCharges;
};

// The delivery company dialog: the chosen entry (0 is the list's first, "choose" entry), its stored id and text,
// and the three text fields.
struct TDeliveryCompanyChoice {
    int EntryIndex = 0;
    qint64 CompanyID = 0;
    QString CompanyName;
    QString OrderReference;
    QString CustomerName;
    QString CustomerMobile;
};

// What the extra-fees dialog starts from and what it gives back.
struct TExtraFeesRequest {
    int OrderKind = 0;
    QString ExtraFeesJson;
    TMoney Discount;
    TMoney ItemsGross; // Value_Grand
};
struct TExtraFeesChoice {
    QString ExtraFeesJson;
    TMoney ValueExtraFees;
};

// The discount dialog: the amount exactly as the dialog computed it (rounded by the command), the chosen
// discount entry's text and the remarks field.
struct TDiscountRequest {
    TMoney SubTotal;
    TMoney Total;
};
struct TDiscountChoice {
    TMoney Discount;
    QString EntryText;
    QString Remarks;
};

// The payment type dialog's two ways of settling.
enum class TPaymentTypeChoice { Single, Split };

// The close order (single payment) dialog.
struct TSinglePaymentRequest {
    TMoney Total;
    TMoney RegisteredTip;
};
struct TSinglePaymentChoice {
    TMoney Total;
    TMoney CustomerCash;
    TMoney CustomerChange;
    QString PayOption;
    qint64 AccountID = 0;
    QString AccountName;
};

// The split payment dialog: MasterID 0 lists no earlier payments. NewPayments are the rows added in the dialog
// (after the earlier ones).
struct TSplitPaymentRequest {
    qint64 MasterID = 0;
    TMoney Total;
    TMoney RegisteredTip;
};
struct TSplitPaymentChoice {
    TMoney Total;
    QList<TOrderClosurePayment> NewPayments;
};

// The port. A member left empty behaves as a cancelled dialog; the screen's wiring fills it with the real
// dialogs and tests with stand-ins.
struct TOrderCommandDialogs {
    std::function<std::optional<int>()> chooseOrderKind;
    std::function<std::optional<TTableChoice>()> chooseTable;
    std::function<std::optional<TGuestContact>(const TGuestContact &preset)> takeawayGuest;
    std::function<std::optional<TDeliveryAddressChoice>(TMoney presetCharges)> deliveryAddress;
    std::function<std::optional<TDeliveryCompanyChoice>()> deliveryCompany;
    // The add-item dialog for an item; false when cancelled.
    std::function<bool(const TMenuItem &item, TAddItemChoice &choice)> addItem;
    std::function<void(qint64 MasterID)> orderSummary;
    std::function<std::optional<TExtraFeesChoice>(const TExtraFeesRequest &request)> extraFees;
    std::function<std::optional<TMoney>(TMoney presetTip)> tips;
    std::function<std::optional<TDiscountChoice>(const TDiscountRequest &request)> discount;
    std::function<std::optional<QString>(const QString &preset)> notes;
    std::function<std::optional<int>()> itemSeat;
    // The destination order of a moved line.
    std::function<std::optional<qint64>(qint64 currentMasterID)> moveItem;
    std::function<std::optional<int>(int presetPersons)> personsCount;
    std::function<std::optional<QString>()> driver;
    std::function<std::optional<TPaymentTypeChoice>()> paymentType;
    std::function<std::optional<TSinglePaymentChoice>(const TSinglePaymentRequest &request)> closeSingle;
    std::function<std::optional<TSplitPaymentChoice>(const TSplitPaymentRequest &request)> splitPayment;
    // The post-close outputs of a settled order: the warning text, empty when all went well.
    std::function<QString(int orderKind, qint64 MasterID)> postCloseOutputs;
};

// The settings the commands read, taken when the screen opens.
struct TOrderCommandSettings {
    bool Takeaway_Ask_For_Customer_Info = false;
    bool PrintAccountantCopy = false; // the receipt setting that also asks for the "AppliedDiscount" notice
    // The terminal's clock of the notification texts; empty: the computer's.
    std::function<QDateTime()> clock;
    // The pole display greets again after a settlement.
    std::function<void()> writeWelcome;
    // Prints a document of an order on the receipt printer (the receipt printing module); empty: the customer check
    // fails with "The receipt printer is not set up on this terminal." "OK" once the paper is on its way: what
    // the printer makes of it is told to the cashier later (the notice's texts before the reason).
    std::function<TReceiptResult(qint64 MasterID, TReceiptPaperSize, TReceiptPurpose, const TPaperNotice &)>
        printReceipt;
    // Prints the chit of a committed kitchen send or void (the kitchen printing module), "OK" once it is on its
    // way; empty: no chit is printed (the chit stays kept in the outlet database, offered at the next start).
    std::function<TReceiptResult(const TOrderKitchenSendInfo &)> printKitchenChit;
    std::function<TReceiptResult(const TOrderVoidInfo &)> printVoidChit;
};
