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
// anything is printed), and
// the tax invoice, the kitchen copy and the reprints of a settled order, on the 80 mm roll or an A4 page.
//
// Every entry point answers with a TReceiptResult and never throws. Main thread only; one document at a time.
// The templates are Reports/<language>/rep_*.fr3 (ReportTemplates); the pages go to the output service, which
// prints on the station's printer or shows the preview (training mode, A4).
class TReceiptPrintingDataModule : public QObject
{
    Q_OBJECT
public:
    // `scope` is asked at the start of every print; `engine` stores the status of a customer check (without one,
    // a customer check is refused).
    explicit TReceiptPrintingDataModule(TPrintingScopeProvider scope, TSharedOrderFunctionsHelper *engine = nullptr,
                                        QObject *parent = nullptr);
    ~TReceiptPrintingDataModule() override;

    TReceiptResult PrintCustomerReceipt(qint64 MasterID, TReceiptPaperSize PaperSize, TReceiptPurpose Purpose);

    // The steps a test or a variant replaces. They run inside PrintCustomerReceipt, with the scope of that call.
    // The receipt language folder: "en", "ar" or "mix" (any other setting).
    virtual QString GetReceiptLanguageFolder() const;
    virtual QString GetReceiptTemplatePath(TReceiptPaperSize PaperSize, TReceiptPurpose Purpose) const;
    // The delivery address's text for a direct-delivery order; empty for an id not above 0 or when the back
    // office does not answer.
    virtual QString GetReceiptAddressDetails(qint64 AddressID);
    // Shows the prepared document in the preview or prints it on the station's printer.
    virtual TReportOutputResult OutputPreparedReport(bool Preview);
    // Whether the station's printer could print now (installed, taking jobs, not stopped by a fault): asked before
    // a customer check changes the order's status, so a printer that would refuse the check leaves it "Open".
    virtual TReportOutputResult CheckStationPrinter();

    // The report of the last print (its pages stay until the next one).
    const TReportRenderer &rep_Check() const { return m_report; }
    bool isBusy() const { return m_busy; }

    // The scope of the print running now (empty between prints).
    const TPrintingScope &scope() const { return m_scope; }

    static inline const QString ReprintedText = QStringLiteral("Re-Printed");

private:
    void run(qint64 MasterID, TReceiptPaperSize PaperSize, TReceiptPurpose Purpose, TReceiptResult &result);
    TReportOutputRequest outputRequest(bool Preview) const;

    TPrintingScopeProvider m_scopeProvider;
    TSharedOrderFunctionsHelper *m_engine = nullptr;
    TPrintingScope m_scope;
    TReportRenderer m_report;
    TReceiptPaperSize m_paper = rpsThermal;
    bool m_busy = false;
    bool m_ownTransaction = false;
    bool m_statusSaved = false;
    int m_copiesHandled = 0;
    // Orders whose check status this module saved but whose check did not print: their next check is not a reprint.
    QSet<qint64> m_unprintedChecks;
};

// The terminal's receipt module, created at start-up after the order engine (null before and after).
extern TReceiptPrintingDataModule *ReceiptPrintingDataModule;
