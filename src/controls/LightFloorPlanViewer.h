// The floor-plan viewer: a self-drawn plan of shapes (tables, chairs, plants, walls) with zoom, pan, quarter turns,
// captions, selection, click, long press and right click.
#pragma once

#include "controls/GestureClock.h"
#include "core/FloorPlanShapes.h"

#include <QColor>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

class QMenu;
class QPainter;
class TLightFloorPlanViewer;

enum TBackgroundLayout { blNone, blTile, blCenter, blStretch, blFit };
enum TFloorPlanCaptionPosition {
    cpCenter,
    cpTop,
    cpBottom,
    cpLeft,
    cpRight,
    cpTopLeft,
    cpTopRight,
    cpBottomLeft,
    cpBottomRight
};
enum TSelectionMarkerStyle { smNone, smDashedOutline, smCornerTicks };

// Where and how a shape's caption is drawn: the text box in view pixels (inside the shape), the fitted size in points
// and the lines as drawn, the last one cut with an ellipsis when even the smallest size did not fit.
struct TFloorPlanCaptionLayout {
    QString Text;
    QFont Font;
    QRect TextRect;
    QRect ClipRect;
    int PointSize = 0;
    QStringList Lines;
    QList<double> LineHeights;
    bool Elided = false;
    bool BackEnabled = false;
    QColor BackColor;
};

// (Sender, ShapeId, FillColor, BorderColor, TextColor, BorderWidth)
using TGetItemStyleEvent = std::function<void(TLightFloorPlanViewer *Sender, qint64 ShapeId, QColor &FillColor,
                                              QColor &BorderColor, QColor &TextColor, int &BorderWidth)>;
// (Sender, ShapeId, Text, AFont, Position, BackEnabled, BackColor)
using TGetItemCaptionEvent =
    std::function<void(TLightFloorPlanViewer *Sender, qint64 ShapeId, QString &Text, QFont &AFont,
                       TFloorPlanCaptionPosition &Position, bool &BackEnabled, QColor &BackColor)>;
// (Sender, ShapeId, ScreenPt, Handled)
using TShapeRightClickEvent =
    std::function<void(TLightFloorPlanViewer *Sender, qint64 ShapeId, const QPoint &ScreenPt, bool &Handled)>;

// A plan of shapes drawn by the control itself. It knows nothing of restaurants: each shape carries an id, and the
// owner decides colours and captions through OnGetItemStyle and OnGetItemCaption.
//
// Plan coordinates are floats with the origin at the plan's top-left; view coordinates are the control's pixels.
// A plan point is turned by PlanRotation inside the plan, then scaled by Zoom and moved by Pan. The view fits the
// plan whenever the content changes, unless the user has zoomed since the last fit. A left press on a shape
// selects it; released within LongPressMoveThreshold pixels it is a click, held LongPressMs it is a long press
// (never both); a drag that starts on empty plan, or with PanMouseButton, pans.
class TLightFloorPlanViewer : public QWidget
{
    Q_OBJECT
public:
    static constexpr double FitMargin = 0.96;

    explicit TLightFloorPlanViewer(QWidget *AOwner = nullptr);
    ~TLightFloorPlanViewer() override;

    TLightFloorPlanItems &Items() { return m_items; }
    const TLightFloorPlanItems &Items() const { return m_items; }

    float PlanWidth() const { return m_planWidth; }
    void SetPlanWidth(float value);
    float PlanHeight() const { return m_planHeight; }
    void SetPlanHeight(float value);
    bool AutoPlanSize() const { return m_autoPlanSize; }
    void SetAutoPlanSize(bool value);
    double Zoom() const { return m_zoom; }
    // Zooms about the centre of the control, within the fit zoom and the largest step.
    void SetZoom(double value);
    TFloorPlanRotation PlanRotation() const { return m_planRotation; }
    void SetPlanRotation(TFloorPlanRotation value);
    QString ZoomSteps() const { return m_zoomStepsText; }
    // Changing the steps neither zooms nor repaints.
    void SetZoomSteps(const QString &value);
    const QList<double> &ParsedZoomSteps() const { return m_zoomSteps; }
    bool AllowPan() const { return m_allowPan; }
    void SetAllowPan(bool value) { m_allowPan = value; }
    bool PanOnEmptyLeftDrag() const { return m_panOnEmptyLeftDrag; }
    void SetPanOnEmptyLeftDrag(bool value) { m_panOnEmptyLeftDrag = value; }
    Qt::MouseButton PanMouseButton() const { return m_panMouseButton; }
    void SetPanMouseButton(Qt::MouseButton value) { m_panMouseButton = value; }
    bool AllowWheelZoom() const { return m_allowWheelZoom; }
    void SetAllowWheelZoom(bool value) { m_allowWheelZoom = value; }
    int WheelPanStep() const { return m_wheelPanStep; }
    void SetWheelPanStep(int value) { m_wheelPanStep = value; }
    const QImage &BackgroundImage() const { return m_backgroundImage; }
    void SetBackgroundImage(const QImage &value);
    TBackgroundLayout BackgroundLayout() const { return m_backgroundLayout; }
    void SetBackgroundLayout(TBackgroundLayout value);
    bool ShowCaptions() const { return m_showCaptions; }
    void SetShowCaptions(bool value);
    QFont CaptionFont() const { return m_captionFont; }
    void SetCaptionFont(const QFont &value);
    TFloorPlanCaptionPosition CaptionPosition() const { return m_captionPosition; }
    void SetCaptionPosition(TFloorPlanCaptionPosition value);
    QPoint CaptionOffset() const { return m_captionOffset; }
    void SetCaptionOffset(const QPoint &value);
    bool CaptionBackground() const { return m_captionBackground; }
    void SetCaptionBackground(bool value);
    QColor CaptionBackgroundColor() const { return m_captionBackgroundColor; }
    void SetCaptionBackgroundColor(const QColor &value);
    bool CaptionScaleWithZoom() const { return m_captionScaleWithZoom; }
    void SetCaptionScaleWithZoom(bool value);
    bool CaptionAutoFit() const { return m_captionAutoFit; }
    void SetCaptionAutoFit(bool value);
    int CaptionMinSize() const { return m_captionMinSize; }
    void SetCaptionMinSize(int value);
    int CaptionMaxSize() const { return m_captionMaxSize; }
    void SetCaptionMaxSize(int value);
    int CaptionFitPadding() const { return m_captionFitPadding; }
    void SetCaptionFitPadding(int value);
    bool CaptionUseEllipsis() const { return m_captionUseEllipsis; }
    void SetCaptionUseEllipsis(bool value);
    bool SelectionEnabled() const { return m_selectionEnabled; }
    void SetSelectionEnabled(bool value);
    bool ClearSelectionOnEmptyClick() const { return m_clearSelectionOnEmptyClick; }
    void SetClearSelectionOnEmptyClick(bool value) { m_clearSelectionOnEmptyClick = value; }
    qint64 SelectedShapeId() const { return m_selectedShapeId; }
    // A shape that does not exist, is hidden or cannot be selected is not selected: nothing changes.
    void SetSelectedShapeId(qint64 value);
    TSelectionMarkerStyle SelectionMarkerStyle() const { return m_selectionMarkerStyle; }
    void SetSelectionMarkerStyle(TSelectionMarkerStyle value);
    QColor SelectionMarkerColor() const { return m_selectionMarkerColor; }
    void SetSelectionMarkerColor(const QColor &value);
    int SelectionMarkerWidth() const { return m_selectionMarkerWidth; }
    void SetSelectionMarkerWidth(int value);
    int SelectionMarkerPadding() const { return m_selectionMarkerPadding; }
    void SetSelectionMarkerPadding(int value);
    int SelectionCornerTick() const { return m_selectionCornerTick; }
    void SetSelectionCornerTick(int value);
    bool UsePopupMenuOnShape() const { return m_usePopupMenuOnShape; }
    void SetUsePopupMenuOnShape(bool value) { m_usePopupMenuOnShape = value; }
    int LongPressMs() const { return m_longPressMs; }
    void SetLongPressMs(int value) { m_longPressMs = qMax(0, value); }
    int LongPressMoveThreshold() const { return m_longPressMoveThreshold; }
    void SetLongPressMoveThreshold(int value) { m_longPressMoveThreshold = value; }
    bool AutoZoomToFitOnContentChange() const { return m_autoZoomToFitOnContentChange; }
    void SetAutoZoomToFitOnContentChange(bool value) { m_autoZoomToFitOnContentChange = value; }
    QColor Color() const { return m_color; }
    void SetColor(const QColor &value);
    // Not owned; shown on a right click over a shape (UsePopupMenuOnShape) and elsewhere on the control.
    QMenu *PopupMenu() const;
    void SetPopupMenu(QMenu *value);

    QPointF Pan() const { return m_pan; }
    void SetPan(const QPointF &value);
    // The fit zoom as last computed.
    double FitZoom() const { return m_fitZoom; }
    // Whether the user zoomed since the last fit (a pan does not count).
    bool UserAdjustedView() const { return m_userAdjustedView; }

    // Removes every shape, forgets an automatic plan size, clears the selection and resets the view.
    void Clear();
    void ZoomToFit();
    void ResetView();
    void RotateCW();
    void RotateCCW();
    void ZoomIn(const QPoint &FocusViewPt);
    void ZoomIn();
    void ZoomOut(const QPoint &FocusViewPt);
    void ZoomOut();
    void ClearSelection() { SetSelectedShapeId(0); }
    TLightFloorPlanItem *ItemById(qint64 id) const { return m_items.FindById(id); }
    TLightFloorPlanItem *SelectedItem() const;

    // The geometry, public for the owner and for tests.
    QSizeF RotatedPlanSize() const;
    QPointF RotatePoint(const QPointF &p) const;
    QPointF UnrotatePoint(const QPointF &p) const;
    QPointF PlanToView(const QPointF &p) const;
    // (0, 0) while Zoom is not above 0.
    QPointF ViewToPlan(const QPointF &p) const;
    // The rectangle of the four turned corners, each coordinate rounded to the nearest (ties to even);
    // right and bottom are exclusive (QRect's width is right - left).
    QRect PlanRectToView(const QRectF &r) const;
    // A length in 96-dpi pixels at the control's resolution.
    int DpiScale(int value) const;
    double ComputeFitZoom() const;
    void UpdateAutoPlanSize();
    // The selectable, visible shape under a view point with the highest ZOrder (a tie goes to the later
    // shape); 0 when none.
    qint64 ShapeAtPoint(const QPoint &viewPt);

    // The step list of a text: "1;1.25;1.5;2" gives 1, 1.25, 1.5, 2. Commas and blanks separate like
    // semicolons, only positive numbers count, 1 is always there and nothing below it stays.
    static QList<double> ParseZoomSteps(const QString &text);
    // Equal within max(min(|a|, |b|) x 0.0001, 0.0001).
    static bool SameValue(double a, double b);

    // The clock that times the long press; the control owns it. The default runs on a QTimer.
    void SetGestureClock(std::unique_ptr<TGestureClock> clock);
    TGestureClock &GestureClock() const { return *m_clock; }
    bool isPressed() const { return m_pressed; }
    bool isPanning() const { return m_panning; }

    // The caption of a shape as it would be drawn now (OnGetItemCaption included); no text when it has none.
    TFloorPlanCaptionLayout CaptionLayout(const TLightFloorPlanItem &item);
    // Draws the control (background, shapes, captions, selection) on `painter` at the control's size.
    void PaintPlan(QPainter &painter);

    TGetItemStyleEvent OnGetItemStyle;
    TGetItemCaptionEvent OnGetItemCaption;
    TShapeRightClickEvent OnShapeRightClick;

    QSize sizeHint() const override { return QSize(640, 480); }
    QSize minimumSizeHint() const override { return QSize(120, 90); }

Q_SIGNALS:
    void OnShapeClick(qint64 ShapeId);
    void OnShapeDblClick(qint64 ShapeId);
    void OnShapeLongPress(qint64 ShapeId);
    // 0 when the selection was cleared.
    void OnSelectionChanged(qint64 NewShapeId);
    // Zoom, pan or rotation changed.
    void OnViewChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    struct TCaptionFit {
        int pointSize = 0;
        QStringList lines;
        QList<double> lineHeights;
        int width = 0;
        int height = 0;
        bool elided = false;
    };

    void ContentChanged();
    void BackgroundChanged();
    void PlanSizeChanged();
    void SetZoomAt(const QPoint &FocusViewPt, double value);
    void InvalidateBackground() { m_backgroundValid = false; }
    void RebuildBackgroundCache();
    void PressAt(const QPoint &pt, Qt::MouseButton button);
    void LongPressDue();

    void DrawItem(QPainter &painter, const TLightFloorPlanItem &item);
    void DrawChair(QPainter &painter, const TLightFloorPlanItem &item);
    void DrawPlant(QPainter &painter, const TLightFloorPlanItem &item, const QRect &viewRect);
    void DrawCaption(QPainter &painter, const TLightFloorPlanItem &item, const QColor &textColor);
    void DrawSelectionMarker(QPainter &painter);
    QPointF GlyphPoint(const TLightFloorPlanItem &item, double u, double v) const;
    QPointF CaptionAnchor(const TLightFloorPlanItem &item, TFloorPlanCaptionPosition position) const;
    const TCaptionFit &FitCaption(const QString &text, const QFont &font, int availableWidth, int availableHeight,
                                  int startSize);

    TLightFloorPlanItems m_items;
    float m_planWidth = 0;
    float m_planHeight = 0;
    bool m_autoPlanSize = true;
    double m_zoom = 1.0;
    double m_fitZoom = 1.0;
    QPointF m_pan;
    TFloorPlanRotation m_planRotation = fr0;
    QString m_zoomStepsText;
    QList<double> m_zoomSteps;
    bool m_allowPan = true;
    bool m_panOnEmptyLeftDrag = true;
    Qt::MouseButton m_panMouseButton = Qt::MiddleButton;
    bool m_allowWheelZoom = true;
    int m_wheelPanStep = 40;
    QImage m_backgroundImage;
    TBackgroundLayout m_backgroundLayout = blFit;
    bool m_showCaptions = true;
    QFont m_captionFont;
    TFloorPlanCaptionPosition m_captionPosition = cpCenter;
    QPoint m_captionOffset;
    bool m_captionBackground = true;
    QColor m_captionBackgroundColor = Qt::white;
    bool m_captionScaleWithZoom = true;
    bool m_captionAutoFit = true;
    int m_captionMinSize = 7;
    int m_captionMaxSize = 20;
    int m_captionFitPadding = 6;
    bool m_captionUseEllipsis = true;
    bool m_selectionEnabled = true;
    bool m_clearSelectionOnEmptyClick = true;
    qint64 m_selectedShapeId = 0;
    TSelectionMarkerStyle m_selectionMarkerStyle = smDashedOutline;
    QColor m_selectionMarkerColor;
    int m_selectionMarkerWidth = 2;
    int m_selectionMarkerPadding = 3;
    int m_selectionCornerTick = 10;
    bool m_usePopupMenuOnShape = true;
    int m_longPressMs = LongPressRule::Ms;
    int m_longPressMoveThreshold = LongPressRule::MoveThreshold;
    bool m_autoZoomToFitOnContentChange = true;
    QColor m_color = Qt::white;
    QPointer<QMenu> m_popupMenu;

    QImage m_backgroundCache;
    bool m_backgroundValid = false;

    bool m_pressed = false;
    QPoint m_pressPoint;
    qint64 m_pressedShapeId = 0;
    bool m_panning = false;
    QPointF m_panAtPress;
    bool m_longPressed = false;
    std::unique_ptr<TGestureClock> m_clock;
    bool m_userAdjustedView = false;

    QHash<QString, std::shared_ptr<TCaptionFit>> m_captionFits;
};
