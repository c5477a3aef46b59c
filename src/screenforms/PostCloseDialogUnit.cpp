#include "screenforms/PostCloseDialogUnit.h"

#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "controls/UTouchCheckbox.h"
#include "core/MainThreadWait.h"
#include "core/TerminalConstants.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

TPostCloseDialogForm::TPostCloseDialogForm(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TPostCloseDialogForm"));
    setWindowTitle(QStringLiteral("Post-Close Options"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 16, 20, 16);
    root->setSpacing(8);
    lbl_Heading = new QLabel(QStringLiteral("Order Closed - Select Outputs"), this);
    lbl_Heading->setObjectName(QStringLiteral("lbl_Heading"));
    lbl_Heading->setProperty("role", QStringLiteral("title"));
    root->addWidget(lbl_Heading);
    auto box = [this, root](const QString &name, const QString &pl, const QString &sl) {
        auto *b = new TTouchCheckbox(this);
        b->setObjectName(name);
        b->SetCaption_PL(pl);
        b->SetCaption_SL(sl);
        b->setMinimumHeight(OrdersScreenStyle::TouchTarget);
        root->addWidget(b);
        connect(b, &TTouchCheckbox::OnChange, this, &TPostCloseDialogForm::updateFields);
        return b;
    };
    chk_TaxInvoice = box(QStringLiteral("chk_TaxInvoice"), QStringLiteral("Print Taxed Invoice"),
                         QStringLiteral("طباعة الفاتورة الضريبية"));
    chk_KitchenCopy = box(QStringLiteral("chk_KitchenCopy"), QStringLiteral("Print Kitchen Copy"),
                          QStringLiteral("طباعة نسخة المطبخ"));
    chk_AccountantCopy = box(QStringLiteral("chk_AccountantCopy"), QStringLiteral("Print Accountant Copy"),
                             QStringLiteral("طباعة نسخة المحاسب"));
    chk_WhatsApp =
        box(QStringLiteral("chk_WhatsApp"), QStringLiteral("Send via WhatsApp"), QStringLiteral("إرسال عبر واتساب"));
    chk_SMS = box(QStringLiteral("chk_SMS"), QStringLiteral("Send via SMS"), QStringLiteral("إرسال رسالة نصية"));
    chk_Email =
        box(QStringLiteral("chk_Email"), QStringLiteral("Send via Email"), QStringLiteral("إرسال بالبريد الإلكتروني"));

    auto *fields = new QGridLayout;
    fields->setHorizontalSpacing(10);
    edt_Mobile = new QLineEdit(this);
    edt_Mobile->setObjectName(QStringLiteral("edt_Mobile"));
    edt_Mobile->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    edt_Email = new QLineEdit(this);
    edt_Email->setObjectName(QStringLiteral("edt_Email"));
    edt_Email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    // A tap on either field brings up the on-screen keyboard: the terminal has no other.
    auto *keyboard = new TTouchKeyboard(this);
    keyboard->Attach(edt_Mobile, QStringLiteral("Mobile Number"), kmNumeric);
    keyboard->Attach(edt_Email, QStringLiteral("Email"));
    for (QLineEdit *edit : {edt_Mobile, edt_Email})
        edit->setMinimumHeight(OrdersScreenStyle::TouchTarget);
    auto caption = [this](const QString &text) {
        auto *label = new QLabel(text, this);
        label->setProperty("role", QStringLiteral("caption"));
        return label;
    };
    fields->addWidget(caption(QStringLiteral("Customer Mobile:")), 0, 0);
    fields->addWidget(edt_Mobile, 0, 1);
    fields->addWidget(caption(QStringLiteral("Email Address:")), 1, 0);
    fields->addWidget(edt_Email, 1, 1);
    fields->setColumnStretch(1, 1);
    root->addLayout(fields);
    root->addStretch(1);
    btn_Proceed = OrdersScreenStyle::button(QStringLiteral("Proceed"), "primary", QStringLiteral("btn_Proceed"), this);
    btn_Proceed->setMinimumHeight(56);
    root->addWidget(btn_Proceed);
    OrdersScreenStyle::apply(this);
    connect(btn_Proceed, &QPushButton::clicked, this, &TPostCloseDialogForm::Proceed);
    resize(520, 512);
}

void TPostCloseDialogForm::Prepare(int OrderKind, const QString &GuestEmail, const QString &GuestMobile,
                                   const TPostCloseSettings &settings)
{
    m_orderKind = OrderKind;
    chk_TaxInvoice->SetChecked(OrderKind != TOrderKind::DeliveryCompany);
    const bool kitchenCopy = OrderKind == TOrderKind::Takeaway;
    chk_KitchenCopy->setVisible(kitchenCopy);
    chk_KitchenCopy->SetChecked(kitchenCopy && settings.PrintDoubleCheck);
    chk_AccountantCopy->SetChecked(settings.PrintAccountantCopy);
    chk_WhatsApp->SetChecked(false);
    chk_WhatsApp->setEnabled(false);
    chk_SMS->SetChecked(false);
    chk_SMS->setEnabled(true);
    chk_Email->SetChecked(false);
    chk_Email->setEnabled(true);
    edt_Mobile->setText(GuestMobile.trimmed());
    edt_Email->setText(GuestEmail.trimmed());
    resize(width(), kitchenCopy ? 562 : 512);
    updateFields();
}

void TPostCloseDialogForm::updateFields()
{
    edt_Mobile->setEnabled(chk_SMS->Checked() || (chk_WhatsApp->isEnabled() && chk_WhatsApp->Checked()));
    edt_Email->setEnabled(chk_Email->Checked());
}

TPostClosePrintSelection TPostCloseDialogForm::Selection() const
{
    TPostClosePrintSelection s;
    s.PrintTaxInvoice = chk_TaxInvoice->Checked();
    s.PrintKitchenCopy = m_orderKind == TOrderKind::Takeaway && chk_KitchenCopy->Checked();
    s.PrintAccountantCopy = chk_AccountantCopy->Checked();
    s.SendWhatsApp = chk_WhatsApp->isEnabled() && chk_WhatsApp->Checked();
    s.SendSMS = chk_SMS->isEnabled() && chk_SMS->Checked();
    s.SendEmail = chk_Email->isEnabled() && chk_Email->Checked();
    s.MobileNumber = edt_Mobile->text().trimmed();
    s.EmailAddress = edt_Email->text().trimmed();
    return s;
}

void TPostCloseDialogForm::Proceed()
{
    const TPostClosePrintSelection s = Selection();
    if ((s.SendSMS || s.SendWhatsApp) && s.MobileNumber.isEmpty()) {
        Dialogs().message(this, QStringLiteral("Enter a mobile number for WhatsApp or SMS delivery."),
                          QMessageBox::Warning);
        edt_Mobile->setFocus();
        return;
    }
    if (s.SendEmail && s.EmailAddress.isEmpty()) {
        Dialogs().message(this, QStringLiteral("Enter an email address for email delivery."), QMessageBox::Warning);
        edt_Email->setFocus();
        return;
    }
    if (s.SendEmail && !TPostCloseOutputsController::IsValidEmail(s.EmailAddress)) {
        Dialogs().message(
            this, QStringLiteral("Enter a valid email address, for example ") + SampleEmail + QStringLiteral("."),
            QMessageBox::Warning);
        edt_Email->setFocus();
        edt_Email->selectAll();
        return;
    }
    accept();
}

bool TPostCloseDialogForm::Execute(QWidget *owner, int OrderKind, TPostClosePrintSelection &Selection,
                                   const QString &GuestEmail, const QString &GuestMobile,
                                   const TPostCloseSettings &settings)
{
    TPostCloseDialogForm form(owner);
    form.Prepare(OrderKind, GuestEmail, GuestMobile, settings);
    if (Dialogs().exec(form) != QDialog::Accepted)
        return false;
    Selection = form.Selection();
    return true;
}

// ---- The whole step -------------------------------------------------------------------------------------

void TPostCloseDialogForm::RunPostCloseOutputs(QWidget *owner, int OrderKind, QString &WarningMessage, qint64 MasterID,
                                               const TPostCloseContext &context)
{
    WarningMessage.clear();
    TOrderGuestContext guest;
    try {
        guest = TPostCloseOutputsController::LoadOrderGuestContext(context.scope, MasterID);
    } catch (const std::exception &) {
        // The dialog still opens: the guest's details are only a convenience.
    }
    TPostClosePrintSelection selection;
    if (!Execute(owner, OrderKind, selection, guest.CustomerEmail, guest.CustomerMobile, context.settings))
        return;

    // The outputs live with the owner: should it go while the back office still answers, so do they, and the
    // late answers with them.
    const QPointer<TPostCloseOutputsController> outputs = new TPostCloseOutputsController(context, owner);
    bool finished = false;
    QObject::connect(outputs, &TPostCloseOutputsController::finished, outputs, [&](const QString &warning) {
        WarningMessage = warning;
        finished = true;
    });
    outputs->Run(MasterID, OrderKind, selection, guest);
    TMainThreadWait::until([&] { return finished || !outputs; }, SendingText);
    if (outputs) {
        if (!finished) {
            outputs->Abandon();
            WarningMessage = outputs->WarningMessage();
        }
        delete outputs.data();
    }
}
