// The table picker's controller: dining sections, their tables with the open orders on them, the section's plan and
// the checks of Confirm, without widgets.
#pragma once

#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/TerminalScope.h"
#include "screens/FloorLayoutDocument.h"

#include <QColor>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <optional>

// One active table of the section shown, with the latest dine-in order of the working date that is not closed.
struct TTableState {
    qint64 DT_ID = 0;
    QString DT_Name;
    bool IsOccupied = false;
    qint64 OrderMaster_ID = 0;
    QString Order_Status;
    int Covers = 0;
    QDateTime Open_DateTime;
    QString Waiter_Name;
    QString Master_Remarks;
    int Order_ItemsQty = 0;
    TMoney Value_Net;
};

struct TDiningSection {
    qint64 Section_ID = 0;
    QString Section_Name;
};

// What the information panel shows of one shape.
struct TTableInfo {
    QString Title;
    QString Subtitle;
    QString Body;
    QColor Accent;
};

// The waiter picks the table of a new dine-in order: one section at a time, every table coloured by the order on it.
// Occupancy is read from the orders of the working date when a section loads and is not read again while the picker
// stays open; Confirm asks for the persons count and then checks in the database that nobody has taken the table
// meanwhile. The caller opens the order with DT_ID, Section_Name, DT_Name and Persons_Qty.
class TChooseTableFromMapController : public QObject
{
    Q_OBJECT
public:
    // The terminal's clock, for the time a table has been taken.
    using TClock = std::function<QDateTime()>;
    // The persons dialog: the count entered, or nothing when it was cancelled.
    using TAskPersonsCount = std::function<std::optional<int>()>;

    static const QString SectionsSql;
    static const QString TablesSql;
    static const QString CheckAlreadyOpenSql;
    static const QString LayoutColumnSql;
    static const QString LayoutSql;

    TChooseTableFromMapController(const TTerminalScope &scope, TControllerPorts ports, TAskPersonsCount askPersons,
                                  QObject *parent = nullptr);

    void SetClock(TClock clock) { m_clock = std::move(clock); }
    QDateTime Now() const { return m_clock ? m_clock() : QDateTime::currentDateTime(); }

    // The outlet's active sections by name; none when the database cannot be read (the failure has been told).
    QList<TDiningSection> LoadSections();
    // Makes `Section_ID` the section shown: reads its tables and the orders on them, then its layout document,
    // or lays its tables out as a grid for a viewer `clientWidth` wide. Section 0 (no sections) shows nothing.
    // The selection is cleared.
    TFloorPlanContent LoadSection(qint64 Section_ID, const QString &Section_Name, int clientWidth);
    // The section's layout document; empty when the column or the row is missing.
    QString LoadFloorLayoutJson(qint64 Section_ID);

    const QHash<qint64, TTableState> &TableStates() const { return m_states; }
    // The state of a table shape; null for other shapes.
    const TTableState *StateOf(qint64 ShapeId) const;

    // The viewer's colours: silver, an occupied table orange red, one whose check is printed green yellow.
    void TableItemStyle(qint64 ShapeId, QColor &FillColor, QColor &BorderColor, QColor &TextColor,
                        int &BorderWidth) const;
    // The table's name and, when taken, the time since it was opened and the covers ("T5\n1h 15m  4p").
    void TableItemCaption(qint64 ShapeId, QString &Text) const;
    // "35m", "1h 05m"; empty without an opening time.
    QString FormatElapsed(const QDateTime &Open_DateTime) const;
    TTableInfo TableInfo(qint64 ShapeId) const;
    // The fill of a table in the state (null: not a table).
    static QColor FillColor(const TTableState *state);
    static QString StatusText(const TTableState &state);
    static QColor AccentColor(const TTableState &state);

    // The viewer's selection changed (0: none).
    void SelectionChanged(qint64 ShapeId);
    // Confirm: true when the picker is to close with OK (the outputs are set); false when it stays open (the
    // reason has been told, or the persons dialog was cancelled).
    bool Confirm();

    qint64 Section_ID() const { return m_sectionId; }
    QString Section_Name() const { return m_sectionName; }
    qint64 DT_ID() const { return m_dtId; }
    QString DT_Name() const { return m_dtName; }
    int Persons_Qty() const { return m_personsQty; }
    qint64 SelectedShapeId() const { return m_selectedShapeId; }

private:
    void tellDatabaseError(const QString &message) const;

    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TAskPersonsCount m_askPersons;
    TClock m_clock;
    QHash<qint64, TTableState> m_states;
    qint64 m_sectionId = 0;
    QString m_sectionName;
    qint64 m_selectedShapeId = 0;
    qint64 m_dtId = 0;
    QString m_dtName;
    int m_personsQty = 0;
};
