/*
 * Draws a floor plan of items, shapes or icon glyphs with captions, over a cached background, and
 * turns mouse and wheel input into zoom, pan, selection, clicks and long presses. Plan points
 * become view points by rotating them with the plan, multiplying by the zoom and adding the pan;
 * ViewToPlan undoes the same steps for hit-testing. A change to the item list reaches
 * ContentChanged, then PlanSizeChanged, which recomputes the automatic plan size and refits the
 * view unless the user has zoomed since the last fit. Painting draws the background cache, then
 * the visible items in ZOrder, then the selection marker. A press records the shape under it and
 * either starts a pan or arms the gesture clock for a long press.
 */
#include "controls/LightFloorPlanViewer.h"

#include "controls/TouchControlsCommon.h"

#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

// How close a zoom must come to a step to count as having reached it.
constexpr double StepTolerance = 0.000001;
// The number of fitted captions kept; a plan shows a few hundred at most.
constexpr int CaptionFitCacheLimit = 4096;

// Starting colours: the fill each item gets before OnGetItemStyle may change it, and the initial
// selection marker colour.
constexpr QRgb DefaultFillColor = vclColor(0x808080);
constexpr QRgb DefaultMarkerColor = vclColor(0x800000);

// Windows' MulDiv: n x numerator / denominator rounded half away from zero.
int mulDiv(int n, int numerator, int denominator)
{
    // The product is taken in 64 bits so a large n times the numerator cannot overflow; mulDiv(5,
    // 144, 96) is (720 + 48) / 96 = 8, and mulDiv(-5, 144, 96) is -8.
    const qint64 product = qint64(n) * numerator;
    const qint64 half = denominator / 2;
    return int(product >= 0 ? (product + half) / denominator : -((-product + half) / denominator));
}

// Rounds to the nearest integer, ties to even (the default floating-point rounding mode).
int roundEven(double value)
{
    // Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4.
    return int(std::nearbyint(value));
}

// Moves `r` inside `inner`: onto its left and top edges first, then back from its right and bottom ones.
QRect shiftInside(QRect r, const QRect &inner)
{
    if (r.left() < inner.left())
        r.moveLeft(inner.left());
    if (r.top() < inner.top())
        r.moveTop(inner.top());
    // For a rectangle wider or taller than `inner`, this second pass wins: a 120-wide rectangle at
    // x 10 in a 100-wide area at x 0 ends at x -20, flush with the right edge.
    if (r.x() + r.width() > inner.x() + inner.width())
        r.moveLeft(inner.x() + inner.width() - r.width());
    if (r.y() + r.height() > inner.y() + inner.height())
        r.moveTop(inner.y() + inner.height() - r.height());
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------------------------------
// Viewer

TLightFloorPlanViewer::TLightFloorPlanViewer(QWidget *AOwner)
    : QWidget(AOwner), m_zoomStepsText(QStringLiteral("1;1.25;1.5;2")), m_selectionMarkerColor(DefaultMarkerColor),
      m_clock(std::make_unique<TTimerGestureClock>())
{
    // PaintPlan covers the whole widget, either with a cache of the widget's size or with a fill
    // of the colour, so Qt need not erase first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
    // Captions start in the widget's own font until SetCaptionFont replaces it.
    m_captionFont = font();
    // The default step text is parsed here so m_zoomSteps agrees with m_zoomStepsText from the
    // start.
    m_zoomSteps = ParseZoomSteps(m_zoomStepsText);
    // Every change the item list reports goes through ContentChanged, which may resize the plan
    // and refit the view.
    m_items.OnChange = [this] { ContentChanged(); };
}

TLightFloorPlanViewer::~TLightFloorPlanViewer()
{
    // Detached first, so a change the item list reports while its members are destroyed no longer
    // reaches this viewer.
    m_items.OnChange = nullptr;
    // Stops a pending long-press deadline before the members it would touch are destroyed.
    m_clock->disarm();
}

// ---- Properties
// ------------------------------------------------------------------------------------------------------

void TLightFloorPlanViewer::SetPlanWidth(float value)
{
    // A negative size becomes 0; a change within SameValue's tolerance neither resizes nor refits.
    value = std::max(0.0f, value);
    if (SameValue(value, m_planWidth))
        return;
    m_planWidth = value;
    PlanSizeChanged();
}

void TLightFloorPlanViewer::SetPlanHeight(float value)
{
    value = std::max(0.0f, value);
    if (SameValue(value, m_planHeight))
        return;
    m_planHeight = value;
    PlanSizeChanged();
}

void TLightFloorPlanViewer::SetAutoPlanSize(bool value)
{
    if (m_autoPlanSize == value)
        return;
    m_autoPlanSize = value;
    PlanSizeChanged();
}

void TLightFloorPlanViewer::SetZoom(double value)
{
    // Zooms about the middle of the widget, so the plan point at its centre stays in place.
    SetZoomAt(QPoint(width() / 2, height() / 2), value);
}

void TLightFloorPlanViewer::SetPlanRotation(TFloorPlanRotation value)
{
    if (m_planRotation == value)
        return;
    m_planRotation = value;
    // With automatic fitting on, a rotation refits and recentres the plan; otherwise zoom and pan
    // stay as they were and only the background and the paint are renewed.
    if (m_autoZoomToFitOnContentChange) {
        ZoomToFit();
        return;
    }
    InvalidateBackground();
    update();
    Q_EMIT OnViewChanged();
}

void TLightFloorPlanViewer::SetZoomSteps(const QString &value)
{
    if (m_zoomStepsText == value)
        return;
    m_zoomStepsText = value;
    // Only the list changes here; the current zoom stays until the next zoom call picks a step
    // from it.
    m_zoomSteps = ParseZoomSteps(value);
}

void TLightFloorPlanViewer::SetBackgroundImage(const QImage &value)
{
    // BackgroundChanged drops the cache and, in automatic size mode, takes the plan size from the
    // new image.
    m_backgroundImage = value;
    BackgroundChanged();
}

void TLightFloorPlanViewer::SetBackgroundLayout(TBackgroundLayout value)
{
    if (m_backgroundLayout == value)
        return;
    m_backgroundLayout = value;
    InvalidateBackground();
    update();
}

void TLightFloorPlanViewer::SetShowCaptions(bool value)
{
    m_showCaptions = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionFont(const QFont &value)
{
    m_captionFont = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionPosition(TFloorPlanCaptionPosition value)
{
    m_captionPosition = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionOffset(const QPoint &value)
{
    m_captionOffset = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionBackground(bool value)
{
    m_captionBackground = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionBackgroundColor(const QColor &value)
{
    m_captionBackgroundColor = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionScaleWithZoom(bool value)
{
    m_captionScaleWithZoom = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionAutoFit(bool value)
{
    m_captionAutoFit = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionMinSize(int value)
{
    m_captionMinSize = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionMaxSize(int value)
{
    m_captionMaxSize = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionFitPadding(int value)
{
    m_captionFitPadding = value;
    update();
}

void TLightFloorPlanViewer::SetCaptionUseEllipsis(bool value)
{
    m_captionUseEllipsis = value;
    update();
}

void TLightFloorPlanViewer::SetSelectionEnabled(bool value)
{
    m_selectionEnabled = value;
    update();
}

void TLightFloorPlanViewer::SetSelectedShapeId(qint64 value)
{
    if (value == m_selectedShapeId)
        return;
    // A non-zero id must name a visible, selectable item; any other id is ignored without a
    // signal, and the selection stays as it was.
    if (value != 0) {
        const TLightFloorPlanItem *item = m_items.FindById(value);
        if (!item || !item->Visible() || !item->Selectable())
            return;
    }
    m_selectedShapeId = value;
    update();
    // Emitted only on a real change, since an equal id returned at the top.
    Q_EMIT OnSelectionChanged(value);
}

void TLightFloorPlanViewer::SetSelectionMarkerStyle(TSelectionMarkerStyle value)
{
    m_selectionMarkerStyle = value;
    update();
}

void TLightFloorPlanViewer::SetSelectionMarkerColor(const QColor &value)
{
    m_selectionMarkerColor = value;
    update();
}

void TLightFloorPlanViewer::SetSelectionMarkerWidth(int value)
{
    m_selectionMarkerWidth = value;
    update();
}

void TLightFloorPlanViewer::SetSelectionMarkerPadding(int value)
{
    m_selectionMarkerPadding = value;
    update();
}

void TLightFloorPlanViewer::SetSelectionCornerTick(int value)
{
    m_selectionCornerTick = value;
    update();
}

void TLightFloorPlanViewer::SetColor(const QColor &value)
{
    m_color = value;
    InvalidateBackground();
    update();
}

QMenu *TLightFloorPlanViewer::PopupMenu() const
{
    return m_popupMenu;
}

void TLightFloorPlanViewer::SetPopupMenu(QMenu *value)
{
    m_popupMenu = value;
}

void TLightFloorPlanViewer::SetPan(const QPointF &value)
{
    m_pan = value;
    update();
}

TLightFloorPlanItem *TLightFloorPlanViewer::SelectedItem() const
{
    // An id of 0 means no selection; an id whose item is gone also yields null through FindById.
    return m_selectedShapeId == 0 ? nullptr : m_items.FindById(m_selectedShapeId);
}

void TLightFloorPlanViewer::SetGestureClock(std::unique_ptr<TGestureClock> clock)
{
    // A null clock is ignored, so m_clock stays usable for PressAt and the mouse handlers.
    if (!clock)
        return;
    // The old clock is disarmed before it is replaced so its deadline cannot still call
    // LongPressDue.
    m_clock->disarm();
    m_clock = std::move(clock);
}

// ---- Geometry
// --------------------------------------------------------------------------------------------------------

bool TLightFloorPlanViewer::SameValue(double a, double b)
{
    // The tolerance is one ten-thousandth of the smaller magnitude, but at least 0.0001: 1.0 and
    // 1.00005 are the same, as are 1000 and 1000.05 (tolerance 0.1).
    const double epsilon = std::max(std::min(std::fabs(a), std::fabs(b)) * 0.0001, 0.0001);
    return std::fabs(a - b) <= epsilon;
}

QList<double> TLightFloorPlanViewer::ParseZoomSteps(const QString &text)
{
    QString separated = text;
    // Commas and any whitespace become separators, so "1, 1.5 2" splits into three values.
    for (QChar &c : separated) {
        if (c == u',' || c.isSpace())
            c = u';';
    }
    QList<double> steps;
    const QStringList parts = separated.split(u';');
    for (const QString &part : parts) {
        const QString trimmed = part.trimmed();
        if (trimmed.isEmpty())
            continue;
        bool ok = false;
        const double value = trimmed.toDouble(&ok); // the C locale: a point, no grouping
        // Text that does not parse, infinities, NaN, zero and negative values are dropped.
        if (ok && std::isfinite(value) && value > 0)
            steps.append(value);
    }
    // The step 1.0 is added when missing, so the steps include the plain scale unless a close
    // value removes it.
    if (!steps.contains(1.0))
        steps.append(1.0);
    std::sort(steps.begin(), steps.end());
    // Walking from the end lets removeAt leave the unvisited entries in place; steps below 1 and
    // near-duplicates of the previous step go, so "0.5;2;1;2.00001" becomes 1 and 2.
    for (qsizetype i = steps.size() - 1; i >= 0; --i) {
        if (steps[i] < 1.0 || (i > 0 && SameValue(steps[i], steps[i - 1])))
            steps.removeAt(i);
    }
    return steps;
}

QSizeF TLightFloorPlanViewer::RotatedPlanSize() const
{
    // A quarter turn swaps the plan's width and height in the view.
    if (m_planRotation == fr90 || m_planRotation == fr270)
        return QSizeF(m_planHeight, m_planWidth);
    return QSizeF(m_planWidth, m_planHeight);
}

QPointF TLightFloorPlanViewer::RotatePoint(const QPointF &p) const
{
    const double w = m_planWidth;
    const double h = m_planHeight;
    switch (m_planRotation) {
    case fr90:
        // For a 200 x 100 plan turned 90 degrees, the plan point (10, 20) lands at (80, 10) in the
        // 100 x 200 rotated space.
        return QPointF(h - p.y(), p.x());
    case fr180:
        return QPointF(w - p.x(), h - p.y());
    case fr270:
        return QPointF(p.y(), w - p.x());
    case fr0:
        break;
    }
    return p;
}

QPointF TLightFloorPlanViewer::UnrotatePoint(const QPointF &p) const
{
    const double w = m_planWidth;
    const double h = m_planHeight;
    switch (m_planRotation) {
    case fr90:
        // The inverse of RotatePoint for each rotation: the rotated point (80, 10) of the same 200
        // x 100 plan returns to (10, 20).
        return QPointF(p.y(), h - p.x());
    case fr180:
        return QPointF(w - p.x(), h - p.y());
    case fr270:
        return QPointF(w - p.y(), p.x());
    case fr0:
        break;
    }
    return p;
}

QPointF TLightFloorPlanViewer::PlanToView(const QPointF &p) const
{
    // View point = rotated plan point times the zoom, plus the pan offset in view pixels.
    return RotatePoint(p) * m_zoom + m_pan;
}

QPointF TLightFloorPlanViewer::ViewToPlan(const QPointF &p) const
{
    // A zoom of zero or less cannot be divided out, so every view point maps to the plan origin.
    if (m_zoom <= 0)
        return QPointF(0, 0);
    return UnrotatePoint((p - m_pan) / m_zoom);
}

QRect TLightFloorPlanViewer::PlanRectToView(const QRectF &r) const
{
    // All four corners are transformed because a rotation changes which plan corner ends up at the
    // top left of the view.
    const QPointF corners[] = {PlanToView(r.topLeft()), PlanToView(QPointF(r.right(), r.top())),
                               PlanToView(QPointF(r.left(), r.bottom())), PlanToView(r.bottomRight())};
    double left = corners[0].x(), right = left, top = corners[0].y(), bottom = top;
    for (const QPointF &c : corners) {
        left = std::min(left, c.x());
        right = std::max(right, c.x());
        top = std::min(top, c.y());
        bottom = std::max(bottom, c.y());
    }
    // The edges are rounded rather than the size, so neighbouring shapes share edges: a left of
    // 10.5 and a right of 20.5 give x 10 and width 10.
    const int l = roundEven(left), t = roundEven(top), rr = roundEven(right), b = roundEven(bottom);
    return QRect(l, t, rr - l, b - t);
}

int TLightFloorPlanViewer::DpiScale(int value) const
{
    // A device that reports no DPI is treated as 96, which leaves values unscaled.
    int dpi = logicalDpiX();
    if (dpi <= 0)
        dpi = 96;
    // Scales from 96 DPI: 8 pixels at 144 DPI becomes 12.
    return mulDiv(value, dpi, 96);
}

void TLightFloorPlanViewer::UpdateAutoPlanSize()
{
    if (!m_autoPlanSize)
        return;
    // In automatic mode a usable background image sets the plan size to its pixel size, whatever
    // the items are.
    if (!m_backgroundImage.isNull() && m_backgroundImage.width() > 0 && m_backgroundImage.height() > 0) {
        m_planWidth = float(m_backgroundImage.width());
        m_planHeight = float(m_backgroundImage.height());
        return;
    }
    bool any = false;
    double right = 0, bottom = 0;
    for (int i = 0; i < m_items.Count(); ++i) {
        const TLightFloorPlanItem *item = m_items[i];
        if (!item->Visible())
            continue;
        // Without an image, the plan reaches the furthest right and bottom edges of the visible
        // items plus a 40-unit margin, and is at least 1 x 1.
        const double r = double(item->X()) + item->Width();
        const double b = double(item->Y()) + item->Height();
        right = any ? std::max(right, r) : r;
        bottom = any ? std::max(bottom, b) : b;
        any = true;
    }
    // With no visible item the previous size stays; Clear sets it to zero itself.
    if (!any)
        return;
    m_planWidth = float(std::max(1.0, right + 40));
    m_planHeight = float(std::max(1.0, bottom + 40));
}

double TLightFloorPlanViewer::ComputeFitZoom() const
{
    const QSizeF plan = RotatedPlanSize();
    // An empty plan or a widget without area fits at the plain scale 1.0.
    if (plan.width() <= 0 || plan.height() <= 0 || width() <= 0 || height() <= 0)
        return 1.0;
    // The tighter of the two axes decides: a 1600 x 600 plan in an 800 x 600 widget gives min(0.5,
    // 1.0) = 0.5, scaled by FitMargin.
    const double fit = std::min(width() / plan.width(), height() / plan.height()) * FitMargin;
    return std::max(0.01, fit);
}

qint64 TLightFloorPlanViewer::ShapeAtPoint(const QPoint &viewPt)
{
    // The plan size is brought up to date first because unrotating a view point depends on the
    // plan's width and height.
    UpdateAutoPlanSize();
    const QPointF p = ViewToPlan(QPointF(viewPt));
    const TLightFloorPlanItem *best = nullptr;
    for (int i = 0; i < m_items.Count(); ++i) {
        const TLightFloorPlanItem *item = m_items[i];
        if (!item->Visible() || !item->Selectable() || !item->HitTestPlan(p))
            continue;
        // Ties go to the later shape, the one drawn on top.
        if (!best || item->ZOrder() >= best->ZOrder())
            best = item;
    }
    // 0 means no visible, selectable shape contains the point.
    return best ? best->ShapeId() : 0;
}

// ---- View
// ------------------------------------------------------------------------------------------------------------

void TLightFloorPlanViewer::Clear()
{
    m_items.Clear();
    // Plan size is cleared in automatic mode because UpdateAutoPlanSize keeps the old size when no
    // item is visible.
    if (m_autoPlanSize) {
        m_planWidth = 0;
        m_planHeight = 0;
    }
    ClearSelection();
    // ResetView also turns the plan back to fr0 and refits, which emits OnViewChanged.
    ResetView();
    InvalidateBackground();
    update();
}

void TLightFloorPlanViewer::ZoomToFit()
{
    UpdateAutoPlanSize();
    m_fitZoom = ComputeFitZoom();
    m_zoom = m_fitZoom;
    const QSizeF plan = RotatedPlanSize();
    // Centres the rotated plan: a 400 x 200 plan at zoom 1.5 in an 800 x 600 widget takes 600 x
    // 300 pixels and gets the pan (100, 150).
    m_pan = QPointF((width() - plan.width() * m_zoom) / 2, (height() - plan.height() * m_zoom) / 2);
    // A fit clears the flag that SetZoomAt sets, so content changes refit again until the user
    // next zooms.
    m_userAdjustedView = false;
    InvalidateBackground();
    update();
    Q_EMIT OnViewChanged();
}

void TLightFloorPlanViewer::ResetView()
{
    m_planRotation = fr0;
    ZoomToFit();
}

void TLightFloorPlanViewer::RotateCW()
{
    // Adding 1 turns clockwise through the four rotations; adding 3 is one step back without a
    // negative remainder.
    m_planRotation = TFloorPlanRotation((int(m_planRotation) + 1) % 4);
    ZoomToFit();
}

void TLightFloorPlanViewer::RotateCCW()
{
    m_planRotation = TFloorPlanRotation((int(m_planRotation) + 3) % 4);
    ZoomToFit();
}

void TLightFloorPlanViewer::SetZoomAt(const QPoint &FocusViewPt, double value)
{
    UpdateAutoPlanSize();
    m_fitZoom = ComputeFitZoom();
    // The zoom is held at or above the fit zoom, so zooming out stops where the whole plan is
    // visible.
    double zoom = std::max(value, m_fitZoom);
    // The largest step wins over the fit zoom, so a plan that fits above it zooms out here.
    if (!m_zoomSteps.isEmpty())
        zoom = std::min(zoom, m_zoomSteps.last());
    // A zoom within tolerance of the current one changes nothing and emits nothing.
    if (SameValue(zoom, m_zoom))
        return;
    const QPointF focus(FocusViewPt);
    // The plan point under the focus is taken at the old zoom and the pan is solved so that it
    // stays under the focus at the new one.
    const QPointF planPoint = ViewToPlan(focus);
    m_zoom = zoom;
    m_pan = focus - RotatePoint(planPoint) * m_zoom;
    m_userAdjustedView = true;
    InvalidateBackground();
    update();
    Q_EMIT OnViewChanged();
}

void TLightFloorPlanViewer::ZoomIn(const QPoint &FocusViewPt)
{
    UpdateAutoPlanSize();
    // Below the larger of the fit zoom and 1.0 the first step goes there; otherwise to the next
    // listed step above the zoom. With steps 1;1.25;1.5;2 and a fit of 0.6, zoom 0.6 goes to 1 and
    // then 1.25.
    const double base = std::max(m_fitZoom, 1.0);
    double target = m_zoom;
    if (m_zoom < base - StepTolerance) {
        target = base;
    } else {
        for (double step : std::as_const(m_zoomSteps)) {
            if (step > m_zoom + StepTolerance) {
                target = step;
                break;
            }
        }
    }
    // When no step lies above, the target is the current zoom and SetZoomAt changes nothing.
    SetZoomAt(FocusViewPt, target);
}

void TLightFloorPlanViewer::ZoomIn()
{
    ZoomIn(QPoint(width() / 2, height() / 2));
}

void TLightFloorPlanViewer::ZoomOut(const QPoint &FocusViewPt)
{
    UpdateAutoPlanSize();
    // At or below the fit zoom, zooming out refits, which also recentres the plan.
    if (m_zoom <= m_fitZoom + StepTolerance) {
        ZoomToFit();
        return;
    }
    double target = m_fitZoom;
    // The largest step below the zoom is taken, or the fit zoom when that step lies below it: from
    // 1.5 with a fit of 0.6 the target is 1.25, and from 1 it is 0.6.
    for (qsizetype i = m_zoomSteps.size() - 1; i >= 0; --i) {
        if (m_zoom > m_zoomSteps[i] + StepTolerance) {
            if (m_zoomSteps[i] >= m_fitZoom)
                target = m_zoomSteps[i];
            break;
        }
    }
    SetZoomAt(FocusViewPt, target);
}

void TLightFloorPlanViewer::ZoomOut()
{
    ZoomOut(QPoint(width() / 2, height() / 2));
}

void TLightFloorPlanViewer::ContentChanged()
{
    PlanSizeChanged();
}

void TLightFloorPlanViewer::BackgroundChanged()
{
    InvalidateBackground();
    PlanSizeChanged();
}

void TLightFloorPlanViewer::PlanSizeChanged()
{
    UpdateAutoPlanSize();
    // Only SetZoomAt marks the view as adjusted, so a pan alone does not stop content changes from
    // refitting.
    if (m_autoZoomToFitOnContentChange && !m_userAdjustedView)
        ZoomToFit();
    else
        update();
}

// ---- Input
// -----------------------------------------------------------------------------------------------------------

void TLightFloorPlanViewer::PressAt(const QPoint &pt, Qt::MouseButton button)
{
    // Shared by ordinary presses and the second press of a double click.
    setFocus(Qt::MouseFocusReason);
    m_pressed = true;
    m_longPressed = false;
    m_pressPoint = pt;
    // The shape under the press is kept so a release or long press can be matched against it.
    m_pressedShapeId = ShapeAtPoint(pt);
    if (button == Qt::LeftButton && m_selectionEnabled) {
        if (m_pressedShapeId != 0)
            SetSelectedShapeId(m_pressedShapeId);
        else if (m_clearSelectionOnEmptyClick)
            ClearSelection();
    }
    m_panning = false;
    // A pan starts for the pan button, or for a left press on empty space when that option is on;
    // a left press on a shape that does not pan arms the long press instead.
    if ((button == m_panMouseButton && m_allowPan) ||
        (button == Qt::LeftButton && m_allowPan && m_panOnEmptyLeftDrag && m_pressedShapeId == 0)) {
        m_panning = true;
        m_panAtPress = m_pan;
    } else if (button == Qt::LeftButton && m_pressedShapeId != 0) {
        m_clock->arm(m_longPressMs, [this] { LongPressDue(); });
    }
}

void TLightFloorPlanViewer::LongPressDue()
{
    // The press may have ended or started on empty space by the time the deadline runs.
    if (!m_pressed || m_pressedShapeId == 0)
        return;
    // Marking the press as long makes the release that follows skip OnShapeClick.
    m_longPressed = true;
    Q_EMIT OnShapeLongPress(m_pressedShapeId);
}

void TLightFloorPlanViewer::mousePressEvent(QMouseEvent *event)
{
    PressAt(event->position().toPoint(), event->button());
    event->accept();
}

void TLightFloorPlanViewer::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    if (!m_pressed)
        return;
    // The pan follows the total offset from the press point, added to the pan at press time, so
    // rounding does not build up over many moves.
    const QPoint delta = event->position().toPoint() - m_pressPoint;
    // Moving beyond the DPI-scaled threshold cancels the long press, but a pan in progress carries
    // on.
    if (LongPressRule::MovedBeyond(m_pressPoint, event->position().toPoint(), DpiScale(m_longPressMoveThreshold)))
        m_clock->disarm();
    if (m_panning) {
        m_pan = m_panAtPress + QPointF(delta);
        update();
        Q_EMIT OnViewChanged();
    }
}

void TLightFloorPlanViewer::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
    // Disarmed before anything else, so a release without a press also cancels a pending deadline.
    m_clock->disarm();
    if (!m_pressed)
        return;
    m_pressed = false;
    if (m_panning) {
        // The end of a pan is never a click.
        m_panning = false;
        return;
    }
    // A long press never also clicks.
    if (m_longPressed || event->button() != Qt::LeftButton)
        return;
    const QPoint pt = event->position().toPoint();
    // A release too far from the press, by the same DPI-scaled threshold, is a drag and not a
    // click.
    if (LongPressRule::MovedBeyond(m_pressPoint, pt, DpiScale(m_longPressMoveThreshold)))
        return;
    const qint64 id = ShapeAtPoint(pt);
    // The click needs the release over the same shape that was pressed.
    if (id != 0 && id == m_pressedShapeId)
        Q_EMIT OnShapeClick(id);
}

void TLightFloorPlanViewer::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double click as this event alone: it is a press as well.
    const QPoint pt = event->position().toPoint();
    PressAt(pt, event->button());
    event->accept();
    // Only the left button selects and reports a double click; other buttons count just as
    // presses.
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 id = ShapeAtPoint(pt);
    if (id == 0)
        return;
    // PressAt may have selected the shape already; selecting it again changes nothing and emits
    // nothing.
    if (m_selectionEnabled)
        SetSelectedShapeId(id);
    Q_EMIT OnShapeDblClick(id);
}

void TLightFloorPlanViewer::contextMenuEvent(QContextMenuEvent *event)
{
    // The menu and the owner's handler get screen coordinates, while hit-testing uses widget
    // coordinates.
    const QPoint screenPt = event->globalPos();
    const qint64 id = ShapeAtPoint(event->pos());
    if (id != 0 && m_selectionEnabled)
        SetSelectedShapeId(id);
    bool handled = false;
    // The owner's handler may set `handled`; it is consulted only for a click on a shape.
    if (id != 0 && OnShapeRightClick)
        OnShapeRightClick(this, id, screenPt, handled);
    // An owner that handled the click has shown what it wanted: no menu follows.
    if (handled) {
        event->accept();
        return;
    }
    // The menu shows for empty space, or over a shape when m_usePopupMenuOnShape allows it.
    if (m_popupMenu && (id == 0 || m_usePopupMenuOnShape)) {
        m_popupMenu->popup(screenPt);
        event->accept();
        return;
    }
    // Ignored, the event goes on to the parent widget.
    event->ignore();
}

void TLightFloorPlanViewer::wheelEvent(QWheelEvent *event)
{
    event->accept();
    // Vertical wheel movement is used, and horizontal when there is none.
    int delta = event->angleDelta().y();
    if (delta == 0)
        delta = event->angleDelta().x();
    // Whole notches only: a touchpad's smaller steps do nothing.
    const int notches = delta / 120;
    // 240 gives two notches; 60, or -119, gives none because integer division truncates toward
    // zero.
    if (notches == 0)
        return;
    // Control with the wheel zooms about the cursor by one step per event, however many notches it
    // carries.
    if ((event->modifiers() & Qt::ControlModifier) && m_allowWheelZoom) {
        const QPoint at = event->position().toPoint();
        if (notches > 0)
            ZoomIn(at);
        else
            ZoomOut(at);
        return;
    }
    if (!m_allowPan)
        return;
    // Each notch pans by the DPI-scaled step; Shift pans across instead of down, and a wheel
    // turned forward moves the plan down or right.
    const double step = double(notches) * DpiScale(m_wheelPanStep);
    if (event->modifiers() & Qt::ShiftModifier)
        m_pan.rx() += step;
    else
        m_pan.ry() += step;
    update();
    Q_EMIT OnViewChanged();
}

void TLightFloorPlanViewer::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The cache is drawn at the widget's size, so a resize invalidates it; the zoom and pan are
    // kept.
    InvalidateBackground();
    update();
}

// ---- Drawing
// ---------------------------------------------------------------------------------------------------------

void TLightFloorPlanViewer::RebuildBackgroundCache()
{
    // With no area the cache stays invalid and is rebuilt at the next paint.
    if (width() < 1 || height() < 1)
        return;
    const QImage &picture = m_backgroundImage;
    if (m_backgroundLayout == blNone || picture.isNull() || picture.width() <= 0 || picture.height() <= 0) {
        // Only the colour: painting fills it directly, which draws the same as a cache of it would.
        m_backgroundCache = QImage();
        m_backgroundValid = true;
        return;
    }
    // The cache is kept in device pixels with the widget's device pixel ratio, so it draws sharply
    // on high-DPI screens.
    const qreal dpr = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * dpr).toSize();
    // The same buffer is filled again: a fresh one of a full screen costs more in page faults than in drawing.
    if (m_backgroundCache.size() != pixels || m_backgroundCache.devicePixelRatio() != dpr) {
        m_backgroundCache = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
        m_backgroundCache.setDevicePixelRatio(dpr);
    }
    // The colour is filled first so the gaps a centred or fitted picture leaves show the
    // background colour.
    m_backgroundCache.fill(m_color);
    QPainter p(&m_backgroundCache);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Sizes are in widget units, since the painter on an image with a device pixel ratio works in
    // device-independent units.
    const int cw = width(), ch = height(), pw = picture.width(), ph = picture.height();
    switch (m_backgroundLayout) {
    case blTile:
        // Tiles start at the top left; the last row and column are cut off at the edge.
        for (int y = 0; y < ch; y += ph) {
            for (int x = 0; x < cw; x += pw)
                p.drawImage(QPoint(x, y), picture);
        }
        break;
    case blCenter:
        // A picture larger than the widget gets a negative offset and shows its middle.
        p.drawImage(QPoint((cw - pw) / 2, (ch - ph) / 2), picture);
        break;
    case blStretch:
        p.drawImage(QRect(0, 0, cw, ch), picture);
        break;
    case blFit: {
        // The picture keeps its aspect ratio: a 400 x 100 picture (ratio 4) in an 800 x 600 widget
        // is drawn 800 x 200 at (0, 200).
        const double ratio = double(pw) / std::max(1, ph);
        int w = cw, h = ch;
        if (double(cw) / ch >= ratio)
            w = roundEven(ch * ratio);
        else
            h = roundEven(cw / ratio);
        p.drawImage(QRect((cw - w) / 2, (ch - h) / 2, w, h), picture);
        break;
    }
    case blNone:
        break;
    }
    m_backgroundValid = true;
}

void TLightFloorPlanViewer::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    PaintPlan(painter);
}

void TLightFloorPlanViewer::PaintPlan(QPainter &painter)
{
    // The plan size is brought up to date before anything is transformed.
    UpdateAutoPlanSize();
    if (!m_backgroundValid)
        RebuildBackgroundCache();
    // The cache is used only at the widget's current size; a colour-only background leaves it null
    // and the colour is filled here.
    if (m_backgroundValid && !m_backgroundCache.isNull() &&
        m_backgroundCache.deviceIndependentSize().toSize() == size())
        painter.drawImage(QPoint(0, 0), m_backgroundCache);
    else
        painter.fillRect(rect(), m_color);

    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    std::vector<const TLightFloorPlanItem *> order;
    order.reserve(size_t(m_items.Count()));
    for (int i = 0; i < m_items.Count(); ++i)
        order.push_back(m_items[i]);
    // A stable sort keeps list order among equal ZOrders, so the later item is drawn on top, as
    // ShapeAtPoint expects for ties.
    std::stable_sort(order.begin(), order.end(), [](const TLightFloorPlanItem *a, const TLightFloorPlanItem *b) {
        return a->ZOrder() < b->ZOrder();
    });
    for (const TLightFloorPlanItem *item : order) {
        if (item->Visible())
            DrawItem(painter, *item);
    }
    // The marker goes last so no shape covers it.
    DrawSelectionMarker(painter);
}

QPointF TLightFloorPlanViewer::GlyphPoint(const TLightFloorPlanItem &item, double u, double v) const
{
    // (u, v) are fractions of the item's box; the item's own rotation is applied first, then
    // PlanToView applies the plan rotation, zoom and pan.
    double ru = u, rv = v;
    switch (item.ItemRotation()) {
    case fr90:
        ru = 1 - v;
        rv = u;
        break;
    case fr180:
        ru = 1 - u;
        rv = 1 - v;
        break;
    case fr270:
        ru = v;
        rv = 1 - u;
        break;
    case fr0:
        break;
    }
    const QPointF view =
        PlanToView(QPointF(double(item.X()) + ru * item.Width(), double(item.Y()) + rv * item.Height()));
    // Glyph points are rounded to whole pixels.
    return QPointF(roundEven(view.x()), roundEven(view.y()));
}

void TLightFloorPlanViewer::DrawItem(QPainter &painter, const TLightFloorPlanItem &item)
{
    const QRect viewRect = PlanRectToView(item.Bounds());
    QColor fill(DefaultFillColor);
    QColor border(Qt::black);
    QColor text(Qt::white);
    int borderWidth = 1;
    // OnGetItemStyle may change any of the four defaults for this shape.
    if (OnGetItemStyle)
        OnGetItemStyle(this, item.ShapeId(), fill, border, text, borderWidth);
    // A negative width becomes 0, which Qt draws as a one-pixel cosmetic pen.
    borderWidth = std::max(0, borderWidth);
    QPen pen(border);
    pen.setWidth(borderWidth);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(fill);

    // An icon name of Chair or Plant, in any case, draws a glyph instead of the shape kind.
    if (item.IconName().compare(QLatin1String("Chair"), Qt::CaseInsensitive) == 0) {
        DrawChair(painter, item);
    } else if (item.IconName().compare(QLatin1String("Plant"), Qt::CaseInsensitive) == 0) {
        DrawPlant(painter, item, viewRect);
    } else {
        // The pen runs along the inside of the rectangle, as the shape's own pixels.
        const double inset = std::max(borderWidth, 1) / 2.0;
        // A 3-pixel border gives an inset of 1.5 on each side.
        const QRectF body = QRectF(viewRect).adjusted(inset, inset, -inset, -inset);
        switch (item.Kind()) {
        case skRoundRect: {
            // The corner radius scales with the zoom and is halved for the rounded rectangle: a
            // radius of 10 at zoom 1.5 gives 15 and corner radii of 7.5 pixels.
            const int ellipse = std::max(1, roundEven(double(item.CornerRadius()) * m_zoom));
            painter.drawRoundedRect(body, ellipse / 2.0, ellipse / 2.0);
            break;
        }
        case skCircle:
            painter.drawEllipse(body);
            break;
        case skRect:
        case skSquare:
            painter.drawRect(body);
            break;
        }
    }
    // Captions are drawn after their own shape, so a later shape in ZOrder can cover them.
    if (m_showCaptions)
        DrawCaption(painter, item, text);
}

void TLightFloorPlanViewer::DrawChair(QPainter &painter, const TLightFloorPlanItem &item)
{
    // The back is an open curve drawn without a brush; the seat is a closed outline filled with
    // the item's fill and edged with its border pen.
    auto at = [&](double u, double v) { return GlyphPoint(item, u, v); };
    QPainterPath back;
    back.moveTo(at(0.06, 0.23));
    back.cubicTo(at(0.28, 0), at(0.72, 0), at(0.94, 0.23));
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(back);
    painter.restore();

    QPainterPath seat;
    seat.moveTo(at(0.14, 0.32));
    seat.cubicTo(at(0.38, 0.32), at(0.62, 0.32), at(0.86, 0.32));
    seat.cubicTo(at(0.86, 0.58), at(0.94, 0.98), at(0.73, 0.98));
    seat.cubicTo(at(0.57, 0.98), at(0.43, 0.98), at(0.27, 0.98));
    seat.cubicTo(at(0.06, 0.98), at(0.14, 0.58), at(0.14, 0.32));
    seat.closeSubpath();
    painter.drawPath(seat);
}

void TLightFloorPlanViewer::DrawPlant(QPainter &painter, const TLightFloorPlanItem &item, const QRect &viewRect)
{
    // The plant is drawn in its fill colour, with a pen that grows with the shape.
    QPen pen(painter.brush().color());
    // The stroke is one eleventh of the shape's smaller side, at least 1: a 44-pixel shape gets a
    // 4-pixel stroke.
    pen.setWidth(std::max(1, roundEven(std::min(viewRect.width(), viewRect.height()) / 11.0)));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    // Glyph coordinates are mapped onto the item's box; (12, 22) becomes (0.5, about 0.95).
    auto at = [&](double gx, double gy) { return GlyphPoint(item, (gx - 1) / 22, (gy - 4) / 19); };
    painter.save();
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawLine(at(12, 22), at(12, 10));
    QPainterPath left;
    left.moveTo(at(12, 14));
    left.cubicTo(at(5, 14), at(2, 10), at(2, 5));
    left.cubicTo(at(8, 5), at(12, 8), at(12, 14));
    painter.drawPath(left);
    QPainterPath right;
    right.moveTo(at(12, 17));
    right.cubicTo(at(12, 10), at(16, 7), at(22, 7));
    right.cubicTo(at(22, 13), at(18, 17), at(12, 17));
    painter.drawPath(right);
    painter.restore();
}

QPointF TLightFloorPlanViewer::CaptionAnchor(const TLightFloorPlanItem &item, TFloorPlanCaptionPosition position) const
{
    // Anchors are in unrotated plan coordinates of the item's box; CaptionLayout turns them into
    // view points.
    const QRectF r = item.Bounds();
    switch (position) {
    case cpTop:
        return QPointF(r.center().x(), r.top());
    case cpBottom:
        return QPointF(r.center().x(), r.bottom());
    case cpLeft:
        return QPointF(r.left(), r.center().y());
    case cpRight:
        return QPointF(r.right(), r.center().y());
    case cpTopLeft:
        return r.topLeft();
    case cpTopRight:
        return r.topRight();
    case cpBottomLeft:
        return r.bottomLeft();
    case cpBottomRight:
        return r.bottomRight();
    case cpCenter:
        break;
    }
    return r.center();
}

const TLightFloorPlanViewer::TCaptionFit &TLightFloorPlanViewer::FitCaption(const QString &text, const QFont &font,
                                                                            int availableWidth, int availableHeight,
                                                                            int startSize)
{
    // The key holds every input the fit depends on, so a hit returns the stored fit without laying
    // the text out again.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(font.key())
                            .arg(availableWidth)
                            .arg(availableHeight)
                            .arg(startSize)
                            .arg(m_captionMinSize)
                            .arg(int(m_captionAutoFit))
                            .arg(int(m_captionUseEllipsis))
                            .arg(text);
    // The returned reference lives as long as its entry; a later miss at the limit clears the
    // cache, so callers copy what they need before fitting again.
    if (auto it = m_captionFits.constFind(key); it != m_captionFits.constEnd())
        return **it;
    // At the limit the whole cache is dropped, not single entries.
    if (m_captionFits.size() >= CaptionFitCacheLimit)
        m_captionFits.clear();

    QString layoutText = text;
    // Line breaks become Unicode line separators, which QTextLayout breaks at; CRLF goes first so
    // the pair makes one break, not two.
    layoutText.replace(QLatin1String("\r\n"), QString(QChar::LineSeparator));
    layoutText.replace(u'\n', QChar::LineSeparator);
    QTextOption option;
    // Lines wrap at word boundaries, or inside a word that is wider than the space.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    struct TMeasured {
        QList<QTextLine> lines;
        double width = 0;
        double height = 0;
    };
    // Lays out the whole text at one point size and the available width, stacking the lines; the
    // width is that of the widest line.
    auto measure = [&](QTextLayout &layout, int pointSize) {
        QFont f(font);
        f.setPointSize(std::max(1, pointSize));
        layout.setFont(f);
        layout.setText(layoutText);
        layout.setTextOption(option);
        TMeasured m;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(availableWidth);
            line.setPosition(QPointF(0, m.height));
            m.height += line.height();
            m.width = std::max(m.width, line.naturalTextWidth());
            m.lines.append(line);
        }
        layout.endLayout();
        return m;
    };

    auto fit = std::make_shared<TCaptionFit>();
    QTextLayout layout;
    TMeasured measured;
    bool ellipsis = false;
    int size = startSize;
    if (!m_captionAutoFit) {
        // Without auto-fit the start size is used as it is, even when the text overflows;
        // CaptionLayout then caps the height.
        measured = measure(layout, size);
    } else {
        bool fits = false;
        // The size drops one point at a time: with a start of 14 and a minimum of 8 it tries 14
        // down to 8 and keeps the first size that fits both ways.
        for (size = startSize; size >= m_captionMinSize; --size) {
            measured = measure(layout, size);
            if (std::ceil(measured.width) <= availableWidth && std::ceil(measured.height) <= availableHeight) {
                fits = true;
                break;
            }
        }
        if (!fits) {
            // When no size fits, the smaller of the start and the minimum is used, and the text is
            // cut with an ellipsis if that option is on.
            size = std::min(startSize, m_captionMinSize);
            measured = measure(layout, size);
            ellipsis = m_captionUseEllipsis;
        }
    }
    fit->pointSize = size;
    fit->elided = ellipsis;
    fit->width = int(std::ceil(measured.width));
    fit->height = int(std::ceil(measured.height));

    // The layout's text is the one with line separators, which the line offsets refer to.
    const QString &all = layout.text();
    const QFontMetricsF metrics(layout.font());
    double used = 0;
    for (qsizetype i = 0; i < measured.lines.size(); ++i) {
        const QTextLine &line = measured.lines[i];
        QString lineText = all.mid(line.textStart(), line.textLength());
        // Trailing spaces and separators are removed so they do not shift the centred line.
        while (!lineText.isEmpty() && (lineText.back().isSpace() || lineText.back() == QChar::LineSeparator))
            lineText.chop(1);
        if (ellipsis) {
            const bool last = i + 1 == measured.lines.size();
            // A line is kept whole while the next one still fits: with 40 pixels and 15-pixel
            // lines, the first line stays and the second takes the rest of the text, cut to fit.
            const bool nextFits = !last && used + line.height() + measured.lines[i + 1].height() <= availableHeight;
            if (!last && !nextFits) {
                // The rest of the text ends this line, cut with an ellipsis.
                QString rest = all.mid(line.textStart());
                rest.replace(QChar::LineSeparator, u' ');
                // The rest of the text becomes a single line with collapsed whitespace, cut at the
                // right to the available width.
                lineText = metrics.elidedText(rest.simplified(), Qt::ElideRight, availableWidth);
                fit->lines.append(lineText);
                fit->lineHeights.append(line.height());
                break;
            }
        }
        fit->lines.append(lineText);
        fit->lineHeights.append(line.height());
        used += line.height();
    }
    m_captionFits.insert(key, fit);
    return *fit;
}

TFloorPlanCaptionLayout TLightFloorPlanViewer::CaptionLayout(const TLightFloorPlanItem &item)
{
    TFloorPlanCaptionLayout layout;
    QString text = item.Caption();
    QFont font = m_captionFont;
    TFloorPlanCaptionPosition position = m_captionPosition;
    bool backEnabled = m_captionBackground;
    QColor backColor = m_captionBackgroundColor;
    // OnGetItemCaption may change the text, font, position and background of this item's caption.
    if (OnGetItemCaption)
        OnGetItemCaption(this, item.ShapeId(), text, font, position, backEnabled, backColor);
    // An empty caption returns the default layout, whose empty text makes DrawCaption draw
    // nothing.
    if (text.isEmpty())
        return layout;

    const QRect viewRect = PlanRectToView(item.Bounds());
    const QPointF anchorView = PlanToView(CaptionAnchor(item, position)) +
                               QPointF(DpiScale(m_captionOffset.x()), DpiScale(m_captionOffset.y()));
    const int padding = DpiScale(m_captionFitPadding);
    // The text space is the shape's size less the DPI-scaled padding, but at least 20 x 14 pixels
    // even for tiny shapes.
    const int availableWidth = std::max(20, viewRect.width() - padding);
    const int availableHeight = std::max(14, viewRect.height() - padding);

    // The caption font's size, whatever the owner made of it.
    int size = m_captionFont.pointSize() > 0 ? m_captionFont.pointSize() : QFontInfo(m_captionFont).pointSize();
    // With scaling on, a 10-point caption at zoom 1.5 becomes 15 points before the limits apply.
    if (m_captionScaleWithZoom)
        size = roundEven(size * m_zoom);
    size = std::min(size, m_captionMaxSize);
    size = std::max(size, m_captionMinSize); // the minimum wins when the limits cross
    // The fit is read before FitCaption runs again, while the reference is still valid.
    const TCaptionFit &fit = FitCaption(text, font, availableWidth, availableHeight, size);

    const int w = fit.width;
    // The height is capped at the available space; the width is not capped here.
    const int h = std::min(fit.height, availableHeight);
    const int ax = roundEven(anchorView.x());
    const int ay = roundEven(anchorView.y());
    int left = ax - w / 2;
    int top = ay - h / 2;
    // Each position puts the box outside the anchor on its own side (cpTop ends at the top edge);
    // shiftInside then pulls it back into the clip rectangle, so a 20-pixel caption at the top of
    // a shape spanning y 100 to 200 starts at 102.
    switch (position) {
    case cpCenter:
        break;
    case cpTop:
        top = ay - h;
        break;
    case cpBottom:
        top = ay;
        break;
    case cpLeft:
        left = ax - w;
        break;
    case cpRight:
        left = ax;
        break;
    case cpTopLeft:
        left = ax - w;
        top = ay - h;
        break;
    case cpTopRight:
        left = ax;
        top = ay - h;
        break;
    case cpBottomLeft:
        left = ax - w;
        top = ay;
        break;
    case cpBottomRight:
        left = ax;
        top = ay;
        break;
    }
    // Captions are clipped 2 pixels inside the shape's view rectangle.
    layout.ClipRect = viewRect.adjusted(2, 2, -2, -2);
    layout.TextRect = shiftInside(QRect(left, top, w, h), layout.ClipRect);
    layout.Text = text;
    layout.Font = font;
    // The font takes the fitted size, at least 1 point.
    layout.Font.setPointSize(std::max(1, fit.pointSize));
    layout.PointSize = fit.pointSize;
    layout.Lines = fit.lines;
    layout.LineHeights = fit.lineHeights;
    layout.Elided = fit.elided;
    layout.BackEnabled = backEnabled;
    layout.BackColor = backColor;
    return layout;
}

void TLightFloorPlanViewer::DrawCaption(QPainter &painter, const TLightFloorPlanItem &item, const QColor &textColor)
{
    // The layout is worked out at each paint; only the text fitting is cached.
    const TFloorPlanCaptionLayout layout = CaptionLayout(item);
    if (layout.Text.isEmpty())
        return;
    painter.save();
    // Intersecting keeps any clip the painter already has.
    painter.setClipRect(layout.ClipRect, Qt::IntersectClip);
    if (layout.BackEnabled) {
        // The background reaches 3 DPI-scaled pixels past the text box, still inside the clip.
        const int margin = DpiScale(3);
        painter.fillRect(layout.TextRect.adjusted(-margin, -margin, margin, margin), layout.BackColor);
    }
    painter.setFont(layout.Font);
    painter.setPen(textColor);
    double y = layout.TextRect.top();
    for (qsizetype i = 0; i < layout.Lines.size(); ++i) {
        const double lineHeight = layout.LineHeights[i];
        // Each line is centred across the text box and stacked by its measured height;
        // TextDontClip leaves the clipping to the clip rectangle.
        painter.drawText(QRectF(layout.TextRect.left(), y, layout.TextRect.width(), lineHeight),
                         Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine | Qt::TextDontClip, layout.Lines[i]);
        y += lineHeight;
    }
    painter.restore();
}

void TLightFloorPlanViewer::DrawSelectionMarker(QPainter &painter)
{
    // Nothing is drawn when selection is off, nothing is selected, or the style is smNone.
    if (!m_selectionEnabled || m_selectedShapeId == 0 || m_selectionMarkerStyle == smNone)
        return;
    const TLightFloorPlanItem *item = SelectedItem();
    // The selected item may have been removed or hidden since it was chosen.
    if (!item || !item->Visible())
        return;
    const int padding = DpiScale(m_selectionMarkerPadding);
    // The padding widens the outline on all sides, so it sits outside the shape.
    const QRect r = PlanRectToView(item->Bounds()).adjusted(-padding, -padding, padding, padding);
    painter.save();
    QPen pen(m_selectionMarkerColor);
    pen.setWidth(std::max(1, DpiScale(m_selectionMarkerWidth)));
    painter.setBrush(Qt::NoBrush);
    const QRectF outline(r);
    // The dashed style draws a full outline: an ellipse for circles, a rectangle for all other
    // kinds.
    if (m_selectionMarkerStyle == smDashedOutline) {
        pen.setStyle(Qt::DashLine);
        painter.setPen(pen);
        if (item->Kind() == skCircle)
            painter.drawEllipse(outline);
        else
            painter.drawRect(outline);
    } else {
        painter.setPen(pen);
        // In the other styles a circle still gets a solid ellipse, since corner ticks would not
        // touch it.
        if (item->Kind() == skCircle) {
            painter.drawEllipse(outline);
        } else {
            // Ticks are at least 4 pixels long; two strokes meet at each of the four corners.
            const double tick = std::max(4, DpiScale(m_selectionCornerTick));
            const double l = outline.left(), t = outline.top(), rr = outline.right(), b = outline.bottom();
            painter.drawLine(QPointF(l, t), QPointF(l + tick, t));
            painter.drawLine(QPointF(l, t), QPointF(l, t + tick));
            painter.drawLine(QPointF(rr, t), QPointF(rr - tick, t));
            painter.drawLine(QPointF(rr, t), QPointF(rr, t + tick));
            painter.drawLine(QPointF(l, b), QPointF(l + tick, b));
            painter.drawLine(QPointF(l, b), QPointF(l, b - tick));
            painter.drawLine(QPointF(rr, b), QPointF(rr - tick, b));
            painter.drawLine(QPointF(rr, b), QPointF(rr, b - tick));
        }
    }
    painter.restore();
}
