// The floor layout of a dining section: its document (Floor_Layout_Json) read all or nothing, and the automatic grid
// that stands in for a section without one.
#pragma once

#include "core/FloorPlanShapes.h"
#include "core/Tenant.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// One active table of a section, in the order the grid lays them out (by name).
struct TFloorLayoutTable {
    qint64 DT_ID = 0;
    QString DT_Name;
};

// What a section's plan puts on the floor-plan viewer: the plan's size, turn, zoom steps and shapes. Tables are shapes
// whose id is the table's DT_ID; walls, bars and plants have negative ids and cannot be selected.
struct TFloorPlanContent {
    bool FromDocument = false;
    float PlanWidth = 800;
    float PlanHeight = 600;
    TFloorPlanRotation Rotation = fr0;
    QString ZoomSteps = QStringLiteral("1;1.25;1.5;2");
    std::shared_ptr<TLightFloorPlanItems> Shapes = std::make_shared<TLightFloorPlanItems>();
};

namespace FloorLayout {

constexpr int GridMargin = 18;
constexpr int GridPitchX = 188;
constexpr int GridPitchY = 128;
constexpr int GridTableWidth = 170;
constexpr int GridTableHeight = 110;
constexpr int GridCornerRadius = 10;

// Whom a document must belong to: the station's tenant, the section shown and that section's active tables.
struct TContext {
    TTenant Tenant;
    qint64 Section_ID = 0;
    QList<qint64> ActiveTables;
};

// The plan of a layout document, or nothing when any of its rules fails (`refusal` says which, first). A refused
// document changes nothing: the caller lays the tables out as a grid instead.
std::optional<TFloorPlanContent> Read(const QString &json, const TContext &context, QString *refusal = nullptr);

// The automatic grid: the tables in the order given, row by row, as many columns as the viewer's width takes
// (`clientWidth` 0 or less: the viewer has no width yet, four columns). No tables: an empty 800 x 600 plan.
TFloorPlanContent BuildGrid(const QList<TFloorLayoutTable> &tables, int clientWidth);

} // namespace FloorLayout
