#include "ReportFixtures.h"
#include "reporting/ReportTemplates.h"

#include <QtTest>

using namespace ReportFixtures;

// The check of the shipped template set: every template loads, names only the dataset aliases its module owns,
// and carries the named objects its module fills. Each printing module adds the rows of its templates here; a
// template without a row fails the check.
class tst_TemplateSet : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void templates_data();
    void templates();
    void everyShippedTemplateIsChecked();
    void shippedBesideTheExecutable();
};

namespace {

struct TTemplateRule {
    QString path; // below Reports/
    QStringList aliases;
    QStringList memos;
    QStringList pictures;
};

const QStringList ReceiptMemos = {"Mem_RestName_en", "mem_Receipt_Footer", "mem_Address_Details", "mem_Reprinted"};

QList<TTemplateRule> rules()
{
    QList<TTemplateRule> rules;
    // The test receipt of the station settings.
    rules << TTemplateRule{QStringLiteral("en/rep_TestReceipt_80.fr3"), {}, {}, {"img_Logo"}};
    for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("mix")}) {
        // Receipts: the check, the tax invoice on the roll and on A4, the kitchen copy.
        for (const char *receipt : {"rep_ProFormaCheck", "rep_TaxInvoice", "rep_TaxInvoice_A4", "rep_KitchenCopy"})
            rules << TTemplateRule{language + u'/' + QLatin1String(receipt) + QStringLiteral(".fr3"),
                                   ReceiptAliases,
                                   ReceiptMemos,
                                   {"img_Logo"}};
        // The accountant copy.
        rules << TTemplateRule{
            language + QStringLiteral("/rep_AccountantCheck.fr3"), ReceiptAliases, {"Mem_RestName_en"}, {}};
        // The statement of account of the cash box (and of a credit customer), on A4 and on the roll.
        for (const char *statement : {"rep_StatementOfAccount_A4", "rep_StatementOfAccount_80"})
            rules << TTemplateRule{language + u'/' + QLatin1String(statement) + QStringLiteral(".fr3"),
                                   {"repDS_JVsDetailsQDS"},
                                   {"Mem_Restaurant_Name", "Mem_Account_Name", "Mem_Date"},
                                   {}};
    }
    // The kitchen chit (its datasets are the send's captured rows) and the void chit (named memos only).
    rules << TTemplateRule{
        QStringLiteral("en/rep_KitchenOrder.fr3"), {"repDS_OrdersMaster", "repDS_KitchenOrders"}, {}, {}};
    rules << TTemplateRule{QStringLiteral("mix/rep_KitchenVoid.fr3"),
                           {},
                           {"Mem_RestaurantHeader", "Mem_OrderSequence", "Mem_OrderReference", "Mem_AffectedCount",
                            "Mem_Items", "Mem_Reason", "Mem_AuthorizedBy", "Mem_VoidDateTime", "Title_Single",
                            "Title_All"},
                           {}};
    // The reports between two dates (A4 and 80 mm) and the daily manager report.
    for (const char *report :
         {"rep_Sales_Report_Detailed_Between_Dates_A4", "rep_Sales_Report_Summary_Between_Dates_A4",
          "rep_Sales_Report_Summary_Between_Dates_80", "rep_List_Of_Discounted_Order_Between_Dates_A4",
          "rep_Complimentary_Orders_Between_Dates_A4", "rep_Sales_Mobile_Companies_Orders_Detailed_A4",
          "rep_Sales_Mobile_Companies_Orders_Summary_A4", "rep_Sales_Mobile_Companies_Orders_Summary_80"})
        rules << TTemplateRule{QStringLiteral("en/") + QLatin1String(report) + QStringLiteral(".fr3"),
                               {"repDS_Details", "repDS_Totals"},
                               {"Mem_Restaurant_Name", "Mem_Filter_Heading"},
                               {}};
    // The item, payment and cash lists: their rows alone, under repDS_Totals, and the dated memos.
    struct TListTemplate {
        const char *name;
        const char *memo; // the filter memo beside Mem_Date, on A4 and on 80 mm
        const char *narrowMemo;
    };
    for (const TListTemplate &list :
         {TListTemplate{"rep_List_Of_Items_Ordered_Between_Dates", "Mem_Category", "Mem_Kind"},
          TListTemplate{"rep_List_Of_Modifiers_Ordered_Between_Dates", nullptr, nullptr},
          TListTemplate{"rep_ListOfComplimentaryItemsInNormalOrders", "Mem_Category", "Mem_Kind"},
          TListTemplate{"rep_ListOfItemsInComplimentaryOrdersByDate", "Mem_Category", "Mem_Kind"},
          TListTemplate{"rep_Sales_By_Payment_Methods_Daily", "Mem_CashBox", "Mem_CashBox"},
          TListTemplate{"rep_Sales_AllPaymentMethods_BetweenTwoDates", "Mem_CashBox", "Mem_CashBox"},
          TListTemplate{"rep_CashTransactionsByCashbox", nullptr, nullptr},
          TListTemplate{"rep_CashTransactionsByCashier", "Mem_CashBox", "Mem_CashBox"}}) {
        for (const bool narrow : {false, true}) {
            QStringList memos = {"Mem_Restaurant_Name", "Mem_Date"};
            if (const char *memo = narrow ? list.narrowMemo : list.memo)
                memos << QLatin1String(memo);
            rules << TTemplateRule{QStringLiteral("en/") + QLatin1String(list.name) +
                                       (narrow ? QStringLiteral("_80.fr3") : QStringLiteral("_A4.fr3")),
                                   {"repDS_Totals"},
                                   memos,
                                   {}};
        }
    }
    // The credit customers' payments (list and totals) and outstanding balances.
    for (const char *report : {"rep_CreditCustomersPayments_A4", "rep_CreditCustomersPayments_Aggregate"})
        rules << TTemplateRule{QStringLiteral("en/") + QLatin1String(report) + QStringLiteral(".fr3"),
                               {"repDS_Payments", "repDS_Totals"},
                               {"Mem_Restaurant_Name", "Mem_Date"},
                               {}};
    for (const char *report :
         {"rep_CreditCustomersOutstandingBalances_A4", "rep_CreditCustomersOutstandingBalances_80"})
        rules << TTemplateRule{QStringLiteral("en/") + QLatin1String(report) + QStringLiteral(".fr3"),
                               {"repDS_Balances"},
                               {"Mem_Restaurant_Name"},
                               {}};
    for (const char *report : {"rep_ManagerDailyReport_A4", "rep_ManagerDailyReport_80"})
        rules << TTemplateRule{
            QStringLiteral("en/") + QLatin1String(report) + QStringLiteral(".fr3"), {}, {"Mem_Data"}, {}};
    return rules;
}

} // namespace

void tst_TemplateSet::templates_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("aliases");
    QTest::addColumn<QStringList>("memos");
    QTest::addColumn<QStringList>("pictures");
    for (const TTemplateRule &rule : rules())
        QTest::newRow(qPrintable(rule.path)) << rule.path << rule.aliases << rule.memos << rule.pictures;
}

void tst_TemplateSet::templates()
{
    QFETCH(QString, path);
    QFETCH(QStringList, aliases);
    QFETCH(QStringList, memos);
    QFETCH(QStringList, pictures);
    TReportRenderer report;
    QVERIFY2(report.load(sourceFile(QStringLiteral("Reports/") + path)), qPrintable(report.errorString()));
    QVERIFY2(report.foreignAliases(aliases).isEmpty(),
             qPrintable(QStringLiteral("names aliases it does not own: ") + report.foreignAliases(aliases).join(u' ')));
    for (const QString &memo : memos)
        QVERIFY2(report.objectKind(memo) == TReportObjectKind::Memo, qPrintable(QStringLiteral("no memo ") + memo));
    for (const QString &picture : pictures)
        QVERIFY2(report.objectKind(picture) == TReportObjectKind::Picture,
                 qPrintable(QStringLiteral("no picture ") + picture));
    // With its aliases bound and not opened (nothing to print yet) it prepares without an error: every
    // reference it makes is well formed.
    for (const QString &alias : aliases)
        report.bind(alias, TReportDataset());
    QVERIFY2(report.prepare(), qPrintable(report.errors().join(u'\n')));
    QCOMPARE(report.prepared().pages.size(), 1);
}

void tst_TemplateSet::everyShippedTemplateIsChecked()
{
    QStringList checked;
    for (const TTemplateRule &rule : rules())
        checked << rule.path;
    checked.sort();
    QCOMPARE(shippedTemplates(), checked);
}

void tst_TemplateSet::shippedBesideTheExecutable()
{
    // The build copies the templates next to the programs, where the terminal looks for them.
    for (const QString &path : shippedTemplates()) {
        QFile source(sourceFile(QStringLiteral("Reports/") + path));
        QFile copy(QDir(ReportTemplates::Folder()).filePath(path));
        QVERIFY(source.open(QIODevice::ReadOnly));
        QVERIFY2(copy.open(QIODevice::ReadOnly), qPrintable(copy.fileName()));
        QVERIFY2(source.readAll() == copy.readAll(), qPrintable(copy.fileName() + QStringLiteral(" is out of date")));
    }
}

QTEST_MAIN(tst_TemplateSet)
#include "tst_templateset.moc"
