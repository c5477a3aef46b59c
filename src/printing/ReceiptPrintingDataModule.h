// The receipt printing module: the guest's check, the tax invoice, the kitchen copy and reprints.
#pragma once

#include "printing/PrintingScope.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QObject>
#include <QSet>
#include <QString>

class TSharedOrderFunctionsHelper;

// Prints the documents a guest or a cashier takes from the station's receipt printer: the pro-forma check of an
// open order (the first one turns the order from "Open" into "Check" through the order engine, committed before
// anything is printed), and the tax invoice, the kitchen copy and the reprints of a settled order, on the 80 mm
// roll or an A4 page.
//
// Every entry point answers with a TReceiptResult and never throws. Main thread only; one document at a time.
// The templates are Reports/<language>/rep_*.fr3 (ReportTemplates). The prepared pages go to the scope's print
// spooler and the call returns: "OK" means the database work is done and the paper is on its way; what the printer
// makes of it reaches the cashier later (the notice's texts before the reason). In training mode and on A4 the
// preview shows instead.
class TReceiptPrintingDataModule : public QObject
{
    Q_OBJECT
public:
    // `scope` is asked at the start of every print; `engine` stores the status of a customer check (without one,
    // a customer check is refused).
    explicit TReceiptPrintingDataModule(TPrintingScopeProvider scope, TSharedOrderFunctionsHelper *engine = nullptr,
                                        QObject *parent = nullptr);
    ~TReceiptPrintingDataModule() override;

    // `Notice`: what the cashier is told, before the printer's reason, should the paper fail or wait. A check whose
    // status was saved here says so before it.
    TReceiptResult PrintCustomerReceipt(qint64 MasterID, TReceiptPaperSize PaperSize, TReceiptPurpose Purpose,
                                        const TPaperNotice &Notice = {});

    // The steps a test or a variant replaces. They run inside PrintCustomerReceipt, with the scope of that call.
    // The receipt language folder: "en", "ar" or "mix" (any other setting).
    virtual QString GetReceiptLanguageFolder() const;
    virtual QString GetReceiptTemplatePath(TReceiptPaperSize PaperSize, TReceiptPurpose Purpose) const;
    // The delivery address's text for a direct-delivery order; empty for an id not above 0 or when the back
    // office does not answer.
    virtual QString GetReceiptAddressDetails(qint64 AddressID);
    // Shows the prepared document in the preview or hands it to the spooler for the station's printer.
    virtual TReportOutputResult OutputPreparedReport(bool Preview);
    // Whether the station's printer is known to fail now (its last paper failed and it has not printed since): asked,
    // without waiting on the printer, before a customer check changes the order's status, so a printer known to
    // refuse the check leaves it "Open".
    virtual TReportOutputResult CheckStationPrinter();

    // The report of the last print (its pages stay until the next one).
    const TReportRenderer &rep_Check() const { return m_report; }
    bool isBusy() const { return m_busy; }

    // The scope of the print running now (empty between prints).
    const TPrintingScope &scope() const { return m_scope; }

    static inline const QString ReprintedText = QStringLiteral("Re-Printed");
    // Before the reason of a check whose status was saved but whose paper did not print.
    static inline const QString StatusSavedText =
        QStringLiteral("The order status was saved as Check, but receipt printing failed. ");

private:
    void run(qint64 MasterID, TReceiptPaperSize PaperSize, TReceiptPurpose Purpose, TReceiptResult &result);
    TReportOutputRequest outputRequest(bool Preview) const;

    TPrintingScopeProvider m_scopeProvider;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    TPrintingScope m_scope;
    TReportRenderer m_report;
    TReceiptPaperSize m_paper = rpsThermal;
    TReceiptPurpose m_purpose = rpCustomerCheck;
    TPaperNotice m_notice;
    qint64 m_masterId = 0;
    bool m_firstCheck = false; // the check being printed has never printed before
    QString m_caption;
    bool m_busy = false;
    bool m_ownTransaction = false;
    bool m_statusSaved = false;
    int m_copiesHandled = 0;
    // Orders whose check status this module saved but whose check has not printed (yet): their next check is not a
    // reprint.
    QSet<qint64> m_unprintedChecks;
};
