/*
 * Supports the table picker. It lists a tenant's active dining sections and loads one section's
 * tables, each with the latest not-closed dine-in order of the working date. It turns that
 * per-table state into colours, captions and info-card text for a floor plan. LoadSection clears
 * the selection, fills m_states keyed by table ID and returns the section's stored layout or a
 * generated grid; the drawing callbacks and SelectionChanged then look tables up in that map by
 * shape ID. Confirm checks the current choice, asks for a persons count and queries the database
 * again, so a table taken meanwhile is refused. LoadSections, LoadSection and Confirm log database
 * errors and report them through the ports instead of letting them propagate.
 */
#include "screens/ChooseTableFromMapController.h"

#include "core/FormatSettingsUnit.h"
#include "core/SqlStatement.h"
#include "core/TerminalConstants.h"

#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcTablePicker, "pelvoro.tablepicker")

namespace {

constexpr QRgb FreeFill = qRgb(0xC0, 0xC0, 0xC0);     // silver
constexpr QRgb CheckFill = qRgb(0xAD, 0xFF, 0x2F);    // green-yellow
constexpr QRgb OccupiedFill = qRgb(0xFF, 0x45, 0x00); // orange-red
constexpr QRgb FreeAccent = qRgb(0x80, 0x80, 0x80);   // grey
// Longest remarks text shown in the info card, ellipsis included.
constexpr int RemarksLength = 120;

// Case is ignored, so stored statuses that differ only in case still count as Check.
bool isCheck(const QString &status)
{
    return status.compare(TFinancialStatus::Check, Qt::CaseInsensitive) == 0;
}

// Opened at all: a time after the zero date (30/12/1899) a missing one reads as.
bool hasOpenTime(const QDateTime &time)
{
    // An invalid time and the zero date itself both count as not opened.
    return time.isValid() && time > QDateTime(QDate(1899, 12, 30), QTime(0, 0));
}

} // namespace

// Ordered by name and then ID, so sections sharing a name keep a stable order. {TENANT} is
// rewritten by TenantFilter::Sql before execution.
const QString TChooseTableFromMapController::SectionsSql =
    QStringLiteral("SELECT Section_ID, Section_Name FROM DinnerSections WHERE {TENANT} AND isActive = 1 "
                   "ORDER BY Section_Name, Section_ID");

// Each active table of the section with the latest dine-in order of the working date that is not closed.
// Occupancy comes from the orders, not from the table's own flag. The status is written out as the index of the
// unsettled orders has it, so each table looks among those orders only.
const QString TChooseTableFromMapController::TablesSql =
    QStringLiteral("SELECT s.Section_ID, s.Section_Name, t.DT_ID, t.DT_Name, t.DT_Seats, "
                   "       CASE WHEN o.Master_ID IS NULL THEN 0 ELSE 1 END AS isOccupied, "
                   "       o.Master_ID AS OrderMaster_ID, o.Financial_Status AS Order_Status, "
                   "       COALESCE(o.Order_Covers, 0) AS Covers, o.Open_DateTime, "
                   "       CAST(FLOOR(EXTRACT(EPOCH FROM (LOCALTIMESTAMP - o.Open_DateTime)) / 60) AS INTEGER) AS "
                   "MinutesSinceOpen, "
                   "       o.Waiter_Name, o.Master_Remarks, o.Order_ItemsQty, o.Value_Net "
                   "FROM DinnerTables t "
                   "JOIN DinnerSections s ON {TENANT:s} AND s.Section_ID = t.Section_ID AND s.isActive = 1 "
                   "LEFT JOIN LATERAL ("
                   "    SELECT om.Master_ID, om.Financial_Status, om.Order_Covers, om.Open_DateTime, om.Waiter_Name, "
                   "           om.Master_Remarks, om.Order_ItemsQty, om.Value_Net "
                   "    FROM OrdersMasterView om "
                   "    WHERE {TENANT:om} AND om.DT_ID = t.DT_ID AND om.Order_Kind = :Order_Kind "
                   "      AND om.Financial_Status <> %1 AND om.Working_Date >= CAST(:Working_Date AS DATE) "
                   "      AND om.Working_Date < CAST(:Working_Date AS DATE) + 1 "
                   "    ORDER BY om.Open_DateTime DESC NULLS LAST, om.Master_ID DESC "
                   "    LIMIT 1) o ON TRUE "
                   "WHERE {TENANT:t} AND t.Section_ID = :Section_ID AND t.isActive = 1 "
                   "ORDER BY t.DT_Name NULLS FIRST, t.DT_ID")
        .arg(SqlLiteral::text(TFinancialStatus::Closed));

// The orders still open on the table, and the table's own flag, which the order engine refuses a new order by.
const QString TChooseTableFromMapController::CheckAlreadyOpenSql =
    QStringLiteral(
        "SELECT (SELECT Count(1) FROM OrdersMaster WHERE {TENANT} AND Working_Date >= CAST(:Working_Date AS DATE) "
        "        AND Working_Date < CAST(:Working_Date AS DATE) + 1 AND DT_ID = :DT_ID AND Order_Kind = :Order_Kind "
        "        AND Financial_Status <> %1) AS Qty, "
        "       (SELECT Count(1) FROM DinnerTables WHERE {TENANT} AND DT_ID = :DT_ID AND isOccupied = 1) "
        "           AS Occupied_Flags")
        .arg(SqlLiteral::text(TFinancialStatus::Closed));

// Looks up the layout column in the current schema, so a database without it gets the generated
// grid instead of a failing layout query. The names are matched in lower case, as PostgreSQL's
// catalog stores unquoted identifiers.
const QString TChooseTableFromMapController::LayoutColumnSql =
    QStringLiteral("SELECT COUNT(*) AS Column_Count FROM information_schema.columns "
                   "WHERE table_schema = current_schema() AND table_name = 'dinnersections' "
                   "AND column_name = 'floor_layout_json'");

// Returns no row for an inactive section or one outside the tenant, which LoadFloorLayoutJson
// turns into an empty string.
const QString TChooseTableFromMapController::LayoutSql =
    QStringLiteral("SELECT Floor_Layout_Json FROM DinnerSections WHERE {TENANT} AND Section_ID = :Section_ID "
                   "AND isActive = 1");

// askPersons may be empty; Confirm then treats the persons question as cancelled.
TChooseTableFromMapController::TChooseTableFromMapController(const TTerminalScope &scope, TControllerPorts ports,
                                                             TAskPersonsCount askPersons, QObject *parent)
    : QObject(parent), m_scope(scope), m_ports(std::move(ports)), m_askPersons(std::move(askPersons))
{}

void TChooseTableFromMapController::tellDatabaseError(const QString &message) const
{
    qCWarning(lcTablePicker).noquote() << "database error:" << message;
    m_ports.tell(message, TMessageKind::Error);
}

// On an error, any sections read so far are dropped, so the caller gets either the full list or an
// empty one.
QList<TDiningSection> TChooseTableFromMapController::LoadSections()
{
    QList<TDiningSection> sections;
    try {
        TSqlStatement q(m_scope.Connection, TenantFilter::Sql(SectionsSql), TenantFilter::Parameters(m_scope.Tenant));
        q.exec();
        while (q.next())
            sections.append({q.largeInt(QStringLiteral("Section_ID")), q.text(QStringLiteral("Section_Name"))});
    } catch (const EDatabaseError &e) {
        tellDatabaseError(e.message());
        sections.clear();
    }
    return sections;
}

// Database errors here are not caught and propagate to the caller; LoadSection calls this inside
// its own try. A missing column, a missing row and an empty value all give an empty string.
QString TChooseTableFromMapController::LoadFloorLayoutJson(qint64 Section_ID)
{
    TSqlStatement column(m_scope.Connection, LayoutColumnSql);
    column.exec();
    if (!column.next() || column.integer(QStringLiteral("Column_Count")) <= 0)
        return QString();
    TSqlStatement q(m_scope.Connection, TenantFilter::Sql(LayoutSql),
                    TenantFilter::Parameters(m_scope.Tenant,
                                             {TDatabaseParameter::LargeInt(QStringLiteral("Section_ID"), Section_ID)}));
    q.exec();
    return q.next() ? q.text(QStringLiteral("Floor_Layout_Json")) : QString();
}

TFloorPlanContent TChooseTableFromMapController::LoadSection(qint64 Section_ID, const QString &Section_Name,
                                                             int clientWidth)
{
    // Selection, chosen table and state map are cleared before anything is read, so a failed or
    // zero-ID load leaves nothing selected.
    m_states.clear();
    m_selectedShapeId = 0;
    m_dtId = 0;
    m_dtName.clear();
    // Kept for the first section too, which is shown without the list being touched.
    m_sectionId = Section_ID;
    m_sectionName = Section_Name;
    // Section ID 0 returns an empty plan without querying.
    if (Section_ID == 0)
        return TFloorPlanContent();

    QList<TFloorLayoutTable> tables;
    QString layout;
    try {
        // The working date is passed as a date, and the SQL matches it as a one-day range from
        // that date to the next.
        TSqlStatement q(
            m_scope.Connection, TenantFilter::Sql(TablesSql),
            TenantFilter::Parameters(
                m_scope.Tenant, {TDatabaseParameter::LargeInt(QStringLiteral("Section_ID"), Section_ID),
                                 TDatabaseParameter::Date(QStringLiteral("Working_Date"), m_scope.WorkingDate().date()),
                                 TDatabaseParameter::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn)}));
        q.exec();
        while (q.next()) {
            TTableState state;
            state.DT_ID = q.largeInt(QStringLiteral("DT_ID"));
            state.DT_Name = q.text(QStringLiteral("DT_Name"));
            state.IsOccupied = q.integer(QStringLiteral("isOccupied")) != 0;
            state.OrderMaster_ID = q.largeInt(QStringLiteral("OrderMaster_ID"));
            state.Order_Status = q.text(QStringLiteral("Order_Status"));
            state.Covers = q.integer(QStringLiteral("Covers"));
            state.Open_DateTime = q.dateTime(QStringLiteral("Open_DateTime"));
            state.Waiter_Name = q.text(QStringLiteral("Waiter_Name"));
            state.Master_Remarks = q.text(QStringLiteral("Master_Remarks"));
            state.Order_ItemsQty = q.integer(QStringLiteral("Order_ItemsQty"));
            state.Value_Net = q.money(QStringLiteral("Value_Net"));
            // StateOf looks shapes up by this key, so shape IDs are treated as table IDs.
            m_states.insert(state.DT_ID, state);
            tables.append({state.DT_ID, state.DT_Name});
        }
        // The layout read shares this try, so a failure there also clears the states and returns
        // an empty plan.
        layout = LoadFloorLayoutJson(Section_ID);
    } catch (const EDatabaseError &e) {
        m_states.clear();
        tellDatabaseError(e.message());
        return TFloorPlanContent();
    }

    // The layout reader gets the tenant, the section and the IDs of the active tables just read.
    FloorLayout::TContext context;
    context.Tenant = m_scope.Tenant;
    context.Section_ID = Section_ID;
    for (const TFloorLayoutTable &table : std::as_const(tables))
        context.ActiveTables.append(table.DT_ID);
    QString refusal;
    // A stored layout is used only when it is not blank and FloorLayout::Read accepts it.
    // Otherwise the refusal is logged with its reason and the section is shown as a grid sized to
    // clientWidth.
    if (!layout.trimmed().isEmpty()) {
        if (std::optional<TFloorPlanContent> plan = FloorLayout::Read(layout, context, &refusal))
            return *plan;
        qCInfo(lcTablePicker).noquote() << "section" << Section_ID << "is shown as a grid: its layout is refused,"
                                        << refusal;
    }
    return FloorLayout::BuildGrid(tables, clientWidth);
}

// Returns a pointer into m_states that stays valid only until the map next changes; an unknown ID
// gives null.
const TTableState *TChooseTableFromMapController::StateOf(qint64 ShapeId) const
{
    const auto it = m_states.constFind(ShapeId);
    return it == m_states.constEnd() ? nullptr : &*it;
}

void TChooseTableFromMapController::TableItemStyle(qint64 ShapeId, QColor &FillColor, QColor &BorderColor,
                                                   QColor &TextColor, int &BorderWidth) const
{
    // Every table gets a one-pixel black border and black text; only the fill depends on its
    // state.
    BorderWidth = 1;
    BorderColor = Qt::black;
    TextColor = Qt::black;
    FillColor = TChooseTableFromMapController::FillColor(StateOf(ShapeId));
}

QColor TChooseTableFromMapController::FillColor(const TTableState *state)
{
    // A free or unknown table is silver; an occupied one is green-yellow while its order is at
    // Check and orange-red otherwise.
    if (!state || !state->IsOccupied)
        return QColor(FreeFill);
    return QColor(isCheck(state->Order_Status) ? CheckFill : OccupiedFill);
}

// Text is left untouched for an unknown shape and keeps its incoming value when DT_Name is empty.
// An occupied table with an open time gets a second line: for example, T4 opened 75 minutes ago
// with 3 covers reads T4, then 1h 15m  3p.
void TChooseTableFromMapController::TableItemCaption(qint64 ShapeId, QString &Text) const
{
    const TTableState *state = StateOf(ShapeId);
    if (!state)
        return;
    if (!state->DT_Name.isEmpty())
        Text = state->DT_Name;
    if (state->IsOccupied && hasOpenTime(state->Open_DateTime)) {
        Text += u'\n' + FormatElapsed(state->Open_DateTime);
        if (state->Covers > 0)
            Text += QStringLiteral("  %1p").arg(state->Covers);
    }
}

QString TChooseTableFromMapController::FormatElapsed(const QDateTime &Open_DateTime) const
{
    if (!hasOpenTime(Open_DateTime))
        return QString();
    // Whole minutes, half a minute to the even one.
    qint64 minutes = qint64(std::nearbyint(double(Open_DateTime.msecsTo(Now())) / 60000.0));
    // An open time later than Now() shows as 0m.
    if (minutes < 0)
        minutes = 0;
    if (minutes < 60)
        return QStringLiteral("%1m").arg(minutes);
    // Minutes are padded to two digits, so 125 minutes becomes 2h 05m.
    return QStringLiteral("%1h %2m").arg(minutes / 60).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Check and Open are matched regardless of case and returned in their constant spelling; any other
// status is shown as stored.
QString TChooseTableFromMapController::StatusText(const TTableState &state)
{
    if (!state.IsOccupied)
        return QStringLiteral("Free");
    if (isCheck(state.Order_Status))
        return TFinancialStatus::Check;
    if (state.Order_Status.compare(TFinancialStatus::Open, Qt::CaseInsensitive) == 0)
        return TFinancialStatus::Open;
    return state.Order_Status;
}

// Same choice as FillColor, except that a free table uses the grey accent.
QColor TChooseTableFromMapController::AccentColor(const TTableState &state)
{
    if (!state.IsOccupied)
        return QColor(FreeAccent);
    return QColor(isCheck(state.Order_Status) ? CheckFill : OccupiedFill);
}

// An unknown shape gets a generic card and a free table a one-line hint. An occupied table gets a
// subtitle with its status, elapsed time and covers, and a body listing the details that are
// present.
TTableInfo TChooseTableFromMapController::TableInfo(qint64 ShapeId) const
{
    TTableInfo info;
    const TTableState *state = StateOf(ShapeId);
    if (!state) {
        info.Title = QStringLiteral("Table");
        info.Subtitle = QStringLiteral("Details not available");
        info.Accent = QColor(FreeAccent);
        return info;
    }
    info.Title = state->DT_Name;
    info.Accent = AccentColor(*state);
    info.Subtitle = StatusText(*state);
    if (!state->IsOccupied) {
        info.Body = QStringLiteral("Tap to select. Confirm to open.");
        return info;
    }
    const QString bullet = QStringLiteral(" \u2022 ");
    if (const QString elapsed = FormatElapsed(state->Open_DateTime); !elapsed.isEmpty())
        info.Subtitle += bullet + elapsed;
    if (state->Covers > 0)
        info.Subtitle += bullet + QStringLiteral("%1p").arg(state->Covers);

    QString body;
    // Each detail line appears only when present. A zero item count, a net value not above a
    // default TMoney, and a zero order ID are left out.
    if (!state->Waiter_Name.isEmpty())
        body += QStringLiteral("Waiter: ") + state->Waiter_Name + u'\n';
    if (state->Order_ItemsQty > 0)
        body += QStringLiteral("Items: %1").arg(state->Order_ItemsQty) + u'\n';
    if (state->Value_Net > TMoney())
        body +=
            QStringLiteral("Net: ") + FormatSettings::FormatMoney(state->Value_Net, m_scope.Currency_Decimals) + u'\n';
    if (state->OrderMaster_ID != 0)
        body += QStringLiteral("Order: #%1").arg(state->OrderMaster_ID) + u'\n';
    QString remarks = state->Master_Remarks.trimmed();
    if (!remarks.isEmpty()) {
        // Long remarks are cut to 119 characters plus an ellipsis, exactly 120 in all; for
        // example, a 200-character remark becomes its first 119 characters and the ellipsis.
        if (remarks.size() > RemarksLength)
            remarks = remarks.left(RemarksLength - 1) + QChar(0x2026);
        body += u'\n' + QStringLiteral("Remarks: ") + remarks;
    }
    info.Body = body;
    return info;
}

// Records the selected shape and resolves it to a table. An unknown shape clears the chosen table,
// so Confirm asks for one.
void TChooseTableFromMapController::SelectionChanged(qint64 ShapeId)
{
    m_selectedShapeId = ShapeId;
    const TTableState *state = StateOf(ShapeId);
    m_dtId = state ? state->DT_ID : 0;
    m_dtName = state ? state->DT_Name : QString();
}

// Returns true only when all of these hold: a section and a table are chosen, the table is free in
// the loaded state, a persons count was given, the choice did not change meanwhile, and the
// database shows neither an open order nor an occupied flag for the table. m_personsQty is stored
// before the database check.
bool TChooseTableFromMapController::Confirm()
{
    if (m_sectionId == 0 || m_dtId == 0) {
        m_ports.tell(QStringLiteral("Please Choose a Table"));
        return false;
    }
    if (const TTableState *state = StateOf(m_selectedShapeId); state && state->IsOccupied) {
        m_ports.tell(QStringLiteral("Table is already occupied!"));
        return false;
    }
    // Only the table chosen when Confirm was pressed is checked and handed back: a plan changed while the persons
    // dialog was open confirms nothing.
    const qint64 sectionId = m_sectionId;
    const qint64 dtId = m_dtId;
    // An empty askPersons callback and a cancelled dialog both give nullopt, and Confirm then
    // returns false without a message.
    const std::optional<int> persons = m_askPersons ? m_askPersons() : std::nullopt;
    if (!persons)
        return false;
    if (m_sectionId != sectionId || m_dtId != dtId) {
        m_ports.tell(QStringLiteral("Please Choose a Table"));
        return false;
    }
    m_personsQty = *persons;

    // Another station may have taken the table since the section was read.
    try {
        TSqlStatement q(
            m_scope.Connection, TenantFilter::Sql(CheckAlreadyOpenSql),
            TenantFilter::Parameters(
                m_scope.Tenant, {TDatabaseParameter::Date(QStringLiteral("Working_Date"), m_scope.WorkingDate().date()),
                                 TDatabaseParameter::LargeInt(QStringLiteral("DT_ID"), m_dtId),
                                 TDatabaseParameter::Integer(QStringLiteral("Order_Kind"), TOrderKind::DineIn)}));
        q.exec();
        // Both counts must be zero. A missing row, any open order on the table for the working
        // date, or a set occupied flag falls through to the occupied message.
        if (q.next() && q.integer(QStringLiteral("Qty")) <= 0 && q.integer(QStringLiteral("Occupied_Flags")) <= 0)
            return true;
    } catch (const EDatabaseError &e) {
        tellDatabaseError(e.message());
        return false;
    }
    m_ports.tell(QStringLiteral("Table is already occupied!"));
    return false;
}
