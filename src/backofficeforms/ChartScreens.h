// The chart screens: settled sales of a range of working dates as bars (counts and values by date, by kind) and pies
// (delivery companies, dine-in sections and tables), each a description over one chart frame.
#pragma once

#include "core/ControllerPorts.h"
#include "core/Money.h"
#include "core/TerminalScope.h"

#include <QDate>
#include <QDialog>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>

class QChartView;
class QDateEdit;
class QPushButton;

// One bar or slice: its label (the date, kind, company, section or table) and its value.
struct TChartPoint {
    QString Label;
    TMoney Value;
};
using TChartPoints = QList<TChartPoint>;

enum class TChartKind { Bars, Pies };

// What makes a chart screen.
struct TChartDefinition {
    QString FormName;
    QString Caption;
    TChartKind Kind = TChartKind::Bars;
    QString UpperTitle;
    QString LowerTitle;
    QString UpperSeriesName; // the series' object names (Series_OrdersCounts ...)
    QString LowerSeriesName;
    // Bars: one query whose rows give both charts (the label column, then Orders_Counts above and Orders_Values
    // below). Pies: UpperSql feeds the upper pie and LowerSql the lower one.
    QString UpperSql;
    QString LowerSql;
    QString LabelColumn;
    QString UpperValueColumn = QStringLiteral("Orders_Counts");
    QString LowerValueColumn = QStringLiteral("Orders_Values");
    QString LowerLabelColumn; // pies: the label column of the lower query (empty: LabelColumn)
    bool LabelIsDate = false; // the label column is a working date, shown "dd/MM/yyyy"
    int LowerTop = 0;         // pies: only this many slices below, the largest first (0: every row, in order)
};

namespace ChartDefinitions {
TChartDefinition SalesOrdersCountsValues();
TChartDefinition SalesOrdersKinds();
TChartDefinition DeliveryCompanies();
TChartDefinition DineInSectionsTables();
QList<TChartDefinition> All();
} // namespace ChartDefinitions

// Runs a chart's queries for a range of working dates (both days included) and gives the points of each chart.
class TChartController : public QObject
{
    Q_OBJECT
public:
    TChartController(const TChartDefinition &definition, const TTerminalScope &scope, TControllerPorts ports = {},
                     QObject *parent = nullptr);

    const TChartDefinition &definition() const { return m_definition; }
    // Clears both charts' points, then reads them; false, with the database's message told, when a query fails
    // (the points read before the failure stay).
    bool Generate(const QDate &Start_Date, const QDate &End_Date);
    const TChartPoints &upper() const { return m_upper; }
    const TChartPoints &lower() const { return m_lower; }

private:
    TChartPoints read(const QString &sql, const QString &labelColumn, const QString &valueColumn, const QDate &start,
                      const QDate &end, TChartPoints *second = nullptr, const QString &secondValue = QString());

    TChartDefinition m_definition;
    TTerminalScope m_scope;
    TControllerPorts m_ports;
    TChartPoints m_upper;
    TChartPoints m_lower;
};

struct TChartScreenOptions {
    // The file a chart is saved to; an empty answer cancels. Empty: the "Save Chart As BMP" dialog.
    std::function<QString()> askBmpFileName;
    TControllerPorts ports; // message; empty: message boxes through the dialog factory
};

// A chart screen: the two pickers, "Generate" and "Close", and the two charts. The pickers take the outlet's
// working date when the screen first shows; showing it again keeps the range, so the charts and the dates shown
// always agree. The bar screens offer "Save as bmp" on each chart's pop-up menu.
class TChartScreenForm : public QDialog
{
    Q_OBJECT
public:
    TChartScreenForm(const TChartDefinition &definition, const TTerminalScope &scope, TChartScreenOptions options = {},
                     QWidget *parent = nullptr);

    QDateEdit *dtp_Start = nullptr;
    QDateEdit *dtp_End = nullptr;
    QPushButton *btn_Generate = nullptr;
    QPushButton *btn_Close = nullptr;
    QChartView *Chart_Upper = nullptr;
    QChartView *Chart_Downer = nullptr;

    TChartController *controller() const { return m_controller; }

public Q_SLOTS:
    void FormActivate();
    void btn_GenerateClick();
    void Chart_Upper_SaveAsBmpClick();
    void Chart_Downer_SaveAsBmpClick();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void buildLayout();
    void addSeries(QChartView *view, const QString &seriesName);
    void showPoints();
    void saveChart(QChartView *chart);
    QChartView *makeChart(const QString &name, const QString &title);

    TChartDefinition m_definition;
    TTerminalScope m_scope;
    TChartScreenOptions m_options;
    TChartController *m_controller = nullptr;
};

// "Sales Orders Counts & Values"
class TCharts_SalesOrdersCountsValuesForm : public TChartScreenForm
{
    Q_OBJECT
public:
    explicit TCharts_SalesOrdersCountsValuesForm(const TTerminalScope &scope, TChartScreenOptions options = {},
                                                 QWidget *parent = nullptr)
        : TChartScreenForm(ChartDefinitions::SalesOrdersCountsValues(), scope, std::move(options), parent)
    {}
};

// "Sales Orders Kinds"
class TCharts_SalesOrdersKindsForm : public TChartScreenForm
{
    Q_OBJECT
public:
    explicit TCharts_SalesOrdersKindsForm(const TTerminalScope &scope, TChartScreenOptions options = {},
                                          QWidget *parent = nullptr)
        : TChartScreenForm(ChartDefinitions::SalesOrdersKinds(), scope, std::move(options), parent)
    {}
};

// "Sales By Mobile App Delivery Companies"
class TCharts_DeliveryCompaniesForm : public TChartScreenForm
{
    Q_OBJECT
public:
    explicit TCharts_DeliveryCompaniesForm(const TTerminalScope &scope, TChartScreenOptions options = {},
                                           QWidget *parent = nullptr)
        : TChartScreenForm(ChartDefinitions::DeliveryCompanies(), scope, std::move(options), parent)
    {}
};

// "Dine In Orders - Sections & Tables"
class TCharts_DineInSectionsTablesForm : public TChartScreenForm
{
    Q_OBJECT
public:
    explicit TCharts_DineInSectionsTablesForm(const TTerminalScope &scope, TChartScreenOptions options = {},
                                              QWidget *parent = nullptr)
        : TChartScreenForm(ChartDefinitions::DineInSectionsTables(), scope, std::move(options), parent)
    {}
};
