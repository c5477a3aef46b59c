// The table picker ("Choose Table Form"): the floor plan of one dining section at a time, from which the waiter picks
// the table of a new dine-in order.
#pragma once

#include "core/TerminalScope.h"

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class TActivityIndicator;
class TChooseTableFromMapController;
class TDBIDComboBox;
class TLightFloorPlanViewer;
struct TFloorPlanContent;

// Puts a section's plan on the viewer (a fixed plan size, the turn, the steps, copies of the shapes). The caller fits
// the view afterwards.
void ApplyFloorPlanContent(const TFloorPlanContent &content, TLightFloorPlanViewer &viewer);

// Created for one new dine-in order and freed by its caller, which reads DT_ID, Section_Name, DT_Name and
// Persons_Qty after OK. The plan shows each table coloured by the order on it, with the time since it was opened
// and its covers; a right click or a long press shows the table's details for 4.5 s; the captions' times are
// redrawn every 30 s. Confirm asks for the persons count and checks that the table is still free. The flow is the
// controller's; the form holds the widgets.
class TChooseTableFromMapForm : public QDialog
{
    Q_OBJECT
public:
    static constexpr int CaptionRefreshMs = 30000;
    static constexpr int InfoPanelMs = 4500;

    explicit TChooseTableFromMapForm(const TTerminalScope &scope, QWidget *parent = nullptr);
    ~TChooseTableFromMapForm() override;

    TChooseTableFromMapController *controller() const { return m_controller; }

    // What the caller reads after OK.
    qint64 Section_ID() const;
    QString Section_Name() const;
    qint64 DT_ID() const;
    QString DT_Name() const;
    int Persons_Qty() const;

    QWidget *pnl_Sections = nullptr;
    TDBIDComboBox *cb_Sections = nullptr;
    TActivityIndicator *ActivityIndicator1 = nullptr;
    QPushButton *btn_ZoomIn = nullptr;
    QPushButton *btn_ZoomOut = nullptr;
    QWidget *pnl_Map = nullptr;
    TLightFloorPlanViewer *FloorPlan = nullptr;
    QFrame *pnl_TableInfo = nullptr;
    QWidget *pnl_InfoAccent = nullptr;
    QLabel *lbl_InfoTitle = nullptr;
    QLabel *lbl_InfoSubtitle = nullptr;
    QLabel *lbl_InfoBody = nullptr;
    QPushButton *btn_Confirm = nullptr;
    QPushButton *btn_Cancel = nullptr;
    QTimer *tmr_Captions = nullptr;
    QTimer *tmr_HideInfo = nullptr;

public Q_SLOTS:
    // Fills the section list and shows the first section (done once when the form is first shown).
    void LoadSections();
    // Shows the section chosen in the list.
    void LoadSection();
    void ShowTableInfo(qint64 ShapeId, const QPoint &ScreenPt);
    void HideTableInfo();
    void btn_ConfirmClick();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildLayout();
    void buildInfoPanel();
    void attachPlanEvents();

    TChooseTableFromMapController *m_controller = nullptr;
    bool m_loaded = false;
};
