// The pulse snapshot: the current working day's live figures turned into a short text and the pulse JSON
// (version 2) with its alerts, and posted to the back office. No widgets; TPulseForm shows it.
#pragma once

#include "core/AsyncRequestGuard.h"
#include "core/ControllerPorts.h"
#include "core/RecordsetTableModel.h"
#include "core/TerminalScope.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPair>
#include <QUuid>
#include <functional>

// The form fields of a pulse post, in the order sent; `done` receives an empty error on success.
using TPulsePostDone = std::function<void(const QString &error)>;
using TPulsePost = std::function<void(const QList<QPair<QString, QString>> &fields, const QString &defaultError,
                                      QObject *context, TPulsePostDone done)>;

struct TPulseOptions {
    std::function<QDateTime()> clock; // the terminal's clock; empty: the current time
    std::function<QUuid()> newGuid;   // empty: QUuid::createUuid
    TPulsePost post;                  // empty: the cloud back office's "Pulses/ReceivePulse"
    TControllerPorts ports;           // message
};

class TPulseController : public QObject
{
    Q_OBJECT
public:
    static inline const QString GenerateFirstText = QStringLiteral("Generate the report first.");
    static inline const QString UploadedText = QStringLiteral("Pulse Uploaded OK");
    static inline const QString ErrorTitle = QStringLiteral("Pulse Error");
    static inline const QString DefaultErrorText = QStringLiteral("We could not upload pulse data");
    static inline const QString Route = QStringLiteral("Pulses/ReceivePulse");

    // The alert thresholds.
    static constexpr int OldOrderMinutes = 20;
    static constexpr int HighOccupancyPercent = 90;
    static constexpr int HighVoidsCount = 3;
    static constexpr int ReopenedCount = 2;

    TPulseController(const TTerminalScope &scope, TPulseOptions options, QObject *parent = nullptr);

    // Runs the eleven queries for the working date and builds the JSON; false (told) on a database error, the
    // previous figures and JSON kept.
    bool Generate();
    bool hasGenerated() const { return m_generated; }
    // The working date the open figures were taken for.
    QDate figuresDay() const { return m_day; }
    // The last JSON built.
    QByteArray json() const { return m_json; }
    // The pulse JSON for `day` from the open figures, with this pulse's id.
    QByteArray BuildPulseJson(const QDate &day, const QUuid &pulseId) const;
    // The snapshot text (meta.message).
    QString SnapshotText(const QDate &day) const;
    // Posts the pulse of the open figures, stamped with the day they were taken for; the outcome is told.
    void SendPulseAsync();
    TAsyncRequestGuard *postGuard() const { return m_postGuard; }

    // The figures as read; exposed for the screen and the tests.
    struct TFigures {
        TMoney NetSales, AvgCheck, DeliveryCharges, Discount, TaxVat, Tips;
        qint64 Orders = 0, Guests = 0;
        qint64 ActiveOrders = 0, OldestMinutes = 0;
        qint64 TotalTables = 0, OccupiedTables = 0, OccupancyPct = 0;
        qint64 DeliveryTodayOrders = 0, DeliveryActiveOrders = 0;
        TMoney DeliveryTodayNet, DeliveryActiveNet;
        qint64 VoidsCount = 0;
        TMoney VoidsValue;
        qint64 ReopenedCount = 0;
        bool Kds = false;
    };
    const TFigures &figures() const { return m_figures; }

Q_SIGNALS:
    void generated();

private:
    QDateTime now() const;
    QString moneyText(const TMoney &amount) const;
    void derive();
    void tell(const QString &text, TMessageKind kind = TMessageKind::Error) const;

    TTerminalScope m_scope;
    TPulseOptions m_options;
    QHash<QString, TCapturedRecordset> m_queries;
    TFigures m_figures;
    QDate m_day;
    QByteArray m_json;
    bool m_generated = false;
    TAsyncRequestGuard *m_postGuard = nullptr;
};
