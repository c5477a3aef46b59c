/*
 * Runs the screen that lists orders with complimentary items between two dates: a list of painted
 * order panels on one side, and on the other the chosen order's header and money breakdown, its
 * remarks and its item lines. The TOrdersWithComplementaryItemsController holds all the data: the
 * panel model and the detail labels read from it on demand and copy nothing. Show Orders asks the
 * controller for results, its ordersReset signal resets the panel model, and its currentChanged
 * signal refills the details. A click in the list sets the controller's current row, and refilling
 * the details moves the list selection back to that row; both directions compare rows first so
 * they do not loop.
 */
#include "backofficeforms/OrdersWithComplementaryItemsUnit.h"

#include "backofficeforms/BackOfficeFormStyle.h"
#include "backofficeforms/ReportScreenStyle.h"
#include "controls/MessagePorts.h"
#include "core/FormatSettingsUnit.h"
#include "core/RecordsetTableModel.h"

#include <QAbstractListModel>
#include <QDateEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

// The order rows as panels; the form paints them.
class TOrderPanelsModel : public QAbstractListModel
{
public:
    // Keeps only the controller pointer; every count and value is read live from the controller's
    // orders recordset.
    TOrderPanelsModel(TOrdersWithComplementaryItemsController *controller, QObject *parent)
        : QAbstractListModel(parent), m_controller(controller)
    {}
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        // A flat list: only the invisible root has rows.
        return parent.isValid() ? 0 : m_controller->orders().rowCount();
    }
    QVariant data(const QModelIndex &index, int role) const override
    {
        // Only display and accessible text are served; the panels themselves are painted by the
        // form through the delegate, not from this text.
        if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
            return {};
        const TCapturedRecordset &orders = m_controller->orders();
        // Three fields joined by newlines, e.g. Order_Seq 12 gives "12", then the upper line, then
        // the lower line.
        return QStringList{orders.value(index.row(), QStringLiteral("Order_Seq")).toString(),
                           orders.value(index.row(), QStringLiteral("Order_Upper_Line")).toString(),
                           orders.value(index.row(), QStringLiteral("Order_Downer_Line")).toString()}
            .join(u'\n');
    }
    // An empty reset pair makes views drop everything and re-query rowCount and data, since the
    // rows live in the controller rather than in this model.
    void reset()
    {
        beginResetModel();
        endResetModel();
    }

private:
    TOrdersWithComplementaryItemsController *m_controller;
};

namespace {

// Height of every panel in the list, used by sizeHint; together with setUniformItemSizes the view
// measures only once.
constexpr int PanelHeight = 96;
// Logical edge length of a kind badge, in pixels.
constexpr int IconSize = 48;

// Hands all panel painting to the form's grid_DineInOrdersPaintPanel, passing the row and whether
// it is selected.
class TOrderPanelDelegate : public QStyledItemDelegate
{
public:
    // Owned by the view it paints (a view does not delete its delegate).
    TOrderPanelDelegate(const TOrdersWithComplementaryItemsForm *form, QObject *owner)
        : QStyledItemDelegate(owner), m_form(form)
    {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        m_form->grid_DineInOrdersPaintPanel(painter, option.rect, index.row(),
                                            option.state.testFlag(QStyle::State_Selected));
    }
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // Width follows the row rectangle the view offers; height is always PanelHeight.
        return {option.rect.width(), PanelHeight};
    }

private:
    const TOrdersWithComplementaryItemsForm *m_form;
};

// A round badge with the kind's letters, in the kind's colour.
QIcon kindIcon(const QString &letters, const QColor &colour)
{
    // The pixmap is drawn at twice IconSize and given a device pixel ratio of 2 below, so it shows
    // as 48 by 48 logical pixels but stays sharp on high-density screens.
    QPixmap pixmap(IconSize * 2, IconSize * 2);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The circle is inset 4 pixels on every side of the 96-pixel canvas.
    p.drawEllipse(pixmap.rect().adjusted(4, 4, -4, -4));
    QFont font = p.font();
    // Letter height is 96 * 2 / 3 integer pixels, using IconSize * 2 / 3 with IconSize 48, which
    // gives 32.
    font.setPixelSize(IconSize * 2 / 3);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(pixmap.rect(), Qt::AlignCenter, letters);
    p.end();
    pixmap.setDevicePixelRatio(2);
    return QIcon(pixmap);
}

QString moneyText(const QVariant &value)
{
    // Money values go through the shared format settings, so their digits and currency match the
    // other back-office screens.
    return FormatSettings::FormatMoney(TMoney::fromVariant(value));
}

} // namespace

TOrdersWithComplementaryItemsForm::TOrdersWithComplementaryItemsForm(const TTerminalScope &scope,
                                                                     TOrdersWithComplementaryItemsOptions options,
                                                                     QWidget *parent)
    : QDialog(parent), m_scope(scope)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Orders With Complimentary Items"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(true);
    // The form's own MessagePorts wraps the ports passed in; the controller is parented to the
    // form.
    m_controller =
        new TOrdersWithComplementaryItemsController(scope, MessagePorts(this, std::move(options.ports)), this);

    // The list index must match what OrderKindIconIndex returns: 0 for DI, 1 TA, 2 DD, 3 DC; any
    // other index paints no badge.
    il_OrderKindIcons = {kindIcon(QStringLiteral("DI"), QColor(0x0B, 0x3D, 0x91)),
                         kindIcon(QStringLiteral("TA"), QColor(0x15, 0x80, 0x3D)),
                         kindIcon(QStringLiteral("DD"), QColor(0xB4, 0x53, 0x09)),
                         kindIcon(QStringLiteral("DC"), QColor(0x7E, 0x22, 0xCE))};

    using namespace ReportScreenStyle;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);

    auto *strip = new QHBoxLayout;
    strip->setSpacing(10);
    dtp_Start_Date = makePicker(QStringLiteral("dtp_Start_Date"), this);
    dtp_End_Date = makePicker(QStringLiteral("dtp_End_Date"), this);
    strip->addWidget(makeCaption(QStringLiteral("From:"), dtp_Start_Date, this));
    strip->addWidget(dtp_Start_Date);
    strip->addWidget(makeCaption(QStringLiteral("To:"), dtp_End_Date, this));
    strip->addWidget(dtp_End_Date);
    Button1 = makeButton(QStringLiteral("Show Orders"), QStringLiteral("Button1"), this, "primary");
    strip->addWidget(Button1);
    strip->addStretch(1);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this, "close");
    strip->addWidget(btn_Close);
    root->addLayout(strip);

    auto *body = new QHBoxLayout;
    body->setSpacing(10);
    // The model must exist before the view is given it.
    m_panels = new TOrderPanelsModel(m_controller, this);
    grid_DineInOrders = new QListView(this);
    grid_DineInOrders->setObjectName(QStringLiteral("grid_DineInOrders"));
    grid_DineInOrders->setModel(m_panels);
    grid_DineInOrders->setItemDelegate(new TOrderPanelDelegate(this, grid_DineInOrders));
    grid_DineInOrders->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_DineInOrders->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // With uniform sizes the view asks the delegate for one size and uses it for every panel.
    grid_DineInOrders->setUniformItemSizes(true);
    grid_DineInOrders->setSpacing(3);
    grid_DineInOrders->setFixedWidth(290);
    body->addWidget(grid_DineInOrders);

    auto *right = new QVBoxLayout;
    right->setSpacing(8);
    auto *details = new QGroupBox(this);
    details->setObjectName(QStringLiteral("pnl_OrderDetails"));
    auto *detailsRow = new QHBoxLayout(details);
    detailsRow->setContentsMargins(10, 6, 10, 6);
    detailsRow->setSpacing(24);
    auto *order = new QFormLayout;
    auto *figures = new QFormLayout;
    // Both form layouts get the same spacing and an equal stretch, so the header and figures
    // columns share the width evenly.
    for (QFormLayout *form : {order, figures}) {
        form->setHorizontalSpacing(12);
        form->setVerticalSpacing(2);
        form->setFieldGrowthPolicy(QFormLayout::ExpandingFieldsGrow);
        detailsRow->addLayout(form, 1);
    }
    // Each addDetail registers its label under the column name; OrderDetailsDataChange looks the
    // labels up by these same keys, so a name changed here must change there too.
    addDetail(order, QStringLiteral("Master_ID"), QStringLiteral("Order No."));
    addDetail(order, QStringLiteral("Order_Seq"), QStringLiteral("Sequence"));
    addDetail(order, QStringLiteral("Financial_Status"), QStringLiteral("Status"));
    addDetail(order, QStringLiteral("Open_DateTime"), QStringLiteral("Opened"));
    addDetail(order, QStringLiteral("Waiter_Name"), QStringLiteral("Waiter"));
    addDetail(order, QStringLiteral("Cashier_Name"), QStringLiteral("Cashier"));
    addDetail(order, QStringLiteral("Order_PayOption"), QStringLiteral("Paid By"));
    // The breakdown: the delivery-charge row comes and goes, the rows below it close up.
    addDetail(figures, QStringLiteral("Value_Grand"), QStringLiteral("Order Value"));
    addDetail(figures, QStringLiteral("Delivery_Charges"), QStringLiteral("Delivery Charge"));
    addDetail(figures, QStringLiteral("Discount"), QStringLiteral("Discount"));
    addDetail(figures, QStringLiteral("Value_Net"), QStringLiteral("Net"));
    addDetail(figures, QStringLiteral("Tax_VAT"), QStringLiteral("VAT"));
    addDetail(figures, QStringLiteral("Order_Tips"), QStringLiteral("Registered Tip"));
    addDetail(figures, QStringLiteral("Value_With_Tips"), QStringLiteral("Total Including Tips"));
    right->addWidget(details);

    mem_Master_Remarks = new QPlainTextEdit(this);
    mem_Master_Remarks->setObjectName(QStringLiteral("mem_Master_Remarks"));
    mem_Master_Remarks->setReadOnly(true);
    mem_Master_Remarks->setFixedHeight(56);
    mem_Master_Remarks->setPlaceholderText(QStringLiteral("Remarks"));
    right->addWidget(mem_Master_Remarks);

    grid_OrderDetails = new QTableView(this);
    grid_OrderDetails->setObjectName(QStringLiteral("grid_OrderDetails"));
    m_linesModel = new TRecordsetTableModel(this);
    // Four columns taken by name from the lines recordset: number, item name, quantity and taxed
    // price.
    m_linesModel->setColumns({{QStringLiteral("Detail_ID"), QStringLiteral("No."), TColumnFormat::Integer},
                              {QStringLiteral("Item_Name_Full"), QStringLiteral("Item Name"), TColumnFormat::Text},
                              {QStringLiteral("QTY"), QStringLiteral("Qty"), TColumnFormat::Integer},
                              {QStringLiteral("Taxed_Price"), QStringLiteral("Price"), TColumnFormat::Money}});
    grid_OrderDetails->setModel(m_linesModel);
    BackOfficeFormStyle::SetUpGrid(grid_OrderDetails);
    grid_OrderDetails->setWordWrap(true);
    grid_OrderDetails->horizontalHeader()->setStretchLastSection(false);
    grid_OrderDetails->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Every column fits its contents except column 1, the item name, which takes the remaining
    // width.
    grid_OrderDetails->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    right->addWidget(grid_OrderDetails, 1);
    body->addLayout(right, 1);
    root->addLayout(body, 1);

    // The form's style sheet is the shared one plus rules for the list, the details box and its
    // value labels; QLabel[value="true"] matches the property that addDetail sets.
    setStyleSheet(ReportScreenStyle::StyleSheet(objectName()) + QStringLiteral(R"(
QListView#grid_DineInOrders { background: #E5E7EB; border: 1px solid #D1D5DB; border-radius: 6px; }
QGroupBox#pnl_OrderDetails { background: #FFFFFF; border: 1px solid #D1D5DB; border-radius: 6px; }
QGroupBox#pnl_OrderDetails QLabel { font-size: 15px; color: #111827; }
QGroupBox#pnl_OrderDetails QLabel[value="true"] { font-weight: 700; }
)"));
    resize(1000, 700);

    connect(Button1, &QPushButton::clicked, this, &TOrdersWithComplementaryItemsForm::Button1Click);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_controller, &TOrdersWithComplementaryItemsController::ordersReset, this,
            &TOrdersWithComplementaryItemsForm::ordersReset);
    connect(m_controller, &TOrdersWithComplementaryItemsController::currentChanged, this,
            &TOrdersWithComplementaryItemsForm::OrderDetailsDataChange);
    // A click moves the controller's current row; the row comparison stops the controller's echo
    // from setting the same row again.
    connect(grid_DineInOrders->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) {
                if (current.isValid() && current.row() != m_controller->currentRow())
                    m_controller->setCurrentRow(current.row());
            });
    // Runs last, after every widget, map entry and connection exists, because it fills the detail
    // labels.
    FormCreate();
}

void TOrdersWithComplementaryItemsForm::addDetail(QFormLayout *form, const QString &column, const QString &caption)
{
    auto *value = new QLabel(this);
    // e.g. the column Master_ID gives the object name lbl_Master_ID.
    value->setObjectName(QStringLiteral("lbl_") + column);
    value->setProperty("value", true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The caption gets a colon appended, e.g. "Order No.:".
    form->addRow(caption + u':', value);
    m_values.insert(column, value);
    // Remembers which form layout owns each row, so setRowVisible can be called on the right
    // layout.
    m_forms.insert(column, form);
}

// True only when the column has a label and that label is not hidden; an unknown column gives
// false.
bool TOrdersWithComplementaryItemsForm::detailRowShown(const QString &column) const
{
    QLabel *value = m_values.value(column);
    return value && !value->isHidden();
}

void TOrdersWithComplementaryItemsForm::FormCreate()
{
    const QDateTime working = m_scope.WorkingDate();
    // Both dates start at the working date, or at today if the working date is invalid, so a
    // search without edits covers a single day.
    const QDate day = working.isValid() ? working.date() : QDate::currentDate();
    dtp_Start_Date->setDate(day);
    dtp_End_Date->setDate(day);
    BackOfficeFormStyle::FitToReadingSide(this);
    // Called with no search done yet, so the labels start in whatever state the controller reports
    // when it has no current order.
    OrderDetailsDataChange();
}

void TOrdersWithComplementaryItemsForm::Button1Click()
{
    // Results reach the screen only through the controller's ordersReset and currentChanged
    // signals connected in the constructor.
    m_controller->GetResults(dtp_Start_Date->date(), dtp_End_Date->date());
}

void TOrdersWithComplementaryItemsForm::ordersReset()
{
    m_panels->reset();
}

void TOrdersWithComplementaryItemsForm::OrderDetailsDataChange()
{
    const TOrdersWithComplementaryItemsController &c = *m_controller;
    const bool shown = c.hasCurrentOrder();
    // Text columns are shown as the controller returns them, with no check for a current order.
    auto text = [&c](const QString &column) { return c.currentValue(column).toString(); };
    m_values[QStringLiteral("Master_ID")]->setText(text(QStringLiteral("Master_ID")));
    m_values[QStringLiteral("Order_Seq")]->setText(text(QStringLiteral("Order_Seq")));
    m_values[QStringLiteral("Financial_Status")]->setText(text(QStringLiteral("Financial_Status")));
    const QDateTime opened = c.currentValue(QStringLiteral("Open_DateTime")).toDateTime();
    m_values[QStringLiteral("Open_DateTime")]->setText(
        opened.isValid() ? FormatSettings::FormatDate(opened) + opened.toString(QStringLiteral(" HH:mm")) : QString());
    m_values[QStringLiteral("Waiter_Name")]->setText(text(QStringLiteral("Waiter_Name")));
    m_values[QStringLiteral("Cashier_Name")]->setText(text(QStringLiteral("Cashier_Name")));
    m_values[QStringLiteral("Order_PayOption")]->setText(text(QStringLiteral("Order_PayOption")));
    // Money columns stay blank when there is no current order rather than formatting an empty
    // value.
    for (const char *column :
         {"Value_Grand", "Delivery_Charges", "Discount", "Value_Net", "Tax_VAT", "Value_With_Tips"})
        m_values[QLatin1String(column)]->setText(shown ? moneyText(c.currentValue(QLatin1String(column))) : QString());
    m_values[QStringLiteral("Order_Tips")]->setText(
        shown ? TOrdersWithComplementaryItemsController::OrderTipGetText(c.currentValue(QStringLiteral("Order_Tips")))
              : QString());
    QLabel *charges = m_values[QStringLiteral("Delivery_Charges")];
    // Hiding the delivery-charge row through its form layout lets the rows below it close up; the
    // controller decides its visibility.
    m_forms[QStringLiteral("Delivery_Charges")]->setRowVisible(charges, c.deliveryChargesVisible());
    mem_Master_Remarks->setPlainText(text(QStringLiteral("Master_Remarks")));

    // The item grid is reloaded each time, and row heights are recomputed because the name column
    // wraps.
    m_linesModel->setRecordset(c.lines());
    grid_OrderDetails->resizeRowsToContents();
    if (shown) {
        const QModelIndex index = m_panels->index(c.currentRow());
        // Setting the index only when it differs avoids raising currentChanged again for a row
        // that is already current.
        if (grid_DineInOrders->currentIndex() != index)
            grid_DineInOrders->setCurrentIndex(index);
    }
    // Panels are painted from controller data, so the viewport is repainted to show the new
    // selection and any changed values.
    grid_DineInOrders->viewport()->update();
}

void TOrdersWithComplementaryItemsForm::grid_DineInOrdersPaintPanel(QPainter *painter, const QRect &rect, int row,
                                                                    bool selected) const
{
    const TCapturedRecordset &orders = m_controller->orders();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // The panel is inset 2 pixels so neighbouring borders do not touch.
    const QRect panel = rect.adjusted(2, 2, -2, -2);
    // A selected panel gets a 2-pixel dark-blue border and a light-blue fill; the others get a
    // 1-pixel grey border and a white fill.
    painter->setPen(QPen(selected ? QColor(0x0B, 0x3D, 0x91) : QColor(0xD1, 0xD5, 0xDB), selected ? 2 : 1));
    painter->setBrush(selected ? QColor(0xDB, 0xEA, 0xFE) : QColor(Qt::white));
    painter->drawRoundedRect(panel, 8, 8);
    if (selected) {
        // The marker: a wedge on the side the panel is read from.
        const int x = rightToLeft ? panel.right() - 4 : panel.left() + 4;
        const int tip = rightToLeft ? x - 14 : x + 14;
        QPainterPath wedge;
        wedge.moveTo(x, panel.center().y() - 14);
        wedge.lineTo(tip, panel.center().y());
        wedge.lineTo(x, panel.center().y() + 14);
        wedge.closeSubpath();
        painter->fillPath(wedge, QColor(0x0B, 0x3D, 0x91));
    }
    const int iconIndex = TOrdersWithComplementaryItemsController::OrderKindIconIndex(
        orders.value(row, QStringLiteral("Order_Kind")).toInt());
    const int margin = 24;
    // The badge is centred vertically and placed 24 pixels from the reading edge.
    QRect iconRect(0, panel.center().y() - IconSize / 2, IconSize, IconSize);
    iconRect.moveLeft(rightToLeft ? panel.right() - margin - IconSize : panel.left() + margin);
    if (iconIndex >= 0 && iconIndex < il_OrderKindIcons.size())
        il_OrderKindIcons.at(iconIndex).paint(painter, iconRect);
    // Text starts 84 pixels (24 + 48 + 12) from the reading edge, ends 10 pixels from the far
    // edge, and has 6 pixels above and below.
    QRect textRect = panel.adjusted(margin + IconSize + 12, 6, -10, -6);
    if (rightToLeft)
        textRect = panel.adjusted(10, 6, -(margin + IconSize + 12), -6);
    const Qt::Alignment side = (rightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    QFont big = font();
    big.setPixelSize(20);
    big.setBold(true);
    QFont small = font();
    small.setPixelSize(15);
    // Three equal bands: the sequence number, then the two summary lines; e.g. a 96-pixel row
    // gives a 92-pixel panel, an 80-pixel text area and 26-pixel bands.
    const int third = textRect.height() / 3;
    painter->setPen(QColor(0x11, 0x18, 0x27));
    painter->setFont(big);
    // The sequence number is shown with a leading '#', e.g. "#12".
    painter->drawText(QRect(textRect.left(), textRect.top(), textRect.width(), third), side,
                      u'#' + orders.value(row, QStringLiteral("Order_Seq")).toString());
    painter->setFont(small);
    const QFontMetrics metrics(small);
    int top = textRect.top() + third;
    for (const char *column : {"Order_Upper_Line", "Order_Downer_Line"}) {
        painter->drawText(
            QRect(textRect.left(), top, textRect.width(), third), side,
            metrics.elidedText(orders.value(row, QLatin1String(column)).toString(), Qt::ElideRight, textRect.width()));
        top += third;
    }
    // Restores the pen, brush, font and render hints saved above, so the next panel starts clean.
    painter->restore();
}
