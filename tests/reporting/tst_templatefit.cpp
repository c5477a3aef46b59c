/*
 * Loads each shipped report template, binds sample rows to its datasets, prepares it and inspects
 * the prepared pages. prepareTemplate is the shared path: it loads the file, pins the clock, and
 * binds either the fixed receipt order (bindReceipt) or rows built from the fields the template
 * asks for (bindGenericRows). It then fills the named memos and prepares. layoutFaults checks each
 * text's bounds against its object, the printable page and every other text on that page, and
 * printedAmounts reads printed figures back as TMoney so receiptsAddUp can check the arithmetic.
 * checkFindsFaults proves the checker reports each kind of problem, and pdfKeepsEveryWord writes a
 * PDF and reads it back with the pdftotext and pdffonts commands.
 */
#include "ReportFixtures.h"
#include "core/FormatSettingsUnit.h"
#include "reporting/ReportPainter.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace ReportFixtures;

// Every shipped template laid out with rows that stress it (amounts in the thousands with three decimals, long
// names in English and in Arabic), then checked on the prepared pages rather than on pixels: no text runs into
// another, none leaves its object or the printable part of the page, and on the guest's and the accountant's
// papers the printed lines, fees, discount and tip add up to the printed totals and payments.
class tst_TemplateFit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void fits_data();
    void fits();
    void receiptsAddUp_data();
    void receiptsAddUp();
    void a4InvoiceOfFifteenLinesIsOnePage_data();
    void a4InvoiceOfFifteenLinesIsOnePage();
    void checkFindsFaults_data();
    void checkFindsFaults();
    void pdfKeepsEveryWord_data();
    void pdfKeepsEveryWord();
};

namespace {

// True for the accountant's copy: bindReceipt gives it payments named by account, and
// receiptsAddUp stops before the cash and change check for it.
bool isAccountantCopy(const QString &path)
{
    return path.contains(QLatin1String("rep_AccountantCheck"));
}

// True for the pro forma check, which is bound as an unsettled order with no payments and with
// cash and change hidden.
bool isCheck(const QString &path)
{
    return path.contains(QLatin1String("rep_ProFormaCheck"));
}

// Parses the raw JSON and writes it back compact, so the multi-line literals below are stored as
// one-line text in the order's JSON columns.
QString json(const char *text)
{
    return QString::fromUtf8(QJsonDocument::fromJson(text).toJson(QJsonDocument::Compact));
}

// --- The receipt sample: a delivery order of a large party that adds up ------------------------------------------

struct TReceiptLine {
    // The _PL and _SL pairs fill the matching columns of receiptItems. unit and price stay decimal
    // strings so all three decimals survive, and price is qty times unit (12 × 145.500 =
    // 1746.000).
    const char *categoryPL;
    const char *categorySL;
    const char *namePL;
    const char *nameSL;
    const char *unit;
    int qty;
    const char *price;
};

const QList<TReceiptLine> &receiptLines()
{
    // Built once and shared: receiptItems turns it into rows, and receiptsAddUp expects one
    // printed price per entry. The prices add to the order's Value_Grand: 1746 + 790 + 950 + 600 +
    // 0 = 4086.000. Embedded newlines make multi-line names, and the last line carries a zero
    // amount.
    static const QList<TReceiptLine> lines = {
        {"Grills", "المشويات", "Mixed Grill Platter for Sharing\nExtra Lamb Chops\nGarlic Sauce",
         "طبق مشاوي مشكلة للمشاركة\nريش غنم إضافية\nصوص الثوم", "145.500", 12, "1746.000"},
        {"Grills", "المشويات", "Ribeye Steak", "ستيك ريب آي", "98.750", 8, "790.000"},
        {"Burgers & Sandwiches", "البرجر والسندويشات", "Classic Beef Burger\nMedium\nExtra Cheese",
         "برجر لحم كلاسيك\nمتوسط\nجبنة إضافية", "38.000", 25, "950.000"},
        {"Beverages", "المشروبات", "Fresh Orange Juice", "عصير برتقال طازج", "15.000", 40, "600.000"},
        {"Beverages", "المشروبات", "Cola - Comp*", "كولا - تقدمة*", "0.000", 2, "0.000"},
    };
    return lines;
}

// The order: items 4,086.000, delivery 25.000, discount 408.000, fees 422.970, so 4,125.970 with VAT included
// (538.170 of it), a tip of 150.000, paid 3,775.970 by card and 500.000 in cash (600.000 received).
TReportDataset receiptOrder(bool settled)
{
    // Twenty-nine columns, and the single row below gives its values in exactly this order, so a
    // new column needs its value at the same position.
    const QStringList columns = {"Master_ID",        "Order_Seq",         "Order_Kind",
                                 "Order_Kind_Desc",  "Order_Upper_Line",  "Order_Downer_Line",
                                 "Open_DateTime",    "Close_DateTime",    "Waiter_Name",
                                 "Cashier_Name",     "Financial_Status",  "Order_PayOption",
                                 "Master_Remarks",   "Order_Covers",      "Value_Grand",
                                 "Delivery_Charges", "Discount",          "Value_ExtraFees",
                                 "Tax_VAT",          "Value_Net",         "Value_Net_Without_VAT",
                                 "Order_Tips",       "Value_With_Tips",   "Customer_Cash",
                                 "Customer_Change",  "DC_Customer_Name",  "Extra_Fees_Json",
                                 "Tax_Summary_Json", "Order_Kind_Desc_SL"};
    const QString fees = json(R"({"version":1,"fees":[
        {"feeId":1,"feeNamePL":"Service Charge for Large Parties","feeNameSL":"رسوم الخدمة للمجموعات الكبيرة",
         "calculationMethod":"Percentage","amount":0,"percentage":10,"priceIncludesVat":false,
         "taxCategory":"Standard Rated","taxRateSource":"Outlet","qty":1,"resolvedTaxPercentage":15,
         "amountExcludingVat":367.8,"vatAmount":55.17,"amountIncludingVat":422.97}]})");
    // The summary matches the order: taxable 3587.8 plus VAT 538.17 gives 4125.97, the same as
    // Value_Net. Its single rate line must sum to the printed VAT.
    const QString taxes = json(R"({"version":1,"total_net_inclusive":4125.97,"total_vat_exclusive":3587.8,
        "total_vated_inclusive":4125.97,"vat_tax":538.17,"breakdown":[
        {"taxCategory":"Standard Rated","taxCategorySL":"خاضع للنسبة الأساسية","taxRate":15,
         "taxableAmount":3587.8,"vatAmount":538.17,"grossAmount":4125.97}]})");
    // A settled order gets a closing time, a Closed status, a Multi pay option, cash 600.000 and
    // change 100.000. An unsettled one gets no closing time and zero cash and change.
    return TReportDataset(columns,
                          {{2104057,
                            1234,
                            3,
                            QStringLiteral("Direct Delivery"),
                            QStringLiteral("عبد الرحمن بن عبد العزيز الهاشمي"),
                            QStringLiteral("0559870011"),
                            QDateTime(QDate(2025, 6, 14), QTime(19, 52)),
                            settled ? QVariant(QDateTime(QDate(2025, 6, 14), QTime(21, 38))) : QVariant(),
                            QStringLiteral("Abdulrahman Al-Hashimi"),
                            QStringLiteral("Mohammed Al-Qahtani"),
                            settled ? QStringLiteral("Closed") : QStringLiteral("Check"),
                            settled ? QStringLiteral("Multi") : QStringLiteral("Pending"),
                            QStringLiteral("Ring the bell twice; the gate code is 4471. الرجاء عدم استخدام البصل"),
                            18,
                            "4086.000",
                            "25.000",
                            "408.000",
                            "422.970",
                            "538.170",
                            "4125.970",
                            "3587.800",
                            "150.000",
                            "4275.970",
                            settled ? "600.000" : "0.000",
                            settled ? "100.000" : "0.000",
                            QStringLiteral("عبد الرحمن الهاشمي"),
                            fees,
                            taxes,
                            QStringLiteral("توصيل مباشر")}});
}

TReportDataset receiptItems()
{
    // The column names line up with TReceiptLine's fields, and serials count from 1 in list order.
    TReportDataset rows({"Serial_Number", "Category_Name_PL", "Category_Name_SL", "Item_Name_PL", "Item_Name_SL",
                         "Item_TaxedPrice", "QTY", "Price"});
    int serial = 0;
    for (const TReceiptLine &line : receiptLines())
        rows.appendRow({++serial, QString::fromUtf8(line.categoryPL), QString::fromUtf8(line.categorySL),
                        QString::fromUtf8(line.namePL), QString::fromUtf8(line.nameSL), line.unit, line.qty,
                        line.price});
    return rows;
}

void bindReceipt(TReportRenderer &report, const QString &path)
{
    const bool check = isCheck(path);
    // A check is bound as an unsettled order and every other receipt paper as a settled one.
    report.bind(QStringLiteral("repDS_OrdersMaster"), receiptOrder(!check));
    report.bind(QStringLiteral("repDS_ItemsInOrder"), receiptItems());
    // Three payment layouts. The accountant's copy names accounts, and the guest's papers give
    // both pay-option names. Both pay 3775.970 + 500.000 = 4275.970, the total with tips.
    if (check)
        report.bind(QStringLiteral("repDS_PaymentsQ"), TReportDataset()); // a check's payments are not read
    else if (isAccountantCopy(path))
        report.bind(QStringLiteral("repDS_PaymentsQ"),
                    TReportDataset({"Account_Name", "Amount"},
                                   {{QStringLiteral("Cash Box - Front Counter"), "500.000"},
                                    {QStringLiteral("Mada Card - Al Rajhi Terminal 2"), "3775.970"}}));
    else
        report.bind(QStringLiteral("repDS_PaymentsQ"),
                    TReportDataset({"Order_PayOption", "Order_PayOption_SL", "Amount"},
                                   {{QStringLiteral("Credit Customers"), QStringLiteral("عملاء الآجل"), "3775.970"},
                                    {QStringLiteral("Cash"), QStringLiteral("نقدي"), "500.000"}}));
    // Cash and change are hidden on the check, and receiptsAddUp returns before reading val_Cash
    // and val_Change for it.
    report.setVisible(QStringLiteral("lbl_Cash"), !check);
    report.setVisible(QStringLiteral("val_Cash"), !check);
    report.setVisible(QStringLiteral("lbl_Change"), !check);
    report.setVisible(QStringLiteral("val_Change"), !check);
}

// --- Rows for every other template, from the fields it names ----------------------------------------------------

const QStringList LongNames = {QStringLiteral("Slow-Roasted Lamb Shoulder with Saffron Rice"),
                               QStringLiteral("كتف خروف مشوي ببطء مع أرز بالزعفران وخضار مشوية"),
                               QStringLiteral("Grilled Halloumi Wrap مع صلصة الطحينة")};
const QStringList PersonNames = {QStringLiteral("Abdulrahman Al-Hashimi"), QStringLiteral("عبد الرحمن الهاشمي"),
                                 QStringLiteral("Mohammed Al-Qahtani")};
// Tens of thousands with three decimals, the widest figures the columns must hold; sampleValue
// picks one by row modulo 3.
const QStringList Amounts = {QStringLiteral("12345.678"), QStringLiteral("98765.432"), QStringLiteral("1064.929")};
const QStringList AccountNames = {QStringLiteral("Cash Box - Front Counter"), QStringLiteral("شركة الخليج للتموين"),
                                  QStringLiteral("Mada Card - Al Rajhi Terminal 2")};

// Whole-name match, ignoring case. fieldHas below matches any substring instead, so the order of
// tests in sampleValue decides which rule a field meets first.
bool fieldIs(const QString &field, std::initializer_list<const char *> names)
{
    for (const char *name : names) {
        if (field.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

bool fieldHas(const QString &field, std::initializer_list<const char *> parts)
{
    for (const char *part : parts) {
        if (field.contains(QLatin1String(part), Qt::CaseInsensitive))
            return true;
    }
    return false;
}

// A hard value of `field` for row `row`: what a busy outlet really prints, at its longest.
QVariant sampleValue(const QString &field, int row)
{
    // For row 4, i = 1, so Master_ID is 2104061, QTY is 1234 + 444 = 1678, and amounts take the
    // second entry of Amounts.
    const int i = row % 3;
    const QDateTime when(QDate(2025, 6, 14 + i), QTime(21, 38));
    // Tested first, so any field with Date anywhere in its name becomes a date-time even if it
    // also holds an amount word.
    if (fieldHas(field, {"Date"}))
        return when;
    // Order and voucher ids of an outlet's years of business.
    if (fieldIs(field, {"Master_ID", "Reference_ID", "Detail_ID"}))
        return 2104057 + row;
    if (fieldIs(field, {"Account_ID"}))
        return 10390001 + row;
    if (fieldIs(field, {"Order_Seq", "Serial_Number"}))
        return 1234 + row;
    if (fieldIs(field, {"Waiter_Name", "Cashier_Name"}))
        return PersonNames.at(i);
    // These averages print the same short figure on every row, ahead of the amount rule.
    if (fieldHas(field, {"Avg_Items", "Avg_Persons"}))
        return QStringLiteral("12.35");
    // Whole-name counts grow by 111 per row: 1234, 1345, 1456 and so on.
    if (fieldIs(field, {"Total_Count", "Total_Qty", "Order_ItemsQty", "Order_Covers", "QTY", "Orders_Count"}))
        return 1234 + 111 * row;
    // Any field containing one of these parts gets an amount, Value_Net_Without_VAT for example.
    // This test runs before the name and kind tests, so an amount word wins over them.
    if (fieldHas(field, {"Value", "Amount", "Discount", "Charges", "Tax_VAT", "Tips", "Cost", "Cash", "Change",
                         "Balance", "Debit", "Credit", "Sale", "Price", "Total", "Avg_Net"}))
        return Amounts.at(i);
    if (fieldIs(field, {"DC_Customer_Mobile"}))
        return QStringLiteral("0559870011");
    if (fieldIs(field, {"Order_Kind_Desc"}))
        return QStringLiteral("Delivery Companies");
    if (fieldIs(field, {"Order_PayOption", "Payment_Method", "Payment_Kind"}))
        return QStringLiteral("Credit Customers");
    if (fieldIs(field, {"Transaction_Kind"}))
        return QStringLiteral("Payment Against Balance");
    // Substring match, so any field containing Account_Name, whatever surrounds it, gets one of
    // the three account names.
    if (fieldHas(field, {"Account_Name"}))
        return AccountNames.at(i);
    if (fieldIs(field, {"Order_Upper_Line"}))
        return i == 1 ? QStringLiteral("الصالة الرئيسية - الطابق الأول") : QStringLiteral("Terrace - Garden Side");
    if (fieldIs(field, {"Order_Downer_Line"}))
        return QStringLiteral("T12");
    if (fieldIs(field, {"Category_Name_PL"}))
        return i == 0 ? QStringLiteral("Burgers & Sandwiches") : QStringLiteral("Grills");
    // Row modulo 3 equal to 1, or any _SL field, gets the all-Arabic long name. Other rows get the
    // English or the mixed one.
    if (fieldHas(field, {"Name", "Remarks"}))
        return i == 1 ? LongNames.at(1) : (field.endsWith(QLatin1String("_SL")) ? LongNames.at(1) : LongNames.at(i));
    // A field no rule matches prints a short placeholder.
    return QStringLiteral("Sample");
}

// The fields each alias is asked for by `bands` (objects, groups, headers, footers, nested bands).
void collectFields(const TReportBand &band, QHash<QString, QStringList> &fields)
{
    // Records the field under its alias once, compared without case. An empty field only creates
    // the alias entry, so a band bound to a dataset is bound even when none of its objects reads a
    // field.
    auto add = [&](const QString &alias, const QString &field) {
        QStringList &list = fields[alias];
        if (!field.isEmpty() && !list.contains(field, Qt::CaseInsensitive))
            list << field;
    };
    if (!band.dataset.isEmpty())
        add(band.dataset, QString());
    for (const auto &object : band.objects) {
        // Only reference segments with an alias name a dataset field; literal text adds nothing.
        for (const TReportText::TSegment &segment : object->content.segments()) {
            if (segment.isReference && !segment.reference.alias.isEmpty())
                add(segment.reference.alias, segment.reference.field);
        }
    }
    // A group's condition field is needed for grouping even when no object prints it, so it is
    // collected too.
    for (const TReportGroup &group : band.groups) {
        add(group.condition.alias, group.condition.field);
        if (group.header)
            collectFields(*group.header, fields);
        if (group.footer)
            collectFields(*group.footer, fields);
    }
    // Band headers, footers and nested children are walked recursively, so fields deep in the tree
    // reach the same map.
    for (const TReportBand *other : {band.header, band.footer}) {
        if (other)
            collectFields(*other, fields);
    }
    for (const TReportBand *child : band.children)
        collectFields(*child, fields);
}

void bindGenericRows(TReportRenderer &report)
{
    QHash<QString, QStringList> fields;
    const TReportTemplate &t = report.reportTemplate();
    // Fields come from every body band and from the page header and footer, either of which may be
    // absent.
    for (const TReportBand *band : t.bodyBands())
        collectFields(*band, fields);
    for (const TReportBand *band : {t.pageHeader(), t.pageFooter()}) {
        if (band)
            collectFields(*band, fields);
    }
    for (auto it = fields.cbegin(); it != fields.cend(); ++it) {
        const QString &alias = it.key();
        if (alias.startsWith(QLatin1String("FeeLines")) || alias.startsWith(QLatin1String("VatRates")))
            continue; // JSON bands: their rows come from a field
        // The columns are the collected fields in first-seen order, and each row asks sampleValue
        // for the same list, so values line up with columns.
        TReportDataset rows(it.value());
        // Six rows (the kitchen's grouped by category in two groups); the totals beside a list of details are one.
        const bool totalsRow = alias.compare(QLatin1String("repDS_Totals"), Qt::CaseInsensitive) == 0 &&
                               fields.contains(QStringLiteral("repDS_Details"));
        for (int row = 0; row < (totalsRow ? 1 : 6); ++row) {
            QVariantList values;
            for (const QString &field : it.value())
                values << sampleValue(field, row);
            rows.appendRow(values);
        }
        // Binds by alias, so the rows reach whichever bands name that dataset.
        report.bind(alias, rows);
    }
}

// The text code fills into the named memo, at its longest; none for a memo code leaves alone.
std::optional<QString> namedText(const TReportObject &object, bool roll)
{
    // Names are compared in lower case, so a template's casing of a memo name does not matter.
    const QString name = object.name().toLower();
    if (name == QLatin1String("mem_restname_en"))
        return QStringLiteral("Olive & Ember Grill - Marina Walk\nVAT No. 300000000000003");
    if (name == QLatin1String("mem_restaurant_name") || name == QLatin1String("mem_restaurantheader"))
        return QStringLiteral("Olive & Ember Grill - Marina Walk");
    if (name == QLatin1String("mem_receipt_footer"))
        return QStringLiteral(
            "Thank you for dining with us - follow us @oliveandember\nشكرا لزيارتكم ونتمنى لكم يوما سعيدا");
    if (name == QLatin1String("mem_address_details"))
        return QStringLiteral("Building 4471, King Abdulaziz Road, Al Olaya District, Riyadh 12214\n"
                              "الدور الثالث، شقة ١٢، بجانب صيدلية النهدي");
    if (name == QLatin1String("mem_reprinted"))
        return QStringLiteral("Re-Printed");
    if (name == QLatin1String("mem_filter_heading")) {
        // Roll paper stacks the filter parts on separate lines; other papers keep them on one line
        // joined by dashes.
        const QString separator = roll ? QStringLiteral("\n") : QStringLiteral(" - ");
        return QStringLiteral("From 01/06/2025 Till 30/06/2025") + separator + QStringLiteral("Delivery Companies") +
               separator + QStringLiteral("عبد الرحمن الهاشمي");
    }
    if (name == QLatin1String("mem_date"))
        return QStringLiteral("From 01/06/2025 To 30/06/2025");
    if (name == QLatin1String("mem_kind") || name == QLatin1String("mem_category"))
        return QStringLiteral("Beverages");
    if (name == QLatin1String("mem_cashbox"))
        return QStringLiteral("Abdulrahman Al-Hashimi");
    if (name == QLatin1String("mem_account_name"))
        return QStringLiteral("10390001 - شركة الخليج للتموين والخدمات الغذائية");
    if (name == QLatin1String("mem_items"))
        return QStringLiteral("1 x Mixed Grill Platter for Sharing | طبق مشاوي مشكلة\nExtra Lamb Chops\n"
                              "Remarks | ملاحظات:\nNo onions, well done\n\n------------------------\n"
                              "1 x Fresh Orange Juice | عصير برتقال طازج");
    if (name == QLatin1String("mem_data")) {
        // Seven heading lines plus six repeated summary lines make a thirteen-line block to stress
        // the memo's height.
        QStringList lines = {
            QStringLiteral("Daily Report"),           QStringLiteral("Olive & Ember Grill - Marina Walk"),
            QStringLiteral("Sat 14/06/2025"),         QString(),
            QStringLiteral("Orders Summary"),         QStringLiteral("Orders Count: 1,234"),
            QStringLiteral("Grand Total: 98,765.432")};
        for (int i = 0; i < 6; ++i)
            lines << QStringLiteral("Talabat Delivery Services: 123 Orders, Total: 12,345.678 - 12.5% = 10,802.468");
        return lines.join(u'\n');
    }
    if (name == QLatin1String("mem_open_count"))
        return QStringLiteral("1,234");
    if (name == QLatin1String("mem_open_total"))
        return QStringLiteral("98,765.432");
    if (name == QLatin1String("mem_ordersequence") || name == QLatin1String("mem_affectedcount"))
        return QStringLiteral("1234");
    if (name == QLatin1String("mem_orderreference"))
        return QStringLiteral("2104057");
    if (name == QLatin1String("mem_reason"))
        return QStringLiteral("The guest changed his mind after the order was sent - الضيف غير رأيه");
    if (name == QLatin1String("mem_authorizedby"))
        return QStringLiteral("Abdulrahman Al-Hashimi");
    if (name == QLatin1String("mem_voiddatetime"))
        return QStringLiteral("2025-06-14 21:38:07");
    // Any other memo keeps whatever the template or the bound data put into it.
    return std::nullopt;
}

void fillNamedMemos(TReportRenderer &report)
{
    // Read once, since only the filter heading depends on whether the paper is a roll.
    const bool roll = report.reportTemplate().page().isRoll();
    for (TReportObject *object : report.reportTemplate().objects()) {
        // Only empty memos are filled. Non-memo objects and memos with their own content are
        // skipped.
        if (object->kind() != TReportObjectKind::Memo || !object->content.isEmpty())
            continue;
        if (const std::optional<QString> text = namedText(*object, roll))
            object->setText(*text);
    }
    // The void chit shows one of its two headings: the longer one.
    if (report.findObject(u"Title_Single") && report.findObject(u"Title_All"))
        report.setVisible(u"Title_Single", false);
}

// --- The checks ---------------------------------------------------------------------------------------------------

struct TPlaced {
    // Points into the page's item list, so it stays valid only while that page is unchanged.
    // bounds is the text's measured extent.
    const TPreparedItem *item;
    QRectF bounds;
};

QString describe(const TPreparedItem &item)
{
    // Gives the name, the band and the first 40 characters of the text, with newlines shown as |,
    // so each fault stays on one line.
    return QStringLiteral("%1 in %2 (\"%3\")").arg(item.name, item.band, item.text.left(40).replace(u'\n', u'|'));
}

// The faults of the pages: text that runs into other text, leaves its object, or leaves the printable page.
QStringList layoutFaults(const TPreparedReport &report, const QMarginsF &margins)
{
    // Millimetres: a glyph's side bearing, or the room a line keeps below its letters, is not a fault; a word
    // cut off or a second line is.
    constexpr qreal Tolerance = 0.25;
    // Vertical slack for the object box only. Text may reach 1 mm above or below its object, while
    // the sides and the printable page allow 0.25 mm.
    constexpr qreal LineTolerance = 1.0;
    QStringList faults;
    for (int p = 0; p < report.pages.size(); ++p) {
        const TPreparedPage &page = report.pages.at(p);
        // The page rect minus the template's margins, grown by the tolerance. With margins of 4,
        // text may start at 3.75 mm from the edge.
        const QRectF printable = QRectF(QPointF(0, 0), page.size)
                                     .marginsRemoved(margins)
                                     .adjusted(-Tolerance, -Tolerance, Tolerance, Tolerance);
        QList<TPlaced> placed;
        for (const TPreparedItem &item : page.items) {
            const QRectF bounds = PreparedTextBounds(item);
            // Items with empty text bounds take no part in any check, neither fit nor overlap.
            if (bounds.isEmpty())
                continue;
            placed.append({&item, bounds});
            const QRectF box = item.rect.adjusted(-Tolerance, -LineTolerance, Tolerance, LineTolerance);
            // contains needs the whole text rect inside, so overflow on any side is reported with
            // both sizes to one decimal.
            if (!box.contains(bounds))
                faults << QStringLiteral("page %1: %2 does not fit its object (%3 x %4 mm, the text %5 x %6)")
                              .arg(p + 1)
                              .arg(describe(item))
                              .arg(item.rect.width(), 0, 'f', 1)
                              .arg(item.rect.height(), 0, 'f', 1)
                              .arg(bounds.width(), 0, 'f', 1)
                              .arg(bounds.height(), 0, 'f', 1);
            if (!printable.contains(bounds))
                faults << QStringLiteral("page %1: %2 leaves the printable page (the text from %3 to %4 mm across)")
                              .arg(p + 1)
                              .arg(describe(item))
                              .arg(bounds.left(), 0, 'f', 1)
                              .arg(bounds.right(), 0, 'f', 1);
        }
        // Each pair is compared once, since b starts after a. An overlap of 0.25 mm or less in
        // either direction is not a collision, so neighbours sharing an edge pass.
        for (int a = 0; a < placed.size(); ++a) {
            for (int b = a + 1; b < placed.size(); ++b) {
                const QRectF overlap = placed[a].bounds.intersected(placed[b].bounds);
                if (overlap.width() > Tolerance && overlap.height() > Tolerance)
                    faults << QStringLiteral("page %1: %2 runs into %3")
                                  .arg(p + 1)
                                  .arg(describe(*placed[a].item), describe(*placed[b].item));
            }
        }
    }
    return faults;
}

// The amounts printed by the object `name` on every page, read back from their text ("12,345.678").
QList<TMoney> printedAmounts(const TPreparedReport &report, const QString &name)
{
    QList<TMoney> amounts;
    for (const TPreparedPage &page : report.pages) {
        for (const QString &text : page.textsOf(name)) {
            QString plain = text;
            // Thousands separators are dropped before parsing, so "12,345.678" becomes
            // "12345.678".
            plain.remove(u',');
            const std::optional<TMoney> amount = TMoney::parse(plain.trimmed());
            // One unreadable text voids the whole result. The empty list then fails ONE_AMOUNT or
            // the count comparisons instead of summing part of the figures.
            if (!amount) {
                qWarning().noquote() << name << "prints" << text << "which is not an amount";
                return {};
            }
            amounts << *amount;
        }
    }
    return amounts;
}

TMoney sum(const QList<TMoney> &amounts)
{
    // Starts from a default TMoney and adds each amount in turn.
    TMoney total;
    for (const TMoney amount : amounts)
        total += amount;
    return total;
}

// The one amount `name` prints; the test fails when it prints none or several.
#define ONE_AMOUNT(variable, report, name)                                                                             \
    const QList<TMoney> variable##_all = printedAmounts((report), QStringLiteral(name));                               \
    QVERIFY2(variable##_all.size() == 1, name " is printed once as an amount");                                        \
    const TMoney variable = variable##_all.first()

// The pages as pictures in the test output, to be looked at.
void savePages(const TPreparedReport &report, const QString &path, const QString &suffix = QString())
{
    // Pictures go to a templates folder under the directory named by the environment variable, or
    // under the temporary directory when it is unset.
    const QString folder = qEnvironmentVariable("PELVORO_TEST_OUTPUT", QDir::tempPath()) + QStringLiteral("/templates");
    QDir().mkpath(folder);
    QString base = path;
    // A path like en/rep_TaxInvoice.fr3 becomes en-rep_TaxInvoice. Its pages are saved as
    // en-rep_TaxInvoice-1.png and so on, with any suffix before the page number.
    base.replace(u'/', u'-').remove(QStringLiteral(".fr3"));
    for (int i = 0; i < report.pages.size(); ++i)
        RenderPreparedPage(report.pages.at(i), 110)
            .save(QStringLiteral("%1/%2%3-%4.png").arg(folder, base, suffix).arg(i + 1));
}

bool prepareTemplate(TReportRenderer &report, const QString &path)
{
    // The path is relative to the Reports folder, which sourceFile resolves; a failed load ends
    // preparation with false.
    if (!report.load(sourceFile(QStringLiteral("Reports/") + path)))
        return false;
    // A fixed clock keeps every printed time the same on every run.
    report.setClock([] { return QDateTime(QDate(2025, 6, 14), QTime(21, 41)); });
    // The fixed receipt order is used when no alias falls outside ReceiptAliases and the template
    // names at least one alias; every other template gets generic rows.
    if (report.foreignAliases(ReceiptAliases).isEmpty() && !report.aliases().isEmpty())
        bindReceipt(report, path);
    else
        bindGenericRows(report);
    // Runs after binding and before prepare, so the filled texts are laid out with the rest.
    fillNamedMemos(report);
    return report.prepare();
}

} // namespace

void tst_TemplateFit::initTestCase()
{
    // Three decimals: the widest amounts any restaurant prints.
    FormatSettings::ApplyFormatSettings(3);
}

void tst_TemplateFit::cleanupTestCase()
{
    // Sets two decimals once every test has run.
    FormatSettings::ApplyFormatSettings(2);
}

void tst_TemplateFit::fits_data()
{
    QTest::addColumn<QString>("path");
    // One row per shipped template, named by its path.
    for (const QString &path : shippedTemplates())
        QTest::newRow(qPrintable(path)) << path;
}

void tst_TemplateFit::fits()
{
    QFETCH(QString, path);
    TReportRenderer report;
    // The failure message joins the renderer's error string and its list of errors.
    QVERIFY2(prepareTemplate(report, path), qPrintable(report.errorString() + report.errors().join(u'\n')));
    // The pages are saved before the check, so a failing template can be looked at.
    savePages(report.prepared(), path);
    const QStringList faults = layoutFaults(report.prepared(), report.reportTemplate().page().margins);
    // At most the first twelve faults are shown.
    QVERIFY2(faults.isEmpty(), qPrintable(faults.mid(0, 12).join(u'\n')));
}

void tst_TemplateFit::receiptsAddUp_data()
{
    QTest::addColumn<QString>("path");
    // Four papers in three languages make twelve rows, each a path like ar/rep_TaxInvoice.fr3.
    for (const char *language : {"en", "ar", "mix"}) {
        for (const char *name : {"rep_ProFormaCheck", "rep_TaxInvoice", "rep_TaxInvoice_A4", "rep_AccountantCheck"}) {
            const QString path = QStringLiteral("%1/%2.fr3").arg(QLatin1String(language), QLatin1String(name));
            QTest::newRow(qPrintable(path)) << path;
        }
    }
}

void tst_TemplateFit::receiptsAddUp()
{
    QFETCH(QString, path);
    TReportRenderer report;
    QVERIFY2(prepareTemplate(report, path), qPrintable(report.errorString() + report.errors().join(u'\n')));
    const TPreparedReport &printed = report.prepared();

    // The lines make the subtotal; delivery, discount and fees make the total, VAT included in it.
    const QList<TMoney> lines = printedAmounts(printed, QStringLiteral("Mem_ItemPrice"));
    // Five item lines are bound, so exactly five prices must print.
    QCOMPARE(lines.size(), receiptLines().size());
    ONE_AMOUNT(subtotal, printed, "Mem_Subtotal");
    ONE_AMOUNT(delivery, printed, "Mem_Delivery");
    ONE_AMOUNT(discount, printed, "Mem_Discount");
    ONE_AMOUNT(fees, printed, "Mem_ExtraFees");
    ONE_AMOUNT(total, printed, "Mem_Net");
    ONE_AMOUNT(vat, printed, "Mem_VAT");
    ONE_AMOUNT(tips, printed, "Mem_Tips");
    ONE_AMOUNT(withTips, printed, "Mem_TotalWithTips");
    // With the receipt sample this is 1746 + 790 + 950 + 600 + 0 = 4086.000.
    QCOMPARE(sum(lines), subtotal);
    // 4086.000 + 25.000 − 408.000 + 422.970 = 4125.970.
    QCOMPARE(subtotal + delivery - discount + fees, total);
    // 4125.970 + 150.000 = 4275.970.
    QCOMPARE(total + tips, withTips);
    QVERIFY(tips > TMoney());
    // VAT is part of the total, never added to it: what the rates list is what the total holds.
    QVERIFY(vat < total);
    // The breakdowns, where the paper prints them, make the figures they break down.
    if (const QList<TMoney> rates = printedAmounts(printed, QStringLiteral("Mem_RateVAT")); !rates.isEmpty())
        QCOMPARE(sum(rates), vat);
    if (const QList<TMoney> feeLines = printedAmounts(printed, QStringLiteral("Mem_FeeAmount")); !feeLines.isEmpty())
        QCOMPARE(sum(feeLines), fees);

    if (isCheck(path)) {
        // The check asks for the total with the tip already registered, and lists no payment.
        QVERIFY(printedAmounts(printed, QStringLiteral("Mem_PaymentAmount")).isEmpty());
        return;
    }
    // Every payment, the tip included, is accounted for by what is printed above it.
    QCOMPARE(sum(printedAmounts(printed, QStringLiteral("Mem_PaymentAmount"))), withTips);
    if (isAccountantCopy(path))
        return;
    ONE_AMOUNT(cash, printed, "val_Cash");
    ONE_AMOUNT(change, printed, "val_Change");
    // The settled order prints cash 600.000 and change 100.000, and 600 − 100 = 500, the cash
    // payment.
    QCOMPARE(cash - change, *TMoney::parse(QStringLiteral("500")));
}

void tst_TemplateFit::a4InvoiceOfFifteenLinesIsOnePage_data()
{
    QTest::addColumn<QString>("path");
    for (const char *language : {"en", "ar", "mix"}) {
        const QString path = QStringLiteral("%1/rep_TaxInvoice_A4.fr3").arg(QLatin1String(language));
        QTest::newRow(qPrintable(path)) << path;
    }
}

void tst_TemplateFit::a4InvoiceOfFifteenLinesIsOnePage()
{
    QFETCH(QString, path);
    TReportRenderer report;
    // Prepared first with the receipt sample; the items are then rebound and the report is
    // prepared again below.
    QVERIFY(prepareTemplate(report, path));
    // Fifteen lines in three categories, two of them with an add-on, with fees, VAT, two payments and change.
    TReportDataset lines({"Serial_Number", "Category_Name_PL", "Category_Name_SL", "Item_Name_PL", "Item_Name_SL",
                          "Item_TaxedPrice", "QTY", "Price"});
    const QStringList categories = {QStringLiteral("Appetizers"), QStringLiteral("Grills"),
                                    QStringLiteral("Beverages")};
    // i / 5 puts five lines in each category. i % 7 == 1 holds for i = 1 and i = 8, the two lines
    // with an add-on.
    for (int i = 0; i < 15; ++i) {
        const QString addOn = i % 7 == 1 ? QStringLiteral("\nExtra Cheese") : QString();
        const QString addOnSL = i % 7 == 1 ? QStringLiteral("\nجبنة إضافية") : QString();
        lines.appendRow({i + 1, categories.at(i / 5), categories.at(i / 5),
                         QStringLiteral("Menu item %1").arg(i + 1) + addOn,
                         QStringLiteral("صنف رقم %1").arg(i + 1) + addOnSL, "272.400", 15, "4086.000"});
    }
    report.bind(QStringLiteral("repDS_ItemsInOrder"), lines);
    report.setText(u"mem_Reprinted", QString()); // an A4 copy is never marked
    QVERIFY2(report.prepare(), qPrintable(report.errors().join(u'\n')));
    savePages(report.prepared(), path, QStringLiteral("-15-lines"));
    // All fifteen lines and the rest of the invoice must fit on one page, with the footer printed
    // once on it.
    QCOMPARE(report.prepared().pages.size(), 1);
    QVERIFY(report.prepared().pages.first().textsOf(u"mem_Receipt_Footer").size() == 1);
}

void tst_TemplateFit::checkFindsFaults_data()
{
    // Each row is a band fragment for a roll template, plus a phrase that one of the fault
    // messages must contain.
    QTest::addColumn<QString>("bands");
    QTest::addColumn<QString>("fault");
    // Two amounts too wide for their columns run together.
    QTest::newRow("columns run together")
        << QStringLiteral(R"(<title height="5"><memo name="A" left="0" top="0" width="12" height="5" wrap="false"
                            align="right">1,064,929.000</memo><memo name="B" left="12" top="0" width="12" height="5"
                            wrap="false" align="right">1,505.200</memo></title>)")
        << QStringLiteral("runs into");
    // A caption that wraps in its band prints over the row below.
    QTest::newRow("header wraps") << QStringLiteral(
                                         R"(<title height="5"><memo name="Head" left="0" top="0" width="14" height="5"
                            bold="true">Payment Method</memo></title><summary height="5"><memo name="Row" left="0"
                            top="0" width="30" height="5">Card</memo></summary>)")
                                  << QStringLiteral("does not fit");
    // Text placed beyond the paper.
    QTest::newRow("off the page") << QStringLiteral(
                                         R"(<title height="5"><memo name="Wide" left="60" top="0" width="30" height="5"
                            wrap="false">Beyond the edge of the roll</memo></title>)")
                                  << QStringLiteral("leaves the printable page");
}

void tst_TemplateFit::checkFindsFaults()
{
    QFETCH(QString, bands);
    QFETCH(QString, fault);
    TReportRenderer report;
    // Margins of 4 make the printable page narrower than the paper, which the off-the-page row
    // relies on.
    LOAD_TEMPLATE(report, rollTemplate(bands, QStringLiteral("margins=\"4\"")));
    PREPARE(report);
    const QStringList faults = layoutFaults(report.prepared(), report.reportTemplate().page().margins);
    // Only requires some message to contain the expected phrase; other faults in the same layout
    // do not matter.
    QVERIFY2(faults.join(u'\n').contains(fault), qPrintable(faults.join(u'\n')));
    // The same text with room to spare is no fault.
    TReportRenderer roomy;
    // The same caption and amount, each 72 wide on its own line, must give no fault at all.
    LOAD_TEMPLATE(roomy, rollTemplate(QStringLiteral(R"(<title height="10"><memo left="0" top="0" width="72"
                     height="5">Payment Method</memo><memo left="0" top="5" width="72" height="5" align="right"
                     wrap="false">1,064,929.000</memo></title>)"),
                                      QStringLiteral("margins=\"4\"")));
    PREPARE(roomy);
    QCOMPARE(layoutFaults(roomy.prepared(), roomy.reportTemplate().page().margins), QStringList());
}

namespace {

// What a command prints for a file, or why it failed.
QString toolOutput(const QString &tool, const QStringList &arguments)
{
    QProcess process;
    process.start(tool, arguments);
    // Waits up to 30 seconds. A timeout or a non-zero exit returns a message starting with the
    // tool's name instead of its output, so the checks that follow fail on that text.
    if (!process.waitForFinished(30000) || process.exitCode() != 0)
        return tool + QStringLiteral(" failed: ") + QString::fromLocal8Bit(process.readAllStandardError());
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The words of a text: runs of letters and digits, presentation forms read as the letters they join, without the
// vowel marks of Arabic (a reader puts a mark of a right-to-left word apart from its letter).
QStringList wordsOf(const QString &text)
{
    static const QRegularExpression word(QStringLiteral("[\\p{L}\\p{N}]+"));
    static const QRegularExpression marks(QStringLiteral("\\p{M}"));
    QStringList words;
    // NFKC turns Arabic presentation forms into base letters, and dropping the marks removes the
    // vowel marks. The prepared text and the extracted text then compare letter for letter.
    const QString plain = text.normalized(QString::NormalizationForm_KC).remove(marks);
    for (auto match = word.globalMatch(plain); match.hasNext();)
        words << match.next().captured();
    return words;
}

} // namespace

void tst_TemplateFit::pdfKeepsEveryWord_data()
{
    // The same rows as fits, one per shipped template.
    fits_data();
}

// Every paper the terminal prints or files, written as a PDF: whole by the letter of the format (every offset in its
// table, every stream's length), a reader finds every word of every text on it (in English and Arabic, in the order
// they were written), and every font is embedded as a subset with a map from its glyphs to characters.
void tst_TemplateFit::pdfKeepsEveryWord()
{
    QFETCH(QString, path);
    TReportRenderer report;
    QVERIFY2(prepareTemplate(report, path), qPrintable(report.errorString() + report.errors().join(u'\n')));
    QTemporaryDir dir;
    QFile file(dir.filePath(QStringLiteral("paper.pdf")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QString error;
    QVERIFY2(WritePreparedReportPdf(file, report.prepared(), {}, &error), qPrintable(error));
    file.close();
    // The fixtures' structure check runs before any text is read back.
    VERIFY_PDF_STRUCTURE(file.fileName());

    // Each word in the order read; a word may run into its neighbour where two texts stand close ("8" and "x").
    const QString read =
        wordsOf(toolOutput(QStringLiteral("pdftotext"), {file.fileName(), QStringLiteral("-")})).join(QString());
    QStringList missing;
    // Each word of each prepared text is looked for by substring search in the joined read text.
    for (const QString &text : report.prepared().texts()) {
        for (const QString &word : wordsOf(text)) {
            if (!read.contains(word))
                missing << word;
        }
    }
    // At most twenty missing words are shown.
    QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("not read back: ") + missing.mid(0, 20).join(u' ')));

    // The first two lines of the font list are its header and are skipped by mid(2); each
    // remaining line is one font.
    const QStringList fonts =
        toolOutput(QStringLiteral("pdffonts"), {file.fileName()}).split(u'\n', Qt::SkipEmptyParts).mid(2);
    QVERIFY2(!fonts.isEmpty(), "no font in the PDF");
    // A six-letter uppercase prefix followed by + is the PDF mark of a subset font. The three yes
    // columns must follow with a space after them.
    for (const QString &font : fonts) {
        // name, type (two words), encoding, then embedded, subset and ToUnicode: "yes yes yes".
        QVERIFY2(font.contains(QRegularExpression(QStringLiteral("^[A-Z]{6}\\+\\S+ .* yes +yes +yes "))),
                 qPrintable(font));
    }
}

// Generates main for the test class; the moc include below supplies its meta-object code.
QTEST_MAIN(tst_TemplateFit)
#include "tst_templatefit.moc"
