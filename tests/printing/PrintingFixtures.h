// What the printing modules' tests share: an output sink that keeps what it is given, the scope of the test
// outlet, order lines with names, add-ons and categories, and template folders with broken copies.
#pragma once

#include "printing/PrintingScope.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportTemplates.h"
#include "support/OrderTestOutlet.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace PrintingFixtures {

// Keeps every document it is handed; answers "done" unless `answer` says otherwise.
class TRecordingSink : public TReportOutputSink
{
public:
    QStringList installed = {QStringLiteral("Receipt_80")};
    QStringList calls; // "print <printer> silent|dialog" or "preview <printer> silent|dialog"
    QList<TPreparedReport> documents;
    QList<TReportPrintJob> jobs; // each call's job
    // Called for every print or preview, after it is recorded.
    std::function<TReportOutputResult(const TPreparedReport &)> answer;

    QStringList printerNames(TPrintBatch &) override { return installed; }
    QString defaultPrinterName(TPrintBatch &) override { return installed.value(0); }
    TReportOutputResult print(const TPreparedReport &report, const TReportPrintJob &job, TPrintBatch &) override
    {
        return record(QStringLiteral("print"), report, job);
    }
    TReportOutputResult preview(const TPreparedReport &report, const TReportPrintJob &job, TPrintSpooler *) override
    {
        return record(QStringLiteral("preview"), report, job);
    }
    bool openDocument(const QString &) override { return true; }

    // The texts of the last document, every page, top to bottom.
    QStringList lastTexts() const { return documents.isEmpty() ? QStringList() : documents.last().texts(); }
    // The texts of one named object in the last document.
    QStringList lastTextsOf(const QString &name) const
    {
        QStringList texts;
        if (!documents.isEmpty()) {
            for (const TPreparedPage &page : documents.last().pages)
                texts << page.textsOf(name);
        }
        return texts;
    }
    bool lastHas(const QString &name) const
    {
        if (documents.isEmpty())
            return false;
        for (const TPreparedPage &page : documents.last().pages) {
            if (!page.itemsNamed(name).isEmpty())
                return true;
        }
        return false;
    }

private:
    TReportOutputResult record(const QString &kind, const TPreparedReport &report, const TReportPrintJob &job)
    {
        calls << QStringLiteral("%1 %2 %3")
                     .arg(kind, job.PrinterName.isEmpty() ? QStringLiteral("-") : job.PrinterName,
                          job.ShowPrintDialog ? QStringLiteral("dialog") : QStringLiteral("silent"));
        documents << report;
        jobs << job;
        return answer ? answer(report) : TReportOutputResult::Done();
    }
};

// A recording sink behind a spooler that prints at once on the calling thread, and what the spooler had to tell
// the cashier (the texts of the papers that failed or wait, in order).
class TRecordingPrinting
{
public:
    TRecordingPrinting()
        : sink(std::make_shared<TRecordingSink>()),
          spooler(sink, TPrintSpooler::TLimits(), TPrintSpooler::TMode::Inline)
    {
        QObject::connect(&spooler, &TPrintSpooler::needsTelling, &spooler, [this](qint64 id) {
            if (const std::optional<TPaperStatus> paper = spooler.paper(id))
                told << paper->Text;
        });
    }
    std::shared_ptr<TRecordingSink> sink;
    TPrintSpooler spooler;
    QStringList told;
};

// The test outlet as the printing modules see it: English receipts on the printer "Receipt_80".
inline TPrintingScope outletScope(const QSqlDatabase &db)
{
    TPrintingScope scope;
    scope.Terminal.Connection = db;
    scope.Terminal.Tenant =
        TTenant::fromIds(OrderTestOutlet::CustomerId, OrderTestOutlet::RestaurantId, OrderTestOutlet::OutletId);
    scope.Terminal.LoggedIn_Waiter_ID = QStringLiteral("5");
    scope.Terminal.LoggedIn_Waiter_Name = QStringLiteral("Cashier One");
    scope.Terminal.Currency_Decimals = 3;
    scope.Terminal.ThisStationPrinter = QStringLiteral("Receipt_80");
    scope.Terminal.PrintingOptions = QStringLiteral("Receipt Printer");
    scope.Terminal.Report_Header = QStringLiteral("Test Restaurant - Test Outlet");
    scope.Receipt_Language = QStringLiteral("en");
    scope.Receipt_Header = QStringLiteral("Test Restaurant");
    scope.Receipt_Footer = QStringLiteral("See you soon");
    scope.LogoGraphic = QImage(40, 20, QImage::Format_RGB32);
    scope.LogoGraphic.fill(Qt::black);
    scope.KitchenCopyGraphic = QImage(30, 30, QImage::Format_RGB32);
    scope.KitchenCopyGraphic.fill(Qt::gray);
    return scope;
}

// A category of the test restaurant.
inline void addCategory(QSqlDatabase db, qint64 id, const QString &namePL, const QString &nameSL, int displayOrder)
{
    OrderTestOutlet::exec(db, QStringLiteral("INSERT INTO MenusCategories (Customer_ID, Restaurant_ID, Category_ID, "
                                             "Category_Name_PL, Category_Name_SL, Display_Order, isActive) "
                                             "VALUES (%1, %2, %3, '%4', '%5', %6, 1)")
                                  .arg(OrderTestOutlet::CustomerId)
                                  .arg(OrderTestOutlet::RestaurantId)
                                  .arg(id)
                                  .arg(namePL, nameSL)
                                  .arg(displayOrder));
}

// One unit of an item on an order, as the engine writes it.
struct TLine {
    QString NamePL;
    QString NameSL;
    qint64 CategoryID = 1;
    QString Kind = QStringLiteral("Food"); // the category kind; "Fees" for a fee line, empty for NULL
    QString TaxedPrice = QStringLiteral("1.000");
    QString AddOnsPL{};
    QString AddOnsSL{};
    QString Remarks{};
    bool Sent = true;
    bool Printed = true;
};

inline QString sqlText(const QString &text)
{
    if (text.isNull())
        return QStringLiteral("NULL");
    QString quoted = text;
    return u'\'' + quoted.replace(u'\'', QLatin1String("''")) + u'\'';
}

inline void addLine(QSqlDatabase db, qint64 masterId, qint64 detailId, const TLine &line)
{
    OrderTestOutlet::exec(
        db, QStringLiteral("INSERT INTO OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID, Detail_ID, "
                           "Working_Date, Added_DateTime, Added_By, Category_Kind, Category_ID, Item_ID, Item_Name_PL, "
                           "Item_Name_SL, Item_Price, Item_TaxedPrice, AddOns_Names_PL, AddOns_Names_SL, Remarks, "
                           "withRemarks, isSent, isPrinted) VALUES (%1, %2, %3, %4, %5, '2024-05-01', LOCALTIMESTAMP, "
                           "'Waiter One', %6, %7, %5, %8, %9, %10, %10, %11, %12, %13, %14, %15, %16)")
                .arg(OrderTestOutlet::CustomerId)
                .arg(OrderTestOutlet::RestaurantId)
                .arg(OrderTestOutlet::OutletId)
                .arg(masterId)
                .arg(detailId)
                .arg(line.Kind.isEmpty() ? QStringLiteral("NULL") : sqlText(line.Kind))
                .arg(line.CategoryID)
                .arg(sqlText(line.NamePL), sqlText(line.NameSL), line.TaxedPrice,
                     line.AddOnsPL.isEmpty() ? QStringLiteral("NULL") : sqlText(line.AddOnsPL),
                     line.AddOnsSL.isEmpty() ? QStringLiteral("NULL") : sqlText(line.AddOnsSL),
                     line.Remarks.isEmpty() ? QStringLiteral("NULL") : sqlText(line.Remarks),
                     line.Remarks.isEmpty() ? QStringLiteral("0") : QStringLiteral("1"))
                .arg(line.Sent ? 1 : 0)
                .arg(line.Printed ? 1 : 0));
}

// A copy of the shipped template folder in a temporary folder, where a test may break templates.
class TTemplateCopy
{
public:
    TTemplateCopy()
    {
        const QDir shipped(ReportTemplates::Folder());
        for (const QString &language : {QStringLiteral("en"), QStringLiteral("ar"), QStringLiteral("mix")}) {
            QDir(m_dir.path()).mkpath(language);
            for (const QString &file : QDir(shipped.filePath(language)).entryList({QStringLiteral("*.fr3")}))
                QFile::copy(shipped.filePath(language + u'/' + file), path(language + u'/' + file));
        }
    }
    QString folder() const { return m_dir.path(); }
    QString path(const QString &relative) const { return QDir(m_dir.path()).filePath(relative); }
    // Replaces `from` by `to` in one template; fails the test when `from` is not there.
    bool edit(const QString &relative, const QString &from, const QString &to) const
    {
        QFile file(path(relative));
        if (!file.open(QIODevice::ReadOnly))
            return false;
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        if (!text.contains(from))
            return false;
        text.replace(from, to);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        file.write(text.toUtf8());
        return true;
    }
    bool remove(const QString &relative) const { return QFile::remove(path(relative)); }

private:
    QTemporaryDir m_dir;
};

// Points the modules at a template folder for the lifetime of a scope.
class TScopedTemplateFolder
{
public:
    explicit TScopedTemplateFolder(const QString &folder) : m_previous(ReportTemplates::Folder())
    {
        ReportTemplates::SetFolder(folder);
    }
    ~TScopedTemplateFolder() { ReportTemplates::SetFolder(m_previous); }

private:
    QString m_previous;
};

} // namespace PrintingFixtures
