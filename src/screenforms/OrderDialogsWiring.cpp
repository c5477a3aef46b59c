/*
 * Binds each empty slot of the orders screen's dialog port to a real terminal dialog. Each slot
 * becomes a lambda that holds copies of the scope, currency symbol and keyboard plus a guarded
 * pointer to the parent. When called, it builds its form, runs it through Dialogs().exec or the
 * form's static Execute, and maps the form's fields into the port's choice type. Every slot that
 * returns a choice turns a rejected dialog into std::nullopt (add item: false), so callers tell a
 * cancel from a value by the result alone. The add-item slot alone reuses one form, kept as a
 * child of the parent, across calls.
 */
#include "screenforms/OrderDialogsWiring.h"

#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "screenforms/ChangeItemSeatUnit.h"
#include "screenforms/ChangePersonsCountUnit.h"
#include "screenforms/ChooseTableFromMapUnit.h"
#include "screenforms/DiscountUnit.h"
#include "screenforms/FeesIntakeUnit.h"
#include "screenforms/MoveItemToTableUnit.h"
#include "screenforms/NeoQtyUnit.h"
#include "screenforms/NotesUnit.h"
#include "screenforms/OrderKindDialogs.h"
#include "screenforms/PaymentDialogs.h"
#include "screenforms/SummarizedOrderUnit.h"

#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>
#include <memory>

namespace {

// The add-item dialog (quantity, price, seat, modifiers) of a menu item over `parent`; false when it was cancelled.
// One dialog serves every item while `parent` lives (it is `parent`'s child), each opening started afresh.
std::function<bool(const TMenuItem &, TAddItemChoice &)> AddItemDialog(const TOrderDialogsContext &context,
                                                                       QWidget *parent)
{
    // If the parent is destroyed before a later call, owner reads null and the lambda builds a
    // dialog of its own instead of using the dead widget.
    const QPointer<QWidget> owner(parent);
    return [context, owner](const TMenuItem &item, TAddItemChoice &choice) {
        // One dialog over the screen for every item it adds, built and styled once and started afresh by SetItem:
        // building and styling its controls anew took a fifth of a tap.
        std::unique_ptr<TNeoQtyForm> ownDialog;
        // Searches only the parent's direct children, so the TNeoQtyForm created by an earlier
        // call is found and reused.
        TNeoQtyForm *form = owner ? owner->findChild<TNeoQtyForm *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
        // With no live parent the form has no owner, so ownDialog deletes it when the lambda
        // returns; with a parent, the parent keeps it for the next item.
        if (!form) {
            form = new TNeoQtyForm(context.Scope, context.CurrencySymbol, context.Keyboard, owner);
            if (!owner)
                ownDialog.reset(form);
        }
        // The sets were read with the category's items: the dialog opens without asking the server again.
        if (context.ModifierSetsOf)
            form->SetItem(item, context.ModifierSetsOf(item.Item_ID));
        else
            form->SetItem(item);
        // On cancel the reused form is left as it is, the next SetItem starts it afresh, and
        // choice is not touched.
        if (Dialogs().exec(*form) != QDialog::Accepted)
            return false;
        // choice is written only on acceptance, so a caller's value survives a cancel.
        choice = form->Choice();
        return true;
    };
}

} // namespace

// A slot is filled only while it is empty, so members set beforehand stay. Values are copied into
// the captures here, so no lambda reads context after this call returns.
void FillOrderDialogs(TOrderCommandDialogs &dialogs, const TOrderDialogsContext &context, QWidget *parent)
{
    // The dialogs run while the screen is up; a guarded pointer keeps a late call from using a closed one.
    const QPointer<QWidget> owner(parent);
    const TTerminalScope scope = context.Scope;
    const QString symbol = context.CurrencySymbol;
    // Kept as a QPointer, so a keyboard destroyed later reaches the notes form as null.
    const QPointer<TTouchKeyboard> keyboard = context.Keyboard;

    if (!dialogs.addItem)
        dialogs.addItem = AddItemDialog(context, parent);
    if (!dialogs.chooseTable) {
        // The map form is built on the stack for each call, so every choice starts from a fresh
        // form; its four values are read back in TTableChoice's field order.
        dialogs.chooseTable = [scope, owner]() -> std::optional<TTableChoice> {
            TChooseTableFromMapForm form(scope, owner);
            if (Dialogs().exec(form) != QDialog::Accepted)
                return std::nullopt;
            return TTableChoice{form.DT_ID(), form.Section_Name(), form.DT_Name(), form.Persons_Qty()};
        };
    }
    if (!dialogs.notes) {
        dialogs.notes = [keyboard, owner](const QString &preset) -> std::optional<QString> {
            TNotesForm form(keyboard, owner);
            // preset fills the memo first, so editing existing notes starts from them.
            form.memo_Notes->setPlainText(preset);
            if (Dialogs().exec(form) != QDialog::Accepted)
                return std::nullopt;
            return form.Notes();
        };
    }
    if (!dialogs.itemSeat) {
        dialogs.itemSeat = [owner]() -> std::optional<int> {
            TChangeItemSeatForm form(owner);
            if (Dialogs().exec(form) != QDialog::Accepted)
                return std::nullopt;
            return form.SeatNumber();
        };
    }
    if (!dialogs.personsCount) {
        dialogs.personsCount = [owner](int preset) -> std::optional<int> {
            TChangePersonsCountForm form(owner);
            // The dialog opens on the current count; only an accepted count is handed back.
            form.SetPersons_Qty(preset);
            if (Dialogs().exec(form) != QDialog::Accepted)
                return std::nullopt;
            return form.Persons_Qty();
        };
    }

    if (!dialogs.chooseOrderKind) {
        dialogs.chooseOrderKind = [owner]() -> std::optional<int> {
            // kind is returned only when Execute accepts, and Execute accepts only a kind
            // TOrderKind::isKnown allows.
            int kind = 0;
            if (!TChooseOrderKindForm::Execute(kind, owner))
                return std::nullopt;
            return kind;
        };
    }
    if (!dialogs.takeawayGuest) {
        // The guest passed in is not read; the takeaway form starts from its own defaults, "Guest"
        // and an empty mobile.
        dialogs.takeawayGuest = [owner](const TGuestContact &) -> std::optional<TGuestContact> {
            TGuestContact guest;
            if (!TTakeawayRemarksForm::Execute(guest.CustomerName, guest.CustomerMobile, owner))
                return std::nullopt;
            return guest;
        };
    }
    if (!dialogs.deliveryAddress) {
        dialogs.deliveryAddress = [scope, symbol,
                                   owner](TMoney presetCharges) -> std::optional<TDeliveryAddressChoice> {
            TChosenDeliveryAddress chosen;
            // presetCharges fills the delivery-charge edit; the choice carries the charge as it
            // stands at Confirm.
            if (!TChooseDeliveryAddressForm::Execute(scope, symbol, presetCharges, chosen, owner))
                return std::nullopt;
            return TDeliveryAddressChoice{chosen.SelectedAddress, chosen.Customer_Name, chosen.Customer_Phone,
                                          chosen.Delivery_Charges};
        };
    }
    if (!dialogs.deliveryCompany) {
        dialogs.deliveryCompany = [scope, owner]() -> std::optional<TDeliveryCompanyChoice> {
            TChosenDeliveryCompany chosen;
            if (!TChooseDeliveryCompanyForm::Execute(scope, chosen, owner))
                return std::nullopt;
            TDeliveryCompanyChoice choice;
            // The dialog confirms only with a company chosen; the list's "choose" entry is never handed back.
            choice.EntryIndex = chosen.Company_ID != 0 ? 1 : 0;
            choice.CompanyID = chosen.Company_ID;
            choice.CompanyName = chosen.Company_Name;
            choice.OrderReference = chosen.Order_Number;
            choice.CustomerName = chosen.Customer_Name;
            choice.CustomerMobile = chosen.Customer_Mobile;
            return choice;
        };
    }
    if (!dialogs.driver) {
        dialogs.driver = [scope, owner]() -> std::optional<QString> {
            qint64 id = 0;
            QString name;
            if (!TDriverOrderAssignmentForm::Execute(scope, id, name, owner))
                return std::nullopt;
            return name;
        };
    }
    if (!dialogs.orderSummary) {
        // Display only: nothing comes back, so closing and cancelling look alike to the caller.
        dialogs.orderSummary = [scope, owner](qint64 masterId) {
            TSummarizedOrderForm::Execute(scope, masterId, owner);
        };
    }
    if (!dialogs.moveItem) {
        dialogs.moveItem = [scope, owner](qint64 current) -> std::optional<qint64> {
            // Stays 0 unless the move dialog accepts.
            qint64 destination = 0;
            if (!TMoveItemToTableForm::Execute(scope, current, destination, owner))
                return std::nullopt;
            return destination;
        };
    }
    if (!dialogs.extraFees) {
        dialogs.extraFees = [scope, owner](const TExtraFeesRequest &request) -> std::optional<TExtraFeesChoice> {
            TFeesIntakeResult result;
            // The request's kind, gross, discount and current fees go through unchanged; the form
            // hands back both the fees JSON and their value.
            if (!TFeesIntakeForm::Execute(scope, request.OrderKind, request.ItemsGross, request.Discount,
                                          request.ExtraFeesJson, result, owner))
                return std::nullopt;
            return TExtraFeesChoice{result.ResultExtraFeesJson, result.ResultValueExtraFees};
        };
    }
    if (!dialogs.tips) {
        dialogs.tips = [scope, symbol, owner](TMoney preset) -> std::optional<TMoney> {
            TMoney tip;
            // preset is the tip already registered and fills the form; the new tip is returned
            // only on acceptance.
            if (!TRegisterTipsForm::Execute(scope, symbol, preset, tip, owner))
                return std::nullopt;
            return tip;
        };
    }
    if (!dialogs.discount) {
        dialogs.discount = [scope, symbol, owner](const TDiscountRequest &request) -> std::optional<TDiscountChoice> {
            TDiscountResult result;
            if (!TDiscountForm::Execute(scope, symbol, request.SubTotal, result, owner))
                return std::nullopt;
            return TDiscountChoice{result.Discount, result.DiscountText, result.Remarks};
        };
    }
    if (!dialogs.paymentType) {
        dialogs.paymentType = [owner]() -> std::optional<TPaymentTypeChoice> {
            QString type;
            if (!TPaymentTypeForm::Execute(type, owner))
                return std::nullopt;
            // Any type other than "Split" maps to Single.
            return type == QStringLiteral("Split") ? TPaymentTypeChoice::Split : TPaymentTypeChoice::Single;
        };
    }
    if (!dialogs.closeSingle) {
        dialogs.closeSingle = [scope,
                               owner](const TSinglePaymentRequest &request) -> std::optional<TSinglePaymentChoice> {
            TCloseTableResult result;
            if (!TCloseTableForm::Execute(scope, request.Total, request.RegisteredTip, result, owner))
                return std::nullopt;
            TSinglePaymentChoice choice;
            // Total is copied from the request, not the form; the form supplies only cash, change
            // and the pay option and account.
            choice.Total = request.Total;
            choice.CustomerCash = result.Customer_Cash;
            choice.CustomerChange = result.Change;
            choice.PayOption = result.Pay_Option;
            choice.AccountID = result.Pay_Account_ID;
            choice.AccountName = result.Pay_Account_Name;
            return choice;
        };
    }
    if (!dialogs.splitPayment) {
        dialogs.splitPayment = [scope, symbol,
                                owner](const TSplitPaymentRequest &request) -> std::optional<TSplitPaymentChoice> {
            TSplitPaymentResult result;
            if (!TSplitPaymentForm::Execute(scope, symbol, request.MasterID, request.Total, request.RegisteredTip,
                                            result, owner))
                return std::nullopt;
            TSplitPaymentChoice choice;
            choice.Total = request.Total;
            // Only the payments the split form reports as new go into the choice, each copied as
            // kind, account name, account id and amount.
            for (const TSplitPaymentRow &row : result.NewPayments())
                choice.NewPayments.append({row.Payment_Kind, row.Account_Name, row.Account_ID, row.Amount});
            return choice;
        };
    }
}
