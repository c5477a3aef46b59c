// The reasons lookup of the back office (void and reopen reasons).
#pragma once

#include "api/ApiHttp.h"
#include "api/CorvaneJsonSafe.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

struct TReasonRow {
    QString Reason_Text;
};
// In arrival order.
using TReasonsDataSet = QList<TReasonRow>;

// The reasons of one category ("Re-Open Reasons", "Void Reasons") kept by the back office.
struct TFetchReasons {
    // The dataset is absent exactly when Error is not empty; it belongs to the completion.
    using TOnCompleted =
        std::function<void(std::optional<TReasonsDataSet> Reasons, const QString &Error, const THttpResult &Result)>;

    static void FetchAsync(const QString &Restaurant_ID, const QString &Reason_Category,
                           const QString &DefaultErrorDescription, QObject *context, TOnCompleted OnCompletedOnUi);
    // One row per object element whose Reason_Text is not empty.
    static TReasonsDataSet FromJson(const TJson &Array);
};
