/*
 * Chart screens described by data. Each TChartDefinition gives the SQL, the columns, the titles
 * and bars or pies, and one TChartScreenForm with a TChartController draws any of them. The
 * controller runs the queries for a date range into an upper and a lower point list. The form
 * makes one series per chart at build time, and showPoints refills those series from the two
 * lists. Bars read both lists from one query in a single pass. Pies run two queries and may keep
 * only the top N lower points. Showing the window resets both dates to the working date; Generate
 * reloads and redraws.
 */
#include "backofficeforms/ChartScreens.h"

#include "backoffice/ReportScreenFrame.h"
#include "backofficeforms/ReportScreenStyle.h"
#include "controls/DialogFactory.h"
#include "controls/MessagePorts.h"
#include "core/MainThreadWait.h"
#include "core/SqlStatement.h"
#include "core/Tenant.h"
#include "core/TerminalConstants.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPieSeries>
#include <QPieSlice>
#include <QPushButton>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

using namespace ReportFrameSql;

// For example, "Working_Date" with alias "Open_Date" gives SELECT Working_Date AS Open_Date, the
// order count and the summed net value, filtered by tenant, date range, sale and kind, then
// grouped and ordered by Working_Date. {TENANT} is replaced by TenantFilter::Sql in read().
// COALESCE turns a group with no net values into 0.
QString groupedChartSql(const QString &groupColumn, const QString &alias, const QString &kindCondition)
{
    return QStringLiteral("SELECT ") + groupColumn + QStringLiteral(" AS ") + alias +
           QStringLiteral(", COUNT(Master_ID) AS Orders_Counts, COALESCE(SUM(Value_Net), 0) AS Orders_Values "
                          "FROM OrdersMasterView WHERE {TENANT} AND ") +
           DateRange + QStringLiteral(" AND ") + SaleFilter + QStringLiteral(" AND ") + kindCondition +
           QStringLiteral(" GROUP BY ") + groupColumn + QStringLiteral(" ORDER BY ") + groupColumn;
}

} // namespace

namespace ChartDefinitions {

// A bar definition needs only UpperSql: Generate reads both charts from that one query, the lower
// one from LowerValueColumn.
TChartDefinition SalesOrdersCountsValues()
{
    TChartDefinition d;
    d.FormName = QString::fromLatin1(TCharts_SalesOrdersCountsValuesForm::staticMetaObject.className());
    d.Caption = QStringLiteral("Sales Orders Counts & Values");
    d.UpperTitle = QStringLiteral("Orders Counts By Date");
    d.LowerTitle = QStringLiteral("Orders Values By Date");
    d.UpperSeriesName = QStringLiteral("Series_OrdersCounts");
    d.LowerSeriesName = QStringLiteral("Series_OrdersValues");
    d.UpperSql = groupedChartSql(QStringLiteral("Working_Date"), QStringLiteral("Open_Date"),
                                 ReportFrameSql::KindIsNot(TOrderKind::OutsideSales));
    d.LabelColumn = QStringLiteral("Open_Date");
    // read() turns each label into dd/MM/yyyy text instead of the database's date-time string.
    d.LabelIsDate = true;
    return d;
}

TChartDefinition SalesOrdersKinds()
{
    TChartDefinition d;
    d.FormName = QString::fromLatin1(TCharts_SalesOrdersKindsForm::staticMetaObject.className());
    d.Caption = QStringLiteral("Sales Orders Kinds");
    d.UpperTitle = QStringLiteral("Orders Counts");
    d.LowerTitle = QStringLiteral("Orders Values");
    d.UpperSeriesName = QStringLiteral("Series_OrdersCounts");
    d.LowerSeriesName = QStringLiteral("Series_OrdersValues");
    d.UpperSql = groupedChartSql(QStringLiteral("Order_Kind_Desc"), QStringLiteral("Order_Kind"),
                                 ReportFrameSql::KindIsNot(TOrderKind::OutsideSales));
    d.LabelColumn = QStringLiteral("Order_Kind");
    return d;
}

// LowerSql repeats UpperSql, so both pies group the same delivery orders.
TChartDefinition DeliveryCompanies()
{
    TChartDefinition d;
    d.FormName = QString::fromLatin1(TCharts_DeliveryCompaniesForm::staticMetaObject.className());
    d.Caption = QStringLiteral("Sales By Mobile App Delivery Companies");
    d.Kind = TChartKind::Pies;
    d.UpperTitle = QStringLiteral("Orders Count");
    d.LowerTitle = QStringLiteral("Orders Value");
    d.UpperSeriesName = QStringLiteral("Series_Sections");
    d.LowerSeriesName = QStringLiteral("Series_Tables");
    d.UpperSql = groupedChartSql(QStringLiteral("Order_Upper_Line"), QStringLiteral("Order_Upper_Line"),
                                 ReportFrameSql::KindIs(TOrderKind::DeliveryCompany));
    d.LowerSql = d.UpperSql;
    d.LabelColumn = QStringLiteral("Order_Upper_Line");
    return d;
}

// The lower query groups by table; Generate then sorts it by count and keeps ten.
TChartDefinition DineInSectionsTables()
{
    TChartDefinition d;
    d.FormName = QString::fromLatin1(TCharts_DineInSectionsTablesForm::staticMetaObject.className());
    d.Caption = QStringLiteral("Dine In Orders - Sections & Tables");
    d.Kind = TChartKind::Pies;
    d.UpperTitle = QStringLiteral("Sections");
    d.LowerTitle = QStringLiteral("Dining Tables (Top 10)");
    d.UpperSeriesName = QStringLiteral("Series_Sections");
    d.LowerSeriesName = QStringLiteral("Series_Tables");
    d.UpperSql = groupedChartSql(QStringLiteral("Order_Upper_Line"), QStringLiteral("Section_Name"),
                                 ReportFrameSql::KindIs(TOrderKind::DineIn));
    d.LowerSql = groupedChartSql(QStringLiteral("Order_Downer_Line"), QStringLiteral("DT_Name"),
                                 ReportFrameSql::KindIs(TOrderKind::DineIn));
    d.LabelColumn = QStringLiteral("Section_Name");
    d.LowerLabelColumn = QStringLiteral("DT_Name");
    // The tables' pie is sized by order counts, which are also what the top-ten cut ranks by.
    d.LowerValueColumn = QStringLiteral("Orders_Counts");
    d.LowerTop = 10;
    return d;
}

// The four screens, in this order.
QList<TChartDefinition> All()
{
    return {SalesOrdersCountsValues(), SalesOrdersKinds(), DeliveryCompanies(), DineInSectionsTables()};
}

} // namespace ChartDefinitions

TChartController::TChartController(const TChartDefinition &definition, const TTerminalScope &scope,
                                   TControllerPorts ports, QObject *parent)
    : QObject(parent), m_definition(definition), m_scope(scope), m_ports(std::move(ports))
{}

// Binds Start_Date and End_Date together with the tenant's parameters. Each result row becomes one
// point, labelled from labelColumn. When second is given, the same row also adds a point from
// secondValue, so both lists have the same labels in the same order. A null label becomes empty
// text; a date label is formatted only when it holds a value.
TChartPoints TChartController::read(const QString &sql, const QString &labelColumn, const QString &valueColumn,
                                    const QDate &start, const QDate &end, TChartPoints *second,
                                    const QString &secondValue)
{
    const TLongCallScope longCalls(m_scope.Connection);
    TSqlStatement statement(
        m_scope.Connection, TenantFilter::Sql(sql),
        TenantFilter::Parameters(m_scope.Tenant, {TDatabaseParameter::Date(QStringLiteral("Start_Date"), start),
                                                  TDatabaseParameter::Date(QStringLiteral("End_Date"), end)}));
    statement.exec();
    TChartPoints points;
    while (statement.next()) {
        const QVariant label = statement.value(labelColumn);
        const QString text = m_definition.LabelIsDate && label.isValid() && !label.isNull()
                                 ? label.toDateTime().date().toString(QStringLiteral("dd/MM/yyyy"))
                                 : label.toString();
        points.append({text, statement.money(valueColumn)});
        if (second)
            second->append({text, statement.money(secondValue)});
    }
    return points;
}

// Both lists are cleared first, so a failed query leaves both charts empty. Only EDatabaseError is
// caught; its message goes to the ports as an error, and the result is false.
bool TChartController::Generate(const QDate &Start_Date, const QDate &End_Date)
{
    m_upper.clear();
    m_lower.clear();
    try {
        if (m_definition.Kind == TChartKind::Bars) {
            m_upper = read(m_definition.UpperSql, m_definition.LabelColumn, m_definition.UpperValueColumn, Start_Date,
                           End_Date, &m_lower, m_definition.LowerValueColumn);
        } else {
            m_upper = read(m_definition.UpperSql, m_definition.LabelColumn, m_definition.UpperValueColumn, Start_Date,
                           End_Date);
            const QString lowerLabel =
                m_definition.LowerLabelColumn.isEmpty() ? m_definition.LabelColumn : m_definition.LowerLabelColumn;
            m_lower = read(m_definition.LowerSql, lowerLabel, m_definition.LowerValueColumn, Start_Date, End_Date);
            // Example: 14 tables with LowerTop 10 keep the ten highest counts, while 6 tables are
            // all kept. The query's ORDER BY on the name is what the stable sort preserves among
            // ties.
            if (m_definition.LowerTop > 0) {
                // The tables with the most orders; equal counts keep the order of their names.
                std::stable_sort(m_lower.begin(), m_lower.end(),
                                 [](const TChartPoint &a, const TChartPoint &b) { return a.Value > b.Value; });
                if (m_lower.size() > m_definition.LowerTop)
                    m_lower.resize(m_definition.LowerTop);
            }
        }
    } catch (const EDatabaseError &e) {
        m_ports.tell(e.message(), TMessageKind::Error);
        return false;
    }
    return true;
}

// The ports are wrapped before the controller is made, so the controller reports through the
// wrapped ports. When no file-name asker is given, a save dialog is used that returns empty text
// on cancel or with no file chosen. The QPointer keeps the dialog's parent from pointing at a
// destroyed form.
TChartScreenForm::TChartScreenForm(const TChartDefinition &definition, const TTerminalScope &scope,
                                   TChartScreenOptions options, QWidget *parent)
    : QDialog(parent), m_definition(definition), m_scope(scope), m_options(std::move(options))
{
    setObjectName(definition.FormName);
    setWindowTitle(definition.Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(true);
    m_options.ports = MessagePorts(this, std::move(m_options.ports));
    if (!m_options.askBmpFileName) {
        m_options.askBmpFileName = [self = QPointer<QWidget>(this)] {
            QFileDialog dialog(self, QStringLiteral("Save Chart As BMP"));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setNameFilter(QStringLiteral("bmp (*.bmp)"));
            dialog.setDefaultSuffix(QStringLiteral("bmp"));
            if (Dialogs().exec(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
                return QString();
            return dialog.selectedFiles().constFirst();
        };
    }
    m_controller = new TChartController(definition, scope, m_options.ports, this);
    buildLayout();
    setStyleSheet(ReportScreenStyle::StyleSheet(definition.FormName));
    resize(1000, 700);
}

// Only bar charts get the "Save as bmp" menu. The lambda tells the two views apart by comparing
// against Chart_Upper, so anything else counts as the lower chart.
QChartView *TChartScreenForm::makeChart(const QString &name, const QString &title)
{
    auto *chart = new QChart;
    chart->setTitle(title);
    QFont titleFont = chart->titleFont();
    titleFont.setPointSize(13);
    titleFont.setBold(true);
    chart->setTitleFont(titleFont);
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    auto *view = new QChartView(chart, this);
    view->setObjectName(name);
    view->setRenderHint(QPainter::Antialiasing);
    if (m_definition.Kind == TChartKind::Bars) {
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(view, &QWidget::customContextMenuRequested, this, [this, view](const QPoint &at) {
            QMenu menu(view);
            QAction *save = menu.addAction(QStringLiteral("Save as bmp"));
            save->setObjectName(view->objectName() + QStringLiteral("_SaveAsBmp"));
            if (menu.exec(view->mapToGlobal(at)) == save) {
                if (view == Chart_Upper)
                    Chart_Upper_SaveAsBmpClick();
                else
                    Chart_Downer_SaveAsBmpClick();
            }
        });
    }
    return view;
}

// addSeries must run before showPoints, whose fill takes the first series, bar set and axes of
// each chart. showPoints then draws the controller's current lists before any Generate.
void TChartScreenForm::buildLayout()
{
    using namespace ReportScreenStyle;
    auto *root = new QHBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(12);
    auto *main = new QVBoxLayout;
    auto *strip = new QHBoxLayout;
    dtp_Start = makePicker(QStringLiteral("dtp_Start"), this);
    dtp_End = makePicker(QStringLiteral("dtp_End"), this);
    strip->addWidget(makeCaption(QStringLiteral("From Date:"), dtp_Start, this));
    strip->addWidget(dtp_Start);
    strip->addSpacing(12);
    strip->addWidget(makeCaption(QStringLiteral("To Date:"), dtp_End, this));
    strip->addWidget(dtp_End);
    strip->addStretch(1);
    main->addLayout(strip);
    Chart_Upper = makeChart(QStringLiteral("Chart_Upper"), m_definition.UpperTitle);
    Chart_Downer = makeChart(QStringLiteral("Chart_Downer"), m_definition.LowerTitle);
    addSeries(Chart_Upper, m_definition.UpperSeriesName);
    addSeries(Chart_Downer, m_definition.LowerSeriesName);
    main->addWidget(Chart_Upper, 1);
    main->addWidget(Chart_Downer, 1);
    root->addLayout(main, 1);

    auto *buttons = new QVBoxLayout;
    btn_Generate = makeButton(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), this, "primary");
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this, "close");
    buttons->addWidget(btn_Generate);
    buttons->addStretch(1);
    buttons->addWidget(btn_Close);
    root->addLayout(buttons);
    connect(btn_Generate, &QPushButton::clicked, this, &TChartScreenForm::btn_GenerateClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    showPoints();
}

void TChartScreenForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Every showing starts from the working date; a window regaining the focus (after the save dialog, say) keeps
    // the range its charts were drawn from.
    if (!event->spontaneous())
        FormActivate();
}

// If the working date is invalid, today's system date is used instead.
void TChartScreenForm::FormActivate()
{
    const QDateTime today = m_scope.WorkingDate();
    const QDate day = today.isValid() ? today.date() : QDate::currentDate();
    dtp_Start->setDate(day);
    dtp_End->setDate(day);
}

// Generate's result is not checked. After a failure both lists are empty, so showPoints clears the
// charts.
void TChartScreenForm::btn_GenerateClick()
{
    m_controller->Generate(dtp_Start->date(), dtp_End->date());
    showPoints();
}

void TChartScreenForm::addSeries(QChartView *view, const QString &seriesName)
{
    // Each chart keeps one series (and for bars its two axes) for its whole life; Generate refills them.
    QChart *chart = view->chart();
    if (m_definition.Kind == TChartKind::Bars) {
        auto *series = new QBarSeries(chart);
        series->setObjectName(seriesName);
        // The single bar set is named after the chart's title. setLabelsPrecision(12) allows up to
        // 12 significant digits in the labels above the bars.
        auto *set = new QBarSet(chart->title());
        set->setLabelColor(QColor(0x11, 0x18, 0x27));
        QFont labels = set->labelFont();
        labels.setPointSize(10);
        labels.setBold(true);
        set->setLabelFont(labels);
        series->append(set);
        series->setLabelsVisible(true);
        series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
        series->setLabelsPrecision(12);
        chart->addSeries(series);
        auto *x = new QBarCategoryAxis(chart);
        chart->addAxis(x, Qt::AlignBottom);
        series->attachAxis(x);
        auto *y = new QValueAxis(chart);
        y->setLabelFormat(QStringLiteral("%.0f"));
        // 0 to 1 gives an empty chart a usable axis until the first values arrive.
        y->setRange(0, 1);
        chart->addAxis(y, Qt::AlignLeft);
        series->attachAxis(y);
        chart->legend()->hide();
    } else {
        auto *series = new QPieSeries(chart);
        series->setObjectName(seriesName);
        // Pies show their labels in the legend on the left, not on the slices.
        series->setLabelsVisible(false);
        chart->addSeries(series);
        chart->legend()->show();
        chart->legend()->setAlignment(Qt::AlignLeft);
        QFont legend = chart->legend()->font();
        legend.setPointSize(11);
        chart->legend()->setFont(legend);
    }
}

// Bars replace the set's values and the category labels, then size the value axis to the largest
// value. Example: a top of 50 gives 0 to 60 before applyNiceNumbers rounds it to tidy ticks. An
// empty or all-zero list gives 0 to 1. Pies clear their slices and append one slice per point.
void TChartScreenForm::showPoints()
{
    const auto fill = [this](QChartView *view, const TChartPoints &points) {
        QChart *chart = view->chart();
        if (m_definition.Kind == TChartKind::Bars) {
            auto *series = static_cast<QBarSeries *>(chart->series().constFirst());
            QBarSet *set = series->barSets().constFirst();
            // Removes every value, so the set starts empty on each redraw.
            set->remove(0, set->count());
            auto *x = static_cast<QBarCategoryAxis *>(chart->axes(Qt::Horizontal).constFirst());
            auto *y = static_cast<QValueAxis *>(chart->axes(Qt::Vertical).constFirst());
            x->clear();
            QStringList labels;
            qreal top = 0;
            for (const TChartPoint &p : points) {
                *set << p.Value.toDouble();
                labels << p.Label;
                top = qMax(top, p.Value.toDouble());
            }
            x->append(labels);
            // Room above the highest bar for its value.
            y->setRange(0, top > 0 ? top * 1.2 : 1);
            y->applyNiceNumbers();
        } else {
            auto *series = static_cast<QPieSeries *>(chart->series().constFirst());
            series->clear();
            for (const TChartPoint &p : points)
                series->append(p.Label, p.Value.toDouble());
        }
    };
    fill(Chart_Upper, m_controller->upper());
    fill(Chart_Downer, m_controller->lower());
}

// An empty path means the user cancelled, and nothing is written. grab() renders the view as it
// stands now, and it is saved as BMP whatever the file's suffix. A failed save is told to the user
// as an error.
void TChartScreenForm::saveChart(QChartView *chart)
{
    const QString path = m_options.askBmpFileName();
    if (path.isEmpty())
        return;
    if (!chart->grab().save(path, "BMP"))
        m_options.ports.tell(QStringLiteral("The chart could not be saved to ") + path, TMessageKind::Error);
}

// Saves the upper chart; reached from its context menu.
void TChartScreenForm::Chart_Upper_SaveAsBmpClick()
{
    saveChart(Chart_Upper);
}

// Saves the lower chart; the menu lambda lands here for any view other than Chart_Upper.
void TChartScreenForm::Chart_Downer_SaveAsBmpClick()
{
    saveChart(Chart_Downer);
}
