/*
 * Builds the table-picker dialog: a top bar with the section list, a colour legend and zoom
 * buttons, the floor-plan viewer, and Cancel/Confirm. The controller does the data work. It loads
 * the section list and one section's plan content, answers the viewer's style, caption and
 * selection callbacks, supplies the text for the pop-up details panel, and decides whether Confirm
 * may close the dialog, asking for a persons count through a nested TChangePersonsCountForm. The
 * section list is loaded once, on the first show. Picking a section reloads and refits the plan.
 * One timer repaints captions while the dialog is visible; another hides the details panel. The
 * destructor detaches the viewer callbacks, which capture this.
 */
#include "screenforms/ChooseTableFromMapUnit.h"

#include "controls/DialogFactory.h"
#include "controls/LightFloorPlanViewer.h"
#include "controls/MessagePorts.h"
#include "controls/TouchControlsCommon.h"
#include "controls/UDBIDComboBox.h"
#include "controls/UFetchingDataForm.h"
#include "screenforms/ChangePersonsCountUnit.h"
#include "screens/ChooseTableFromMapController.h"

#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

namespace {

constexpr QRgb InfoPanelColor = vclColor(0x202020);
// The panel's fixed size before it grows: its texts sit 24 px in and are 320 px wide, so 24 + 320
// = 344 fits inside 360 beside the 6 px accent bar.
constexpr int InfoPanelWidth = 360;
constexpr int InfoPanelHeight = 150;
constexpr int InfoAccentWidth = 6;
constexpr int InfoBodyHeight = 84;
// The panel appears this far right of and below the pressed point, and is kept at least InfoMargin
// px inside the map panel.
constexpr int InfoOffset = 12;
constexpr int InfoMargin = 8;

// Rules select by object name and by the "zoom", "command" and "legend" properties set in code, so
// those names and properties must stay in step with the widgets.
const char FormStyleSheet[] = R"(
TChooseTableFromMapForm { background: #F3F4F6; }
QLabel#lbl_Section { font-size: 20px; font-weight: 700; color: #111827; }
TDBIDComboBox#cb_Sections {
    font-size: 20px; min-height: 56px; min-width: 300px; padding: 0px 12px;
    border: 2px solid #6B7280; border-radius: 8px; background: #FFFFFF; color: #111827;
}
TDBIDComboBox#cb_Sections QAbstractItemView { font-size: 20px; }
TDBIDComboBox#cb_Sections QAbstractItemView::item { min-height: 52px; }
QLabel[legend="true"] { font-size: 16px; color: #111827; }
QPushButton[zoom="true"] {
    font-size: 30px; font-weight: 700; min-width: 64px; min-height: 56px; padding: 0px;
    border: 2px solid #9CA3AF; border-radius: 10px; background: #FFFFFF; color: #111827;
}
QPushButton[zoom="true"]:pressed { background: #DBEAFE; border-color: #0B3D91; }
QPushButton[command="true"] {
    font-size: 22px; font-weight: 700; min-width: 180px; min-height: 64px; padding: 0px 12px;
    border-radius: 10px; color: #FFFFFF;
}
QPushButton#btn_Confirm { background: #15803D; border: 2px solid #15803D; }
QPushButton#btn_Confirm:pressed { background: #0F5E2C; }
QPushButton#btn_Cancel { background: #4B5563; border: 2px solid #4B5563; }
QWidget#pnl_Map { border: 1px solid #9CA3AF; }
)";

// Same helper as in the persons form: the kind property drives the sheet, and without auto-default
// or focus a tap never moves focus or makes a default button.
QPushButton *makeButton(const QString &caption, const char *kind, const QString &name, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setProperty(kind, true);
    b->setAutoDefault(false);
    b->setFocusPolicy(Qt::NoFocus);
    return b;
}

// One entry of the colour legend: a swatch in the table's colour and the status it stands for.
QWidget *legendEntry(const QColor &color, const QString &text, QWidget *parent)
{
    auto *entry = new QWidget(parent);
    auto *row = new QHBoxLayout(entry);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto *swatch = new QFrame(entry);
    swatch->setFixedSize(22, 22);
    swatch->setStyleSheet(QStringLiteral("background: %1; border: 1px solid #000000;").arg(color.name()));
    auto *label = new QLabel(text, entry);
    label->setProperty("legend", true);
    row->addWidget(swatch);
    row->addWidget(label);
    return entry;
}

// Uses the first touch font family as the main face and the whole family list as fallbacks, at a
// point size rather than pixels.
QFont infoFont(int pointSize, bool bold)
{
    QFont f(touchFontFamilies().value(0));
    f.setFamilies(touchFontFamilies());
    f.setPointSize(pointSize);
    f.setBold(bold);
    return f;
}

} // namespace

void ApplyFloorPlanContent(const TFloorPlanContent &content, TLightFloorPlanViewer &viewer)
{
    if (content.FromDocument) {
        viewer.SetAutoPlanSize(false);
        viewer.SetPlanWidth(content.PlanWidth);
        viewer.SetPlanHeight(content.PlanHeight);
        viewer.SetPlanRotation(content.Rotation);
        viewer.SetZoomSteps(content.ZoomSteps);
        viewer.Items().Assign(*content.Shapes);
        return;
    }
    viewer.Items().Clear();
    viewer.SetPlanRotation(content.Rotation);
    viewer.SetZoomSteps(content.ZoomSteps);
    viewer.Items().Assign(*content.Shapes);
    viewer.SetAutoPlanSize(false);
    viewer.SetPlanWidth(content.PlanWidth);
    viewer.SetPlanHeight(content.PlanHeight);
}

TChooseTableFromMapForm::TChooseTableFromMapForm(const TTerminalScope &scope, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TChooseTableFromMapForm"));
    setWindowTitle(QStringLiteral("Choose Table Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);

    // Message ports tied to this dialog, so the controller's messages open over the picker.
    TControllerPorts ports = MessagePorts(this);
    // Runs a stack-allocated persons dialog that starts at 1 and returns nullopt unless it is
    // accepted, so the controller can tell a cancelled prompt from a chosen count. The controller
    // receives it and calls it when it needs the count.
    auto askPersons = [this]() -> std::optional<int> {
        TChangePersonsCountForm persons(this);
        persons.setWindowTitle(QStringLiteral("Choose Persons Count"));
        persons.SetPersons_Qty(1);
        if (Dialogs().exec(persons) != QDialog::Accepted)
            return std::nullopt;
        return persons.Persons_Qty();
    };
    // The controller must exist before the build steps below: buildLayout connects the section
    // list, and attachPlanEvents wires the viewer to m_controller.
    m_controller = new TChooseTableFromMapController(scope, std::move(ports), askPersons, this);

    // buildLayout creates pnl_Map and FloorPlan, which buildInfoPanel and attachPlanEvents then
    // use, so this order is required.
    buildLayout();
    buildInfoPanel();
    attachPlanEvents();
    setStyleSheet(QString::fromLatin1(FormStyleSheet));

    // Created stopped; showEvent starts it on each show, and the handler skips repaints while the
    // dialog is hidden.
    tmr_Captions = new QTimer(this);
    tmr_Captions->setObjectName(QStringLiteral("tmr_Captions"));
    tmr_Captions->setInterval(CaptionRefreshMs);
    // Only the times in the captions move on; nothing is read again.
    connect(tmr_Captions, &QTimer::timeout, this, [this] {
        if (isVisible())
            FloorPlan->update();
    });
    // Single-shot: each ShowTableInfo restarts it, so the panel hides InfoPanelMs after the last
    // time it was shown.
    tmr_HideInfo = new QTimer(this);
    tmr_HideInfo->setObjectName(QStringLiteral("tmr_HideInfo"));
    tmr_HideInfo->setSingleShot(true);
    tmr_HideInfo->setInterval(InfoPanelMs);
    connect(tmr_HideInfo, &QTimer::timeout, this, &TChooseTableFromMapForm::HideTableInfo);

    // Takes 90% of the screen's available area, but at least 800 x 600. For example, 1024 x 768
    // gives 921 x 691, and 800 x 600 gives 800 x 600. With no screen the default size stays.
    if (const QScreen *s = screen()) {
        const QSize available = s->availableGeometry().size();
        resize(std::max(800, available.width() * 9 / 10), std::max(600, available.height() * 9 / 10));
    }
}

// The viewer is a child that Qt deletes later, in the base destructor, so its callbacks that
// capture this are cleared first and the caption timer is stopped.
TChooseTableFromMapForm::~TChooseTableFromMapForm()
{
    tmr_Captions->stop();
    FloorPlan->OnGetItemStyle = nullptr;
    FloorPlan->OnGetItemCaption = nullptr;
    FloorPlan->OnShapeRightClick = nullptr;
}

// The result getters all read the controller; they mean something only after Confirm has accepted.
qint64 TChooseTableFromMapForm::Section_ID() const
{
    return m_controller->Section_ID();
}

QString TChooseTableFromMapForm::Section_Name() const
{
    return m_controller->Section_Name();
}

qint64 TChooseTableFromMapForm::DT_ID() const
{
    return m_controller->DT_ID();
}

QString TChooseTableFromMapForm::DT_Name() const
{
    return m_controller->DT_Name();
}

int TChooseTableFromMapForm::Persons_Qty() const
{
    return m_controller->Persons_Qty();
}

void TChooseTableFromMapForm::buildLayout()
{
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(16, 12, 16, 12);
    root->setSpacing(12);

    pnl_Sections = new QWidget(this);
    pnl_Sections->setObjectName(QStringLiteral("pnl_Sections"));
    auto *bar = new QHBoxLayout(pnl_Sections);
    bar->setContentsMargins(0, 0, 0, 0);
    bar->setSpacing(12);
    auto *sectionLabel = new QLabel(QStringLiteral("Section:"), pnl_Sections);
    sectionLabel->setObjectName(QStringLiteral("lbl_Section"));
    cb_Sections = new TDBIDComboBox(pnl_Sections);
    cb_Sections->setObjectName(QStringLiteral("cb_Sections"));
    cb_Sections->setFont(touchFont(20));
    cb_Sections->SetShowChooseItem(false);
    ActivityIndicator1 = new TActivityIndicator(pnl_Sections);
    ActivityIndicator1->setObjectName(QStringLiteral("ActivityIndicator1"));
    ActivityIndicator1->hide();
    bar->addWidget(sectionLabel);
    bar->addWidget(cb_Sections);
    bar->addWidget(ActivityIndicator1);
    bar->addStretch(1);
    // A default state, an occupied "Open" state and an occupied "Check" state give the legend's
    // three swatches. Their colours and texts come from the controller's static FillColor and
    // StatusText.
    TTableState free;
    TTableState open;
    open.IsOccupied = true;
    open.Order_Status = QStringLiteral("Open");
    TTableState check = open;
    check.Order_Status = QStringLiteral("Check");
    for (const TTableState *state : {&free, &open, &check}) {
        bar->addWidget(legendEntry(TChooseTableFromMapController::FillColor(state),
                                   TChooseTableFromMapController::StatusText(*state), pnl_Sections));
    }
    bar->addSpacing(12);
    btn_ZoomOut = makeButton(QStringLiteral("\u2212"), "zoom", QStringLiteral("btn_ZoomOut"), pnl_Sections);
    btn_ZoomIn = makeButton(QStringLiteral("+"), "zoom", QStringLiteral("btn_ZoomIn"), pnl_Sections);
    bar->addWidget(btn_ZoomOut);
    bar->addWidget(btn_ZoomIn);
    root->addWidget(pnl_Sections);

    pnl_Map = new QWidget(this);
    pnl_Map->setObjectName(QStringLiteral("pnl_Map"));
    auto *mapLayout = new QVBoxLayout(pnl_Map);
    mapLayout->setContentsMargins(0, 0, 0, 0);
    FloorPlan = new TLightFloorPlanViewer(pnl_Map);
    FloorPlan->setObjectName(QStringLiteral("FloorPlan"));
    // One bold 13 pt font for all table captions; the caption callback below sets only the text,
    // so this font stays in use.
    QFont captions = infoFont(13, true);
    FloorPlan->SetCaptionFont(captions);
    mapLayout->addWidget(FloorPlan);
    root->addWidget(pnl_Map, 1);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    btn_Cancel = makeButton(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = makeButton(QStringLiteral("Confirm"), "command", QStringLiteral("btn_Confirm"), this);
    buttons->addStretch(1);
    buttons->addWidget(btn_Cancel);
    buttons->addWidget(btn_Confirm);
    root->addLayout(buttons);

    // activated fires only when the user picks an entry, not on setCurrentIndex, so LoadSections
    // calls LoadSection itself.
    connect(cb_Sections, &QComboBox::activated, this, &TChooseTableFromMapForm::LoadSection);
    // qOverload<> picks the viewer's no-argument ZoomIn/ZoomOut, since the names are overloaded.
    connect(btn_ZoomIn, &QPushButton::clicked, FloorPlan, qOverload<>(&TLightFloorPlanViewer::ZoomIn));
    connect(btn_ZoomOut, &QPushButton::clicked, FloorPlan, qOverload<>(&TLightFloorPlanViewer::ZoomOut));
    connect(btn_Confirm, &QPushButton::clicked, this, &TChooseTableFromMapForm::btn_ConfirmClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Lets eventFilter see the viewer's resize events and refit an unzoomed plan.
    FloorPlan->installEventFilter(this);
}

void TChooseTableFromMapForm::buildInfoPanel()
{
    // A child of pnl_Map outside any layout: it floats over the plan, is placed by hand in
    // ShowTableInfo, and stays hidden until then.
    pnl_TableInfo = new QFrame(pnl_Map);
    pnl_TableInfo->setObjectName(QStringLiteral("pnl_TableInfo"));
    pnl_TableInfo->setFrameShape(QFrame::NoFrame);
    pnl_TableInfo->setFixedSize(InfoPanelWidth, InfoPanelHeight);
    pnl_TableInfo->setAutoFillBackground(true);
    pnl_TableInfo->setContentsMargins(12, 10, 12, 10);
    QPalette panel = pnl_TableInfo->palette();
    panel.setColor(QPalette::Window, QColor(InfoPanelColor));
    pnl_TableInfo->setPalette(panel);

    // The accent bar's colour is set per table in ShowTableInfo; here it only gets a filled
    // background.
    pnl_InfoAccent = new QWidget(pnl_TableInfo);
    pnl_InfoAccent->setObjectName(QStringLiteral("pnl_InfoAccent"));
    pnl_InfoAccent->setAutoFillBackground(true);

    // Light text on the dark panel: black labels there could not be read.
    auto label = [this](const QString &name, const QFont &font, const QColor &color) {
        auto *l = new QLabel(pnl_TableInfo);
        l->setObjectName(name);
        l->setFont(font);
        QPalette p = l->palette();
        p.setColor(QPalette::WindowText, color);
        l->setPalette(p);
        return l;
    };
    lbl_InfoTitle = label(QStringLiteral("lbl_InfoTitle"), infoFont(12, true), QColor(0xFF, 0xFF, 0xFF));
    lbl_InfoSubtitle = label(QStringLiteral("lbl_InfoSubtitle"), infoFont(9, false), QColor(0xD1, 0xD5, 0xDB));
    lbl_InfoBody = label(QStringLiteral("lbl_InfoBody"), infoFont(9, false), QColor(0xF3, 0xF4, 0xF6));
    lbl_InfoBody->setWordWrap(true);
    lbl_InfoBody->setAlignment(Qt::AlignLeading | Qt::AlignTop);

    // Right to left, the accent bar and the texts trade sides.
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    pnl_InfoAccent->setGeometry(rtl ? InfoPanelWidth - InfoAccentWidth : 0, 0, InfoAccentWidth, InfoPanelHeight);
    // Right to left, the accent goes to x = 360 - 6 = 354 and the texts start at 360 - 24 - 320 =
    // 16; left to right they start at 24, after the 6 px bar.
    const int textLeft = rtl ? InfoPanelWidth - 24 - 320 : 24;
    lbl_InfoTitle->setGeometry(textLeft, 6, 320, 24);
    lbl_InfoSubtitle->setGeometry(textLeft, 34, 320, 18);
    lbl_InfoBody->setGeometry(textLeft, 56, 320, InfoBodyHeight);
    pnl_TableInfo->hide();
}

void TChooseTableFromMapForm::attachPlanEvents()
{
    // The controller fills in each table's colours and border width; the viewer draws with
    // whatever it leaves.
    FloorPlan->OnGetItemStyle = [this](TLightFloorPlanViewer *, qint64 ShapeId, QColor &FillColor, QColor &BorderColor,
                                       QColor &TextColor, int &BorderWidth) {
        m_controller->TableItemStyle(ShapeId, FillColor, BorderColor, TextColor, BorderWidth);
    };
    // Only the caption text comes from the controller; font, position, visibility and colour keep
    // the viewer's values.
    FloorPlan->OnGetItemCaption = [this](TLightFloorPlanViewer *, qint64 ShapeId, QString &Text, QFont &,
                                         TFloorPlanCaptionPosition &, bool &,
                                         QColor &) { m_controller->TableItemCaption(ShapeId, Text); };
    // Handled is set so the viewer does no further right-click handling of its own.
    FloorPlan->OnShapeRightClick = [this](TLightFloorPlanViewer *, qint64 ShapeId, const QPoint &ScreenPt,
                                          bool &Handled) {
        ShowTableInfo(ShapeId, ScreenPt);
        Handled = true;
    };
    // The long-press signal carries no point, so the panel is placed at the current pointer
    // position.
    connect(FloorPlan, &TLightFloorPlanViewer::OnShapeLongPress, this,
            [this](qint64 ShapeId) { ShowTableInfo(ShapeId, QCursor::pos()); });
    // A plain tap on a table closes any open details panel.
    connect(FloorPlan, &TLightFloorPlanViewer::OnShapeClick, this, &TChooseTableFromMapForm::HideTableInfo);
    // Selecting a table on the plan is reported straight to the controller, which holds the chosen
    // table for Confirm.
    connect(FloorPlan, &TLightFloorPlanViewer::OnSelectionChanged, m_controller,
            &TChooseTableFromMapController::SelectionChanged);
}

// Starts the caption timer on every show, but loads the section list only on the first one;
// m_loaded keeps later shows from reloading it.
void TChooseTableFromMapForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    tmr_Captions->start();
    if (!m_loaded) {
        m_loaded = true;
        LoadSections();
    }
}

// Refits only while the current zoom is within 0.01 of the fit zoom. For example, 1.000 against a
// fit of 1.004 refits; after a ZoomIn the two differ and the user's zoom is kept.
bool TChooseTableFromMapForm::eventFilter(QObject *watched, QEvent *event)
{
    // A plan the user has not zoomed follows the size of the map.
    if (watched == FloorPlan && event->type() == QEvent::Resize &&
        std::fabs(FloorPlan->Zoom() - FloorPlan->FitZoom()) < 0.01)
        FloorPlan->ZoomToFit();
    // The event is always passed on, so the viewer still handles its own resize.
    return QDialog::eventFilter(watched, event);
}

// Each section's ID is stored as the item data that SelectedIdValue reads back. With no sections
// the index stays -1, and LoadSection shows section 0.
void TChooseTableFromMapForm::LoadSections()
{
    cb_Sections->Clear();
    const QList<TDiningSection> sections = m_controller->LoadSections();
    for (const TDiningSection &section : sections)
        cb_Sections->AddItem(section.Section_Name, QVariant(section.Section_ID));
    if (cb_Sections->count() > 0)
        cb_Sections->setCurrentIndex(0);
    LoadSection();
}

void TChooseTableFromMapForm::LoadSection()
{
    // The indicator is shown before the load and hidden after it; the load runs inline in this
    // call.
    ActivityIndicator1->show();
    ActivityIndicator1->SetAnimate(true);
    // The old selection and details panel refer to the previous section's shapes, so both are
    // cleared before the plan is replaced.
    FloorPlan->ClearSelection();
    HideTableInfo();
    // With nothing selected, or an entry with no ID, the controller is asked for section 0.
    const qint64 sectionId = cb_Sections->currentIndex() >= 0 ? cb_Sections->SelectedIdValue().value_or(0) : 0;
    const TFloorPlanContent content =
        m_controller->LoadSection(sectionId, cb_Sections->currentText(), FloorPlan->width());
    ApplyFloorPlanContent(content, *FloorPlan);
    // ApplyFloorPlanContent leaves the zoom alone, so the new plan is fitted here, which also
    // makes eventFilter keep refitting it on resize.
    FloorPlan->ZoomToFit();
    ActivityIndicator1->SetAnimate(false);
    ActivityIndicator1->hide();
}

void TChooseTableFromMapForm::ShowTableInfo(qint64 ShapeId, const QPoint &ScreenPt)
{
    // The controller supplies the title, subtitle, body text and accent colour for the pressed
    // table.
    const TTableInfo info = m_controller->TableInfo(ShapeId);
    lbl_InfoTitle->setText(info.Title);
    lbl_InfoSubtitle->setText(info.Subtitle);
    lbl_InfoBody->setText(info.Body);
    // The panel grows downwards when the body needs more than its lines, so the remarks are never cut off.
    const int bodyHeight = std::max(InfoBodyHeight, lbl_InfoBody->heightForWidth(lbl_InfoBody->width()));
    lbl_InfoBody->resize(lbl_InfoBody->width(), bodyHeight);
    pnl_TableInfo->setFixedHeight(std::max(InfoPanelHeight, lbl_InfoBody->y() + bodyHeight + 10));
    // The accent bar follows the panel's new height.
    pnl_InfoAccent->resize(InfoAccentWidth, pnl_TableInfo->height());
    QPalette accent = pnl_InfoAccent->palette();
    accent.setColor(QPalette::Window, info.Accent);
    pnl_InfoAccent->setPalette(accent);

    // Clamped into the map panel. For example, with an 800 px wide map and a 360 px panel, maxX =
    // 800 - 8 - 360 = 432, so a press at x = 700 (712 after the offset) lands at 432. A map too
    // small for the panel puts it at 8.
    QPoint at = pnl_Map->mapFromGlobal(ScreenPt) + QPoint(InfoOffset, InfoOffset);
    const int maxX = pnl_Map->width() - InfoMargin - pnl_TableInfo->width();
    const int maxY = pnl_Map->height() - InfoMargin - pnl_TableInfo->height();
    at.setX(std::max(InfoMargin, std::min(at.x(), maxX)));
    at.setY(std::max(InfoMargin, std::min(at.y(), maxY)));
    pnl_TableInfo->move(at);
    // Raised above the viewer, a sibling created earlier, which would otherwise cover it.
    pnl_TableInfo->raise();
    pnl_TableInfo->show();
    tmr_HideInfo->start();
}

void TChooseTableFromMapForm::HideTableInfo()
{
    // Stopping the timer keeps a pending timeout from hiding a panel shown again later.
    tmr_HideInfo->stop();
    pnl_TableInfo->hide();
}

void TChooseTableFromMapForm::btn_ConfirmClick()
{
    // When the controller refuses, for example when the persons prompt is cancelled, the dialog
    // stays open for another choice.
    if (m_controller->Confirm())
        accept();
}
