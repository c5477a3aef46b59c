// The terminal scope: what services and screens know of the terminal, as one value the data module builds.
#pragma once

#include "core/Money.h"
#include "core/Tenant.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>

// The station, its tenant and the user logged in now, as the shared data module holds them when the
// scope is taken. Services and screens take a scope, never the data module itself; the order engine's
// context, the day close's scope and the back-office screens' scope are derived from it. A copy does not follow
// later changes (a new login, a reconnect): take a fresh one for each piece of work.
struct TTerminalScope {
    // The shared connection of the main thread (main thread only).
    QSqlDatabase Connection;
    TTenant Tenant;
    QString LoggedIn_Waiter_ID = QStringLiteral("0");
    QString LoggedIn_Waiter_Name;
    QStringList MyRoles; // Role_ID of every role of the logged-in user
    int Currency_Decimals = 2;
    TPercentage Sales_VAT_Percentage;
    QString ThisStationPrinter;
    // This computer as the outlet's database knows the chits it printed (its host name).
    QString Station_Name;
    QString ThisStationCashBox;
    QString PrintingOptions;
    qint64 Payable_Custody_Account = 0;
    qint64 Default_Store_ID = 0;
    QString Report_Header;
    // How long a remote approval waits for the manager's answer, in seconds.
    int Remote_Approval_Waiting_Period = 180;
    // The station's web pages of the back office: where the subscription invoices' pages are, and the page
    // opened for an update without a download address. Empty: not set.
    QString Invoice_Pages_Url;
    QString Update_Download_Page;
    // Reads the outlet's working date afresh from the database; an invalid date without a reader or while
    // the database cannot be reached.
    std::function<QDateTime()> WorkingDateReader;

    QDateTime WorkingDate() const { return WorkingDateReader ? WorkingDateReader() : QDateTime(); }
    bool isLoggedIn() const { return !LoggedIn_Waiter_ID.isEmpty() && LoggedIn_Waiter_ID != QLatin1String("0"); }
    // The one role check: the whole id, in the same letter case, of a user who is logged in.
    bool hasRole(const QString &Role_ID) const { return isLoggedIn() && MyRoles.contains(Role_ID, Qt::CaseSensitive); }
};
