// The report tests' outlet: a month of orders made through the order engine (several kinds, waiters, cashiers and
// delivery companies; discounts, tips, a complimentary order, voids, a reopened order, open and force-closed orders),
// the terminal scope the report screens take, and what every report test sets up: the outlet database, the dialog
// factory answered by a script, the frame's options, and pictures of the screens held to the fit rules.
#pragma once

#include "backoffice/ReportScreenFrame.h"
#include "controls/DialogFactory.h"
#include "controls/StyleManagerUnit.h"
#include "core/FormatSettingsUnit.h"
#include "core/TerminalScope.h"
#include "orders/SharedOrderFunctionsHelperUnit.h"
#include "support/OrderTestCase.h"
#include "support/OrderTestOutlet.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QDate>
#include <QMessageBox>
#include <QtTest>
#include <memory>

class ReportsFixture : public OrderTestCase
{
protected:
    // The outlet database (why not, when there is no test server), amounts with three decimals and the screens in
    // the terminal's style, and the outlet emptied; with `sell`, the month's sales (sellMonth).
    QString openReports(bool sell = true)
    {
        if (const QString why = openOutletDatabase(); !why.isEmpty())
            return why;
        FormatSettings::ApplyFormatSettings(3);
        TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
        resetOutlet();
        if (sell)
            sellMonth();
        return QString();
    }

    // Each test's dialogs: a fresh script answers the dialog factory (init), and nothing after the test (cleanup).
    void scriptDialogs()
    {
        m_dialogs = std::make_unique<ScriptedDialogs>();
        TDialogFactory::install(m_dialogs.get());
    }
    void endDialogs() { TDialogFactory::install(nullptr); }

    // The frame's options: messages kept in the script, `users` as the list of waiters or cashiers.
    TReportScreenOptions quietOptions(const QStringList &users = {QStringLiteral("Sami Nasser"),
                                                                  QStringLiteral("Sara")})
    {
        TReportScreenOptions options;
        options.Receipt_Header = QStringLiteral("Corvane Grill");
        options.ports.message = [this](const QString &text, TMessageKind) {
            m_dialogs->message(nullptr, text, QMessageBox::Information);
        };
        options.fetchUsers = [users](const TTerminalScope &, const QString &, QObject *, TReportUsersDone done) {
            done(users, QString());
        };
        return options;
    }

    static TReportFilterState range(const QDate &start, const QDate &end)
    {
        TReportFilterState state;
        state.Start_Date = start;
        state.End_Date = end;
        return state;
    }

    // `form` as it shows on the terminal's screen and on a large one, `prepare` run at each size once it shows,
    // saved as <name>-<width>x<height> and held to the fit rules.
    void verifyPictures(QWidget &form, const QString &name, const std::function<void()> &prepare = {})
    {
        for (const QSize size : {QSize(1024, 768), QSize(1920, 1080)}) {
            form.resize(size);
            form.show();
            QVERIFY(QTest::qWaitForWindowExposed(&form));
            if (prepare)
                prepare();
            QCoreApplication::processEvents();
            PELVORO_VERIFY_PICTURE(&form, QStringLiteral("reports"),
                                   QStringLiteral("%1-%2x%3").arg(name).arg(size.width()).arg(size.height()));
        }
    }

    std::unique_ptr<ScriptedDialogs> m_dialogs;

    static constexpr qint64 Talabat = 77;
    static constexpr qint64 Careem = 78;

    // May 2024, with orders on 30 April and 1 June around it.
    static QDate first() { return QDate(2024, 5, 1); }
    static QDate last() { return QDate(2024, 5, 31); }

    TTerminalScope scope() const
    {
        TTerminalScope s;
        s.Connection = m_db;
        s.Tenant =
            TTenant::fromIds(OrderTestOutlet::CustomerId, OrderTestOutlet::RestaurantId, OrderTestOutlet::OutletId);
        s.LoggedIn_Waiter_ID = QStringLiteral("1");
        s.LoggedIn_Waiter_Name = QStringLiteral("Layla Haddad");
        s.Currency_Decimals = 3;
        s.Report_Header = QStringLiteral("Corvane Grill - Seef Mall");
        s.ThisStationPrinter = QStringLiteral("Receipt Printer");
        s.WorkingDateReader = [] { return QDateTime(QDate(2024, 5, 31), QTime(0, 0)); };
        return s;
    }

    void setWorkingDate(const QDate &day)
    {
        OrderTestOutlet::exec(
            m_db, QStringLiteral("UPDATE POSGeneralSettings SET Working_Date='%1'").arg(day.toString(Qt::ISODate)));
    }

    void addCompanies()
    {
        using namespace OrderTestOutlet;
        exec(m_db, QStringLiteral("DELETE FROM DeliveryCompanies"));
        exec(m_db,
             QStringLiteral("INSERT INTO DeliveryCompanies (Customer_ID, Restaurant_ID, Company_ID, Company_Name, "
                            "isActive, Receivables_Account, Per_Order_Percentage) VALUES "
                            "(%1, %2, %3, 'Talabat', 1, 4100, 12.5), (%1, %2, %4, 'Careem', 1, 4101, NULL)")
                 .arg(CustomerId)
                 .arg(RestaurantId)
                 .arg(Talabat)
                 .arg(Careem));
    }

    struct TSale {
        int kind = 1;
        QString waiter = QStringLiteral("Sami Nasser");
        QString cashier = QStringLiteral("Omar Khalil");
        const char *price = "10";
        int items = 2;
        int persons = 2;
        const char *discount = nullptr;
        const char *tips = nullptr;
        const char *delivery = nullptr;
        qint64 company = 0;
        QString payOption = QStringLiteral("Cash");
        bool split = false;   // half cash, half card
        bool close = true;    // false: left open
        bool voidOne = false; // one extra line voided after the kitchen send
        bool reopen = false;  // settled, reopened and settled again by card
    };

    // One order through the engine on the working date set now; its Master_ID.
    qint64 sell(const TSale &sale)
    {
        using namespace OrderTestOutlet;
        auto ok = [](const TOrderFunctionResult &r) {
            if (r.Code != QLatin1String("OK"))
                qFatal("%s", qPrintable(r.Code + QStringLiteral(": ") + r.Desc));
        };
        m_context.LoggedIn_Waiter_Name = sale.waiter;
        TOrderOpenInput in;
        in.OrderKind = sale.kind;
        in.PersonsCount = sale.persons;
        if (sale.kind == 1) {
            in.TableID = TableId;
            in.TableSectionName = m_section;
            in.TableName = m_table;
        } else if (sale.kind == 3) {
            in.AddressID = 501;
            in.CustomerName = QStringLiteral("Huda");
            in.CustomerMobile = QStringLiteral("33001122");
            in.DeliveryCharges = sale.delivery ? m(sale.delivery) : TMoney();
        } else if (sale.kind == 6) {
            in.CompanyID = sale.company;
            in.CompanyName = sale.company == Talabat ? QStringLiteral("Talabat") : QStringLiteral("Careem");
            in.CompanyOrderReference = QStringLiteral("R-%1").arg(++m_reference);
            in.CustomerName = QStringLiteral("Guest %1").arg(m_reference);
            in.CustomerMobile = QStringLiteral("3600%1").arg(m_reference);
        }
        TOrderOpenInfo opened;
        ok(m_engine->OpenNewOrder(in, opened));
        const qint64 id = opened.MasterID;
        TOrderItemInput item;
        item.ItemID = 501;
        item.CategoryID = 21;
        item.NamePL = QStringLiteral("Mixed Grill");
        item.Quantity = sale.items + (sale.voidOne ? 1 : 0);
        item.DisplayedPrice = item.SelectedPrice = item.BasePrice = m(sale.price);
        item.UnitCost = m("3");
        TOrderItemAddInfo added;
        ok(m_engine->AddItem(id, item, added));
        TOrderKitchenSendInfo sent;
        ok(m_engine->SendToKitchen(id, sent));
        if (sale.voidOne) {
            const qint64 detail = scalar(m_db, QStringLiteral("SELECT MAX(Detail_ID) FROM OrdersDetails WHERE "
                                                              "Master_ID=%1")
                                                   .arg(id))
                                      .toLongLong();
            TOrderVoidInfo voided;
            ok(m_engine->VoidItem(id, detail, QStringLiteral("Layla Haddad"), QStringLiteral("Wrong item"), voided));
        }
        if (sale.discount)
            ok(m_engine->ApplyDiscount(id, m(sale.discount), QStringLiteral("Loyal guest")));
        if (sale.tips)
            ok(m_engine->ApplyTips(id, m(sale.tips)));
        if (!sale.close)
            return id;
        m_context.LoggedIn_Waiter_Name = sale.cashier;
        settle(id, sale, sale.payOption);
        if (sale.reopen) {
            TOrderReopenInfo reopened;
            ok(m_engine->ReopenSettledOrder(id, QStringLiteral("Layla Haddad"), QStringLiteral("Wrong payment"),
                                            reopened));
            settle(id, sale, QStringLiteral("Card"));
        }
        return id;
    }

    void settle(qint64 id, const TSale &sale, const QString &payOption)
    {
        using namespace OrderTestOutlet;
        const TMoney due = money(
            m_db,
            QStringLiteral("SELECT Value_Net + COALESCE(Order_Tips, 0) FROM OrdersMaster WHERE Master_ID=%1").arg(id));
        TOrderClosureInput input;
        input.ExpectedTotal = due;
        if (sale.kind == 6) {
            input.Kind = TOrderClosureKind::ockCompany;
        } else if (sale.split) {
            input.Kind = TOrderClosureKind::ockSplit;
            const TMoney half = m("5");
            input.Payments = {{QStringLiteral("Cash"), QStringLiteral("Cash Box"), 5, half},
                              {QStringLiteral("Card"), QStringLiteral("Visa"), 7, due - half}};
        } else {
            input.Kind = TOrderClosureKind::ockSingle;
            input.CustomerCash = due;
            input.Payments = {{payOption, QStringLiteral("Cash Box"), 5, due}};
        }
        TOrderClosureInfo info;
        const TOrderFunctionResult r = m_engine->CloseOrder(id, input, info);
        if (r.Code != QLatin1String("OK"))
            qFatal("close %lld: %s", id, qPrintable(r.Code + QStringLiteral(": ") + r.Desc));
    }

    void forceClosed()
    {
        TOrderOpenInput in;
        in.OrderKind = 2;
        TOrderOpenInfo opened;
        m_engine->OpenNewOrder(in, opened);
        m_engine->ForceCloseOrder(opened.MasterID);
    }

    // A day of sales on `day`: one order of each sort.
    void sellDay(const QDate &day, int variant)
    {
        setWorkingDate(day);
        m_section = variant % 2 ? QStringLiteral("Terrace") : QStringLiteral("Hall");
        m_table = QStringLiteral("T%1").arg(101 + variant % 3);
        TSale dine;
        dine.persons = 3 + variant % 2;
        dine.tips = "1.250";
        dine.voidOne = variant == 1;
        sell(dine);
        TSale takeaway;
        takeaway.kind = 2;
        takeaway.waiter = QStringLiteral("Sara");
        takeaway.cashier = QStringLiteral("Rana Aziz");
        takeaway.price = "7.333";
        takeaway.items = 3;
        takeaway.discount = "1.500";
        takeaway.split = variant == 2;
        sell(takeaway);
        TSale delivery;
        delivery.kind = 3;
        delivery.delivery = "2";
        delivery.reopen = variant == 0;
        sell(delivery);
        TSale talabat;
        talabat.kind = 6;
        talabat.company = Talabat;
        talabat.price = "20";
        sell(talabat);
        TSale careem;
        careem.kind = 6;
        careem.company = Careem;
        careem.price = "12.5";
        careem.items = 1;
        sell(careem);
        TSale complimentary;
        complimentary.waiter = QStringLiteral("Sarah");
        complimentary.payOption = QStringLiteral("Complimentary");
        complimentary.items = 1;
        sell(complimentary);
        TSale open;
        open.close = false;
        open.kind = 2;
        sell(open);
        forceClosed();
    }

    // The month: the first and last day, three days between, and one day on each side of it.
    void sellMonth()
    {
        addCompanies();
        int variant = 0;
        for (const QDate &day : {QDate(2024, 4, 30), first(), QDate(2024, 5, 2), QDate(2024, 5, 15), QDate(2024, 5, 20),
                                 last(), QDate(2024, 6, 1)})
            sellDay(day, variant++);
    }

private:
    QString m_section = QStringLiteral("Hall");
    QString m_table = QStringLiteral("T101");
    int m_reference = 0;
};
