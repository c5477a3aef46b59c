// The kitchen printing module: the chits of kitchen sends and voids, printed from what the order engine captured.
#pragma once

#include "orders/OrderOperationRecords.h"
#include "printing/PrintingScope.h"
#include "reporting/ReceiptTypes.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportRenderer.h"

#include <QObject>
#include <QString>

// Prints on the station's own printer the kitchen chit of a kitchen send (Reports/en/rep_KitchenOrder.fr3) and the
// void chit of a void of lines the kitchen had seen (Reports/mix/rep_KitchenVoid.fr3), right after the engine
// committed the change. It prints only from the records the engine captured inside that transaction and never
// reads or writes the order tables, so a chit printed again shows exactly what was sent.
//
// Answers with a TReceiptResult and never throws; main thread only, one chit at a time. A failed chit never
// undoes the stored change.
class TKitchenPrintingDataModule : public QObject
{
    Q_OBJECT
public:
    explicit TKitchenPrintingDataModule(TPrintingScopeProvider scope, QObject *parent = nullptr);
    ~TKitchenPrintingDataModule() override;

    TReceiptResult PrintKitchenOrder(const TOrderKitchenSendInfo &Info);
    TReceiptResult PrintKitchenVoid(const TOrderVoidInfo &Info);

    // The module of the terminal, created by the first chit (with the provider given to setDefaultScopeProvider).
    static TKitchenPrintingDataModule *Instance();
    static void setDefaultScopeProvider(TPrintingScopeProvider scope);
    // A chit on Instance(); a module that cannot be created is a result, too.
    static TReceiptResult PrintOrder(const TOrderKitchenSendInfo &Info);
    static TReceiptResult PrintVoid(const TOrderVoidInfo &Info);

    // Where a template is: the template folder and `relativePath` ("en/rep_KitchenOrder.fr3").
    virtual QString GetTemplatePath(const QString &relativePath) const;
    virtual TReportOutputResult OutputPreparedReport(bool Preview);

    const TReportRenderer &rep_KitchenOrder() const { return m_kitchenReport; }
    const TReportRenderer &rep_KitchenVoid() const { return m_voidReport; }
    const TPrintingScope &scope() const { return m_scope; }

    static inline const QString KitchenOrderTemplate = QStringLiteral("en/rep_KitchenOrder.fr3");
    static inline const QString KitchenVoidTemplate = QStringLiteral("mix/rep_KitchenVoid.fr3");

protected:
    // The routine both chits run; each passes an empty record of the other kind.
    TReceiptResult PrintKitchenChit(bool Void, const TOrderKitchenSendInfo &SendInfo, const TOrderVoidInfo &VoidInfo);

private:
    void printVoid(const TOrderVoidInfo &info, TReceiptResult &result);
    void printKitchenOrder(const TOrderKitchenSendInfo &info, TReceiptResult &result);
    void loadTemplate(TReportRenderer &report, const QString &relativePath);
    void guardTransaction() const;
    void output(TReportRenderer &report, const QDateTime &chitTime, TReceiptResult &result);

    TPrintingScopeProvider m_scopeProvider;
    TPrintingScope m_scope;
    TReportRenderer m_kitchenReport;
    TReportRenderer m_voidReport;
    TReportRenderer *m_current = nullptr;
    bool m_busy = false;
    bool m_outputRequested = false;
};

// The terminal's kitchen printing module (null until the first chit).
extern TKitchenPrintingDataModule *KitchenPrintingDataModule;
