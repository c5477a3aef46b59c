// The shapes of a floor plan (tables, chairs, plants, walls) in plan coordinates: what the floor-plan viewer draws and
// what a floor layout document reads into; no widgets.
#pragma once

#include <QPointF>
#include <QRectF>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TLightFloorPlanItems;

enum TFloorPlanShapeKind { skRect, skRoundRect, skSquare, skCircle };
enum TFloorPlanRotation { fr0, fr90, fr180, fr270 };

// One shape of the plan, in plan coordinates. The setters of the kind, the size and the bounds tell the
// collection (and so the viewer) at once; the others are stored as they are and show at the next change
// or repaint.
class TLightFloorPlanItem
{
public:
    qint64 ShapeId() const { return m_shapeId; }
    void SetShapeId(qint64 value) { m_shapeId = value; }
    TFloorPlanShapeKind Kind() const { return m_kind; }
    // A square takes the larger side for both.
    void SetKind(TFloorPlanShapeKind value);
    float X() const { return m_x; }
    void SetX(float value) { m_x = value; }
    float Y() const { return m_y; }
    void SetY(float value) { m_y = value; }
    float Width() const { return m_width; }
    void SetWidth(float value);
    float Height() const { return m_height; }
    void SetHeight(float value);
    float CornerRadius() const { return m_cornerRadius; }
    void SetCornerRadius(float value) { m_cornerRadius = value; }
    QString Caption() const { return m_caption; }
    void SetCaption(const QString &value) { m_caption = value; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool value) { m_visible = value; }
    bool Selectable() const { return m_selectable; }
    void SetSelectable(bool value) { m_selectable = value; }
    // "Chair" and "Plant" draw glyphs in place of the shape.
    QString IconName() const { return m_iconName; }
    void SetIconName(const QString &value) { m_iconName = value; }
    // Turns the glyph only; the shape's bounds and its hit test stay as they are.
    TFloorPlanRotation ItemRotation() const { return m_itemRotation; }
    void SetItemRotation(TFloorPlanRotation value) { m_itemRotation = value; }
    int ZOrder() const { return m_zOrder; }
    void SetZOrder(int value) { m_zOrder = value; }

    // (X, Y, X + Width, Y + Height).
    QRectF Bounds() const { return QRectF(m_x, m_y, m_width, m_height); }
    // Normalised first; negative sizes become 0 and a square takes the larger side.
    void SetBounds(const QRectF &rect);
    // Copies every property, without telling anyone.
    void Assign(const TLightFloorPlanItem &source);
    // Whether the plan point lies on the shape. A circle is tested as the circle inscribed in its bounds,
    // also when it is drawn as an ellipse.
    bool HitTestPlan(const QPointF &p) const;

    TLightFloorPlanItems *Collection() const { return m_collection; }
    int Index() const;

private:
    friend class TLightFloorPlanItems;
    explicit TLightFloorPlanItem(TLightFloorPlanItems *collection) : m_collection(collection) {}
    void Changed();

    TLightFloorPlanItems *m_collection = nullptr;
    qint64 m_shapeId = 0;
    TFloorPlanShapeKind m_kind = skRect;
    float m_x = 0;
    float m_y = 0;
    float m_width = 120;
    float m_height = 80;
    float m_cornerRadius = 12;
    QString m_caption;
    bool m_visible = true;
    bool m_selectable = true;
    QString m_iconName;
    TFloorPlanRotation m_itemRotation = fr0;
    int m_zOrder = 0;
};

// The shapes of a plan, in order. OnChange follows every update: an item added, deleted or changed, and the
// end of a batch (BeginUpdate / EndUpdate), which tells once for the whole batch.
class TLightFloorPlanItems
{
public:
    TLightFloorPlanItems() = default;
    ~TLightFloorPlanItems();
    TLightFloorPlanItems(const TLightFloorPlanItems &) = delete;
    TLightFloorPlanItems &operator=(const TLightFloorPlanItems &) = delete;

    TLightFloorPlanItem *Add();
    void Delete(int index);
    void Clear();
    // The shapes replaced by copies of `source`'s, as one update.
    void Assign(const TLightFloorPlanItems &source);
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    int Count() const { return int(m_items.size()); }
    // Null for an index outside the shapes.
    TLightFloorPlanItem *Items(int index) const
    {
        return index >= 0 && index < Count() ? m_items[size_t(index)].get() : nullptr;
    }
    TLightFloorPlanItem *operator[](int index) const { return Items(index); }
    // The first shape with the id, or null.
    TLightFloorPlanItem *FindById(qint64 id) const;

    std::function<void()> OnChange;

private:
    friend class TLightFloorPlanItem;
    void Changed();

    std::vector<std::unique_ptr<TLightFloorPlanItem>> m_items;
    int m_updateCount = 0;
};
