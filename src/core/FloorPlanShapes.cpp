/*
 * Holds a plan's shapes in a collection that owns each item through unique_ptr. Items are created
 * only by Add and reach their collection through a back pointer. The size and kind setters call
 * the item's Changed, which forwards to the collection. The collection calls OnChange unless a
 * batch is open. BeginUpdate and EndUpdate nest through a counter, and only the outermost
 * EndUpdate reports, once for the whole batch. The collection's Assign uses that batch to replace
 * every item with copies made by the item's Assign, which itself reports nothing.
 */
#include "core/FloorPlanShapes.h"

#include <algorithm>

void TLightFloorPlanItem::Changed()
{
    // An item has no collection only if it was built with none.
    if (m_collection)
        m_collection->Changed();
}

void TLightFloorPlanItem::SetKind(TFloorPlanShapeKind value)
{
    if (m_kind == value)
        return;
    m_kind = value;
    // For example, a 120 x 80 shape turned square becomes 120 x 120.
    if (m_kind == skSquare) {
        const float side = std::max(m_width, m_height);
        m_width = side;
        m_height = side;
    }
    Changed();
}

void TLightFloorPlanItem::SetWidth(float value)
{
    // A negative width becomes 0.
    m_width = std::max(0.0f, value);
    if (m_kind == skSquare)
        m_height = m_width;
    Changed();
}

void TLightFloorPlanItem::SetHeight(float value)
{
    m_height = std::max(0.0f, value);
    if (m_kind == skSquare)
        m_width = m_height;
    Changed();
}

void TLightFloorPlanItem::SetBounds(const QRectF &rect)
{
    // A rectangle given with right < left or bottom < top is flipped first. From (50, 40) to (10,
    // 10), it becomes x 10, y 10, 40 x 30.
    const double left = std::min(rect.left(), rect.right());
    const double right = std::max(rect.left(), rect.right());
    const double top = std::min(rect.top(), rect.bottom());
    const double bottom = std::max(rect.top(), rect.bottom());
    m_x = float(left);
    m_y = float(top);
    m_width = std::max(0.0f, float(right - left));
    m_height = std::max(0.0f, float(bottom - top));
    if (m_kind == skSquare) {
        const float side = std::max(m_width, m_height);
        m_width = side;
        m_height = side;
    }
    Changed();
}

void TLightFloorPlanItem::Assign(const TLightFloorPlanItem &source)
{
    // The collection pointer is not copied, so the item stays in its own collection.
    m_shapeId = source.m_shapeId;
    m_kind = source.m_kind;
    m_x = source.m_x;
    m_y = source.m_y;
    m_width = source.m_width;
    m_height = source.m_height;
    m_cornerRadius = source.m_cornerRadius;
    m_caption = source.m_caption;
    m_visible = source.m_visible;
    m_selectable = source.m_selectable;
    m_iconName = source.m_iconName;
    m_itemRotation = source.m_itemRotation;
    m_zOrder = source.m_zOrder;
}

bool TLightFloorPlanItem::HitTestPlan(const QPointF &p) const
{
    if (!m_visible)
        return false;
    if (m_kind == skCircle) {
        const double cx = double(m_x) + double(m_width) / 2;
        const double cy = double(m_y) + double(m_height) / 2;
        // Radius is half the smaller side: 120 x 80 gives a circle of radius 40 around (x + 60, y
        // + 40).
        const double r = double(std::min(m_width, m_height)) / 2;
        const double dx = p.x() - cx;
        const double dy = p.y() - cy;
        return dx * dx + dy * dy <= r * r;
    }
    // Half-open: a point on the right or bottom edge is outside.
    return p.x() >= m_x && p.x() < double(m_x) + m_width && p.y() >= m_y && p.y() < double(m_y) + m_height;
}

int TLightFloorPlanItem::Index() const
{
    if (!m_collection)
        return -1;
    // A linear search by address, so the cost grows with the number of shapes.
    for (int i = 0; i < m_collection->Count(); ++i) {
        if (m_collection->Items(i) == this)
            return i;
    }
    return -1;
}

TLightFloorPlanItems::~TLightFloorPlanItems()
{
    OnChange = nullptr;
}

void TLightFloorPlanItems::Changed()
{
    if (m_updateCount == 0 && OnChange)
        OnChange();
}

void TLightFloorPlanItems::EndUpdate()
{
    // An EndUpdate with no open batch is ignored.
    if (m_updateCount > 0 && --m_updateCount == 0)
        Changed();
}

TLightFloorPlanItem *TLightFloorPlanItems::Add()
{
    m_items.push_back(std::unique_ptr<TLightFloorPlanItem>(new TLightFloorPlanItem(this)));
    TLightFloorPlanItem *item = m_items.back().get();
    Changed();
    return item;
}

void TLightFloorPlanItems::Delete(int index)
{
    if (index < 0 || index >= Count())
        return;
    // Erasing destroys the item, so any pointer to it held elsewhere is no longer valid.
    m_items.erase(m_items.begin() + index);
    Changed();
}

void TLightFloorPlanItems::Clear()
{
    if (m_items.empty())
        return;
    // Batched so that clearing reports once.
    BeginUpdate();
    m_items.clear();
    EndUpdate();
}

void TLightFloorPlanItems::Assign(const TLightFloorPlanItems &source)
{
    // Without this guard, clearing would destroy the very items about to be copied.
    if (&source == this)
        return;
    BeginUpdate();
    m_items.clear();
    for (const auto &item : source.m_items)
        Add()->Assign(*item);
    EndUpdate();
}

TLightFloorPlanItem *TLightFloorPlanItems::FindById(qint64 id) const
{
    for (const auto &item : m_items) {
        // Returns the first match. Shapes never given an id all share 0.
        if (item->ShapeId() == id)
            return item.get();
    }
    return nullptr;
}
