// The post-close outputs ("Post-Close Options"): the documents of a settled order and its digital receipt.
#pragma once

#include "screens/PostCloseOutputsController.h"

#include <QDialog>
#include <QString>

class QLabel;
class QLineEdit;
class QPushButton;
class TTouchCheckbox;

// The dialog: which documents to print and whether to send the guest the digital receipt.
class TPostCloseDialogForm : public QDialog
{
    Q_OBJECT
public:
    explicit TPostCloseDialogForm(QWidget *parent = nullptr);

    // The whole post-close step of a settled order: the dialog, then each chosen output on its own
    // (TPostCloseOutputsController). Never throws; WarningMessage holds one block per output that failed, empty
    // when all went well (or the dialog was closed other than by "Proceed"). While the back office answers the
    // digital receipt's requests the window keeps painting and the busy form shows; should `owner` go meanwhile,
    // the answers still to come are dropped.
    static void RunPostCloseOutputs(QWidget *owner, int OrderKind, QString &WarningMessage, qint64 MasterID,
                                    const TPostCloseContext &context);
    // Creates, prepares and runs the dialog; true only when "Proceed" closed it.
    static bool Execute(QWidget *owner, int OrderKind, TPostClosePrintSelection &Selection, const QString &GuestEmail,
                        const QString &GuestMobile, const TPostCloseSettings &settings);

    // The sample address of the invalid-address message.
    static inline const QString SampleEmail = QStringLiteral("guest@example.com");
    // What the busy form says while the digital receipt goes out.
    static inline const QString SendingText = QStringLiteral("Sending the digital receipt...");

    void Prepare(int OrderKind, const QString &GuestEmail, const QString &GuestMobile,
                 const TPostCloseSettings &settings);
    TPostClosePrintSelection Selection() const;
    // "Proceed": refuses a missing mobile or a missing or invalid address, else closes with OK.
    void Proceed();

    QLabel *lbl_Heading = nullptr;
    TTouchCheckbox *chk_TaxInvoice = nullptr;
    TTouchCheckbox *chk_KitchenCopy = nullptr;
    TTouchCheckbox *chk_AccountantCopy = nullptr;
    TTouchCheckbox *chk_WhatsApp = nullptr;
    TTouchCheckbox *chk_SMS = nullptr;
    TTouchCheckbox *chk_Email = nullptr;
    QLineEdit *edt_Mobile = nullptr;
    QLineEdit *edt_Email = nullptr;
    QPushButton *btn_Proceed = nullptr;

private:
    void updateFields();
    int m_orderKind = 0;
};
