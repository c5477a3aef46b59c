// The accountant-copy printing module: the accountant's copy of a settled order.
#pragma once

#include "printing/PrintingScope.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QObject>
#include <QString>

// Prints the accountant's copy of a settled order (not force-closed): the order, its item aggregate and its
// payments per account, read in one read-only snapshot that ends before anything is printed, on the station's
// printer (the preview in training mode). Answers with a TReceiptResult and never throws; main thread only, one
// copy at a time.
class TAccountantCopyPrintingDataModule : public QObject
{
    Q_OBJECT
public:
    explicit TAccountantCopyPrintingDataModule(TPrintingScopeProvider scope, QObject *parent = nullptr);
    ~TAccountantCopyPrintingDataModule() override;

    // With ForcePrint false the copy is printed only when the receipt settings ask for accountant copies.
    TReceiptResult PrintAccountantCopy(qint64 MasterID, bool ForcePrint);

    // The module of the terminal; created on demand (with the provider given to setDefaultScopeProvider) when
    // start-up did not create it.
    static TAccountantCopyPrintingDataModule *Instance();
    static void setDefaultScopeProvider(TPrintingScopeProvider scope);
    // PrintAccountantCopy on Instance(); a module that cannot be created is a result, too.
    static TReceiptResult Print(qint64 MasterID, bool ForcePrint);

    // The template: rep_AccountantCheck.fr3 in the receipt language's folder ("en" for any other setting).
    virtual QString GetTemplatePath() const;
    virtual TReportOutputResult OutputPreparedReport(bool Preview);

    const TReportRenderer &rep_Check() const { return m_report; }
    const TPrintingScope &scope() const { return m_scope; }

private:
    void run(qint64 MasterID, bool ForcePrint, TReceiptResult &result);
    void finish(TReceiptResult &result);

    TPrintingScopeProvider m_scopeProvider;
    TPrintingScope m_scope;
    TReportRenderer m_report;
    bool m_busy = false;
    bool m_readBegun = false;
    bool m_readCommitted = false;
    bool m_outputRequested = false;
};

// The terminal's accountant-copy module (null until created).
extern TAccountantCopyPrintingDataModule *AccountantCopyPrintingDataModule;
