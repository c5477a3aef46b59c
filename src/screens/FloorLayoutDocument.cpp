/*
 * Reads a section's floor-layout JSON into floor-plan content on an all-or-nothing basis, and
 * builds a grid layout for sections that have no layout document. TDocumentReader gives strict
 * typed access to members and keeps only the first refusal. Read checks the owner ids against the
 * context, then the plan's size and rotation, then each item in turn, and adds shapes as it goes.
 * At the end it requires that every active table is named exactly once. Any failed rule returns
 * nullopt and drops the content built so far. BuildGrid places tables row by row on fixed pitches.
 */
#include "screens/FloorLayoutDocument.h"

#include "api/CorvaneJsonSafe.h"

#include <QSet>
#include <cmath>
#include <limits>

namespace {

// The largest 32-bit signed integer, as a double; the plan size and corner radius must not exceed
// it.
constexpr double LargestSize = 2147483647.0;

// The document is read member by member; the first rule that fails refuses it. Member names are exact.
class TDocumentReader
{
public:
    // With a null refusal pointer, refusals are dropped silently.
    explicit TDocumentReader(QString *refusal) : m_refusal(refusal) {}

    void refuse(const QString &why)
    {
        // A refusal that is already set is never overwritten, so the caller sees the first rule
        // that failed.
        if (m_refusal && m_refusal->isEmpty())
            *m_refusal = why;
    }

    // Returns null for a non-object or a missing member, and the name is matched exactly.
    static const TJson *member(const TJson &object, const char *name)
    {
        if (!object.is_object())
            return nullptr;
        const auto it = object.find(name);
        return it == object.end() ? nullptr : &*it;
    }

    // A JSON number written as a whole number that fits 64 bits.
    static std::optional<qint64> integer(const TJson *value)
    {
        if (!value)
            return std::nullopt;
        // Unsigned values above the qint64 maximum are refused. Only the integer kinds are
        // accepted; anything else, including a string, gives nothing.
        if (value->is_number_unsigned()) {
            const quint64 v = value->get<quint64>();
            if (v > quint64(std::numeric_limits<qint64>::max()))
                return std::nullopt;
            return qint64(v);
        }
        if (value->is_number_integer())
            return value->get<qint64>();
        return std::nullopt;
    }

    // A whole number above 0 that fits 64 bits: a JSON number written with digits only, or a string of digits.
    static std::optional<qint64> positiveId(const TJson *value)
    {
        if (!value)
            return std::nullopt;
        std::optional<qint64> id;
        if (value->is_string()) {
            const QString text = QString::fromStdString(value->get_ref<const std::string &>());
            if (text.isEmpty())
                return std::nullopt;
            // Accepts only ASCII digits: "+5", " 5", "-1" and "5.0" are refused. Digits too long
            // for qint64 fail toLongLong and give nothing.
            for (QChar c : text) {
                if (c < u'0' || c > u'9')
                    return std::nullopt;
            }
            bool ok = false;
            const qint64 v = text.toLongLong(&ok);
            if (ok)
                id = v;
        } else {
            id = integer(value);
        }
        // Zero is refused for both strings and numbers.
        if (!id || *id <= 0)
            return std::nullopt;
        return id;
    }

    // A JSON number (never a string), finite.
    static std::optional<double> number(const TJson *value)
    {
        // Whole numbers are accepted too; NaN and infinities are refused.
        if (!value || !value->is_number())
            return std::nullopt;
        const double v = value->get<double>();
        if (!std::isfinite(v))
            return std::nullopt;
        return v;
    }

    // A JSON string; anything else reads as empty.
    static QString string(const TJson *value)
    {
        return value && value->is_string() ? QString::fromStdString(value->get_ref<const std::string &>()) : QString();
    }

private:
    QString *m_refusal;
};

bool sidesEqual(double w, double h)
{
    // The allowed difference is 1e-12 of the smaller side, but never below 1e-12. Sides 100 and
    // 100.00000000005 differ by 5e-11, which is within 1e-10, so they count as equal.
    return std::fabs(w - h) <= std::max(std::min(w, h) * 0.000000000001, 0.000000000001);
}

} // namespace

namespace FloorLayout {

std::optional<TFloorPlanContent> Read(const QString &json, const TContext &context, QString *refusal)
{
    TDocumentReader r(refusal);
    using R = TDocumentReader;
    auto fail = [&r](const QString &why) -> std::optional<TFloorPlanContent> {
        r.refuse(why);
        return std::nullopt;
    };
    const QString text = json.trimmed();
    if (text.isEmpty())
        return fail(QStringLiteral("the document is empty"));
    QString why;
    // The parser's reason is appended to the refusal text.
    const std::optional<TJson> parsed = CorvaneJsonSafe::ParseJson(text, &why);
    if (!parsed)
        return fail(QStringLiteral("the document is not JSON: %1").arg(why));
    const TJson &doc = *parsed;
    if (!doc.is_object())
        return fail(QStringLiteral("the document is not an object"));

    const struct {
        const char *name;
        qint64 expected;
    } owners[] = {{"Customer_ID", context.Tenant.CustomerId},
                  {"Restaurant_ID", context.Tenant.RestaurantId},
                  {"Outlet_ID", context.Tenant.OutletId},
                  {"Section_ID", context.Section_ID}};
    // Each owner id may be a digit string or a whole number, so "12" and 12 both match outlet 12.
    // An expected id of 0 can never match.
    for (const auto &owner : owners) {
        const std::optional<qint64> id = R::positiveId(R::member(doc, owner.name));
        if (!id || *id != owner.expected)
            return fail(QStringLiteral("%1 is not this station's").arg(QLatin1String(owner.name)));
    }

    const TJson *plan = R::member(doc, "plan");
    if (!plan || !plan->is_object())
        return fail(QStringLiteral("plan is not an object"));
    const std::optional<double> planWidth = R::number(R::member(*plan, "width"));
    const std::optional<double> planHeight = R::number(R::member(*plan, "height"));
    // Both plan sides must be between 1 and LargestSize; fractions are allowed.
    if (!planWidth || *planWidth < 1 || *planWidth > LargestSize)
        return fail(QStringLiteral("plan.width is out of range"));
    if (!planHeight || *planHeight < 1 || *planHeight > LargestSize)
        return fail(QStringLiteral("plan.height is out of range"));
    const std::optional<qint64> rotation = R::integer(R::member(*plan, "rotation"));
    if (!rotation || *rotation < 0 || *rotation > 3)
        return fail(QStringLiteral("plan.rotation is not 0 to 3"));

    const TJson *items = R::member(doc, "items");
    if (!items || !items->is_array())
        return fail(QStringLiteral("items is not an array"));

    // ids catches items that reuse an id whatever their role, and tablesNamed catches a table that
    // is placed twice.
    const QSet<qint64> activeTables(context.ActiveTables.cbegin(), context.ActiveTables.cend());
    QSet<qint64> ids;
    QSet<qint64> tablesNamed;
    TFloorPlanContent content;
    content.FromDocument = true;
    content.PlanWidth = float(*planWidth);
    content.PlanHeight = float(*planHeight);
    content.Rotation = TFloorPlanRotation(*rotation);
    content.ZoomSteps = R::string(R::member(*plan, "zoomSteps"));
    // Shapes points to the list created with the content, and shapes are added to it as each item
    // passes its checks.
    TLightFloorPlanItems &shapes = *content.Shapes;

    int index = 0;
    for (const TJson &item : *items) {
        // Used as the prefix of every item refusal, for example "items[3].id is used twice".
        const QString at = QStringLiteral("items[%1]").arg(index++);
        if (!item.is_object())
            return fail(at + QStringLiteral(" is not an object"));
        const std::optional<qint64> id = R::positiveId(R::member(item, "id"));
        if (!id)
            return fail(at + QStringLiteral(".id is not a positive id"));
        if (ids.contains(*id))
            return fail(at + QStringLiteral(".id is used twice"));
        ids.insert(*id);

        const QString role = R::string(R::member(item, "role"));
        const bool interactive = role == QLatin1String("interactive");
        // Only the three known roles are allowed, and only interactive items become selectable
        // tables.
        if (!interactive && role != QLatin1String("infrastructure") && role != QLatin1String("decorative"))
            return fail(at + QStringLiteral(".role is unknown"));

        const QString kindText = R::string(R::member(item, "kind"));
        TFloorPlanShapeKind kind;
        if (kindText == QLatin1String("rect"))
            kind = skRect;
        else if (kindText == QLatin1String("roundrect"))
            kind = skRoundRect;
        else if (kindText == QLatin1String("square"))
            kind = skSquare;
        else if (kindText == QLatin1String("circle"))
            kind = skCircle;
        else
            return fail(at + QStringLiteral(".kind is unknown"));

        const std::optional<double> x = R::number(R::member(item, "x"));
        const std::optional<double> y = R::number(R::member(item, "y"));
        if (!x || *x < 0 || !y || *y < 0)
            return fail(at + QStringLiteral(" is not placed on the plan"));
        const std::optional<double> w = R::number(R::member(item, "w"));
        const std::optional<double> h = R::number(R::member(item, "h"));
        // Example: on a plan 800 wide an item at x 700 may be at most 100 wide, so that the item
        // stays inside the plan.
        if (!w || *w < 1 || *w > *planWidth - *x)
            return fail(at + QStringLiteral(".w does not fit the plan"));
        if (!h || *h < 1 || *h > *planHeight - *y)
            return fail(at + QStringLiteral(".h does not fit the plan"));
        if ((kind == skSquare || kind == skCircle) && !sidesEqual(*w, *h))
            return fail(at + QStringLiteral(" has unequal sides"));
        // The corner radius is required for every kind, including rect.
        const std::optional<double> cornerRadius = R::number(R::member(item, "cornerRadius"));
        if (!cornerRadius || *cornerRadius < 0 || *cornerRadius > LargestSize)
            return fail(at + QStringLiteral(".cornerRadius is missing or out of range"));
        const std::optional<qint64> z = R::integer(R::member(item, "z"));
        if (!z || *z < std::numeric_limits<qint32>::min() || *z > std::numeric_limits<qint32>::max())
            return fail(at + QStringLiteral(".z is not a 32-bit integer"));
        const TJson *visible = R::member(item, "visible");
        if (!visible || !visible->is_boolean())
            return fail(at + QStringLiteral(".visible is not true or false"));

        // Because item ids are unique and positive, the negated ids differ from each other and
        // from every table's positive DT_ID.
        qint64 shapeId = -*id; // walls, bars and plants never meet a table's id
        if (interactive) {
            const std::optional<qint64> table = R::positiveId(R::member(item, "DT_ID"));
            // A table shape must name an active table of this section, name it only once and be
            // visible.
            if (!table || !activeTables.contains(*table))
                return fail(at + QStringLiteral(".DT_ID is not an active table of the section"));
            if (tablesNamed.contains(*table))
                return fail(at + QStringLiteral(".DT_ID names a table twice"));
            if (!visible->get<bool>())
                return fail(at + QStringLiteral(" is a hidden table"));
            tablesNamed.insert(*table);
            shapeId = *table;
        }

        // Unlike plan.rotation, an item's rot that is missing or outside 0 to 3 falls back to fr0
        // instead of refusing the document.
        const std::optional<qint64> rot = R::integer(R::member(item, "rot"));
        TLightFloorPlanItem *shape = shapes.Add();
        shape->SetShapeId(shapeId);
        shape->SetSelectable(interactive);
        shape->SetKind(kind);
        shape->SetBounds(QRectF(*x, *y, *w, *h));
        // The radius is clamped to the shorter side: 50 on a 30 x 40 shape gives 30.
        shape->SetCornerRadius(float(std::min({*cornerRadius, *w, *h})));
        shape->SetCaption(R::string(R::member(item, "caption")));
        shape->SetIconName(R::string(R::member(item, "icon")));
        shape->SetItemRotation(rot && *rot >= 0 && *rot <= 3 ? TFloorPlanRotation(*rot) : fr0);
        shape->SetVisible(visible->get<bool>());
        shape->SetZOrder(int(*z));
    }
    // Each named table is active and distinct, so equal counts mean every active table was placed.
    // A section with no active tables is always refused and gets the grid instead.
    if (tablesNamed.isEmpty() || tablesNamed.size() != activeTables.size())
        return fail(QStringLiteral("the tables named are not the section's active tables"));
    return content;
}

TFloorPlanContent BuildGrid(const QList<TFloorLayoutTable> &tables, int clientWidth)
{
    TFloorPlanContent content;
    if (tables.isEmpty())
        return content; // an empty 800 x 600 plan
    // Example: width 800 gives (800 - 18) / 188 = 4 columns, and width 100 gives 0, which is
    // raised to 1.
    const int columns = clientWidth > 0 ? std::max(1, (clientWidth - GridMargin) / GridPitchX) : 4;
    int largestX = 0;
    int largestY = 0;
    for (int n = 0; n < tables.size(); ++n) {
        // Table n goes to column n % columns and row n / columns. With four columns the fifth
        // table (n 4) starts row two at 18, 146.
        const int x = GridMargin + (n % columns) * GridPitchX;
        const int y = GridMargin + (n / columns) * GridPitchY;
        TLightFloorPlanItem *shape = content.Shapes->Add();
        shape->SetShapeId(tables[n].DT_ID);
        shape->SetKind(skRoundRect);
        shape->SetBounds(QRectF(x, y, GridTableWidth, GridTableHeight));
        shape->SetCornerRadius(GridCornerRadius);
        shape->SetCaption(tables[n].DT_Name);
        shape->SetVisible(true);
        shape->SetZOrder(n);
        largestX = std::max(largestX, x);
        largestY = std::max(largestY, y);
    }
    // Both sides are at least 300. Five tables in four columns give 582 + 170 + 18 = 770 wide, and
    // 146 + 110 + 18 = 274, raised to 300, high.
    content.PlanWidth = float(std::max(300, largestX + GridTableWidth + GridMargin));
    content.PlanHeight = float(std::max(300, largestY + GridTableHeight + GridMargin));
    return content;
}

} // namespace FloorLayout
