/*
 * Builds a fixed catalogue of the database's tables and views once per process, with each column's
 * type, size, scale and nullability, and answers lookups on it by name in any letter case. The
 * small helpers turn one column declaration into a TColumnDef; table and view wrap a column list
 * with its kind and tenant level, and buildTables lists every table and then derives three views,
 * one of them from the OrdersMaster columns. index builds that list on its first call and adds
 * lower-case name hashes beside it. Every free lookup goes through index, so the catalogue is
 * never changed afterwards and the pointers it returns stay valid. tenantColumns and typeName map
 * the two enums to fixed column names and type names.
 */
#include "core/SchemaCatalogue.h"

#include <QHash>

namespace SchemaCatalogue {

namespace {

using Level = TTenantLevel;
using Type = TColumnType;

// Passed as the last, `nullable`, argument, so a column marked NotNull gets nullable false; a
// column given no such argument takes the helpers' default of true and may hold null.
constexpr bool NotNull = false;

// The one place a TColumnDef is filled. `size` carries the length for Text and the precision for
// Decimal and is 0 for every other type; `scale` is non-zero only for Decimal. Names are plain
// ASCII literals, so fromLatin1 reproduces them exactly.
TColumnDef col(const char *name, Type type, int size, int scale, bool nullable)
{
    return TColumnDef{QString::fromLatin1(name), type, size, scale, nullable};
}
TColumnDef i64(const char *name, bool nullable = true)
{
    return col(name, Type::Int64, 0, 0, nullable);
}
TColumnDef i32(const char *name, bool nullable = true)
{
    return col(name, Type::Int32, 0, 0, nullable);
}
TColumnDef flag(const char *name, bool nullable = true)
{
    return col(name, Type::Bool, 0, 0, nullable);
}
// Precision and scale as in SQL: dec("Price", 18, 3) stores 18 digits, 3 of them after the point,
// as size 18 and scale 3.
TColumnDef dec(const char *name, int precision, int scale, bool nullable = true)
{
    return col(name, Type::Decimal, precision, scale, nullable);
}
TColumnDef ts(const char *name, bool nullable = true)
{
    return col(name, Type::Timestamp, 0, 0, nullable);
}
TColumnDef date(const char *name, bool nullable = true)
{
    return col(name, Type::Date, 0, 0, nullable);
}
// The length is the column's declared maximum in characters, kept in `size`; memo below has no
// length and keeps size 0.
TColumnDef text(const char *name, int length, bool nullable = true)
{
    return col(name, Type::Text, length, 0, nullable);
}
TColumnDef memo(const char *name, bool nullable = true)
{
    return col(name, Type::Memo, 0, 0, nullable);
}

// Wraps a column list as a real table: the kind is Table, and the tenant level and reference flag
// are kept as given; the list is moved in, not copied.
TTableDef table(const QString &name, Level level, bool reference, QList<TColumnDef> columns)
{
    return TTableDef{name, TTableKind::Table, level, reference, std::move(columns)};
}

// Columns of a view report every column as nullable, whatever their source.
TTableDef view(const QString &name, Level level, QList<TColumnDef> columns)
{
    // Works on the by-value parameter, so the list the caller passed keeps its own nullability;
    // this is what lets OrdersMasterView copy OrdersMaster's columns without changing the table's
    // NotNull marks.
    for (TColumnDef &c : columns)
        c.nullable = true;
    return TTableDef{name, TTableKind::View, level, false, std::move(columns)};
}

// Returns every table in the order written here and then the three views, 32 tables followed by 3
// views; tables() hands out exactly this order. Column order within each entry is kept as written.
QList<TTableDef> buildTables()
{
    // Column order is the database's: columns added by an upgrade come after the older ones.
    QList<TTableDef> all{
        table(QStringLiteral("AfterKitchenVoids"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("AKV_ID", NotNull),
                  ts("Void_WorkingDate", NotNull),
                  ts("Void_DateTime"),
                  text("Void_By", 255),
                  text("Void_Reason", 255),
                  i32("Master_Seq", NotNull),
                  i64("Master_ID", NotNull),
                  i64("Item_ID", NotNull),
                  text("Item_Name", 1024),
                  dec("Item_Price", 18, 3, NotNull),
                  flag("isPrinted", NotNull),
                  flag("isServed", NotNull),
                  flag("withRemarks", NotNull),
                  memo("Remarks"),
                  flag("isNoted", NotNull),
                  flag("isUploaded", NotNull),
                  ts("Uploaded_DateTime"),
              }),
        table(QStringLiteral("AppTags"), Level::None, true,
              {
                  i64("Tag_ID", NotNull),
                  text("Tag_Name_PL", 100),
                  text("Tag_Name_SL", 100),
                  flag("isActive"),
              }),
        table(QStringLiteral("CustomersCOA"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Account_ID", NotNull),
                  text("Account_Name", 255),
                  i64("Parent_ID"),
                  i64("Group_ID"),
                  text("Account_Nature", 50),
                  text("Remarks", 255),
                  flag("isActive"),
                  flag("CanAddChild"),
                  flag("isProtected"),
              }),
        table(QStringLiteral("DatabaseBatches"), Level::None, false,
              {
                  text("Batch_ID", 50, NotNull),
                  text("Batch_Desc", 255, NotNull),
                  ts("Batch_Date", NotNull),
              }),
        table(QStringLiteral("DatabaseVersion"), Level::None, false,
              {
                  text("Version", 50, NotNull),
              }),
        table(QStringLiteral("DeliveryCompanies"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Company_ID", NotNull),
                  text("Company_Name", 50),
                  flag("isActive"),
                  i64("Receivables_Account"),
                  i64("Expenses_Account"),
                  dec("Per_Order_Percentage", 9, 4),
                  dec("Per_Order_Fixed", 18, 3),
                  dec("Per_Order_Minimum", 18, 3),
                  text("Remarks", 255),
              }),
        table(QStringLiteral("DinnerSections"), Level::Outlet, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("Section_ID", NotNull),
                  text("Section_Name", 255),
                  flag("isActive"),
                  memo("Floor_Layout_Json"),
              }),
        table(QStringLiteral("DinnerTables"), Level::Outlet, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("DT_ID", NotNull),
                  i64("Section_ID"),
                  text("DT_Name", 255),
                  i32("DT_Seats"),
                  flag("isActive"),
                  flag("isOccupied"),
                  text("Table_Session_Token", 100),
              }),
        table(QStringLiteral("EndOfDaySteps"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  date("Working_Date", NotNull),
                  text("Step_Name", 50, NotNull),
                  text("Cashier_Name", 255),
                  i64("Store_ID"),
                  ts("Completed_At"),
                  i32("Attempts", NotNull),
                  text("Last_Error", 1000),
                  text("Step_State", 20),
                  ts("Sent_At"),
              }),
        table(QStringLiteral("KitchenChits"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  text("Chit_ID", 40, NotNull),
                  i64("Master_ID", NotNull),
                  text("Chit_Kind", 10, NotNull),
                  text("Station_Name", 255, NotNull),
                  text("Printer_Name", 255),
                  ts("First_Attempt", NotNull),
                  memo("Chit_Data", NotNull),
                  ts("Accepted_At"),
                  text("Print_Job", 300),
                  ts("Dismissed_At"),
                  text("Dismissed_By", 255),
              }),
        table(QStringLiteral("KitchenStations"), Level::Outlet, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("Station_ID", NotNull),
                  text("Station_Name", 255),
                  text("Printer_Name", 255),
                  flag("isActive"),
              }),
        table(QStringLiteral("Menus"), Level::Outlet, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID"),
                  i64("Menu_ID", NotNull),
                  text("Menu_Name_PL", 255),
                  text("Menu_Name_SL", 255),
                  flag("isDefault"),
                  flag("isActive"),
              }),
        table(QStringLiteral("MenusAddOns"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("AddOn_ID", NotNull),
                  text("AddOn_Name_PL", 255),
                  text("AddOn_Name_SL", 255),
                  dec("Price", 18, 3),
                  dec("Cost", 18, 3),
                  text("Cost_Policy", 50),
                  i64("Recipe_ID"),
                  i64("RawItem_ID"),
                  flag("isActive"),
              }),
        table(QStringLiteral("MenusAnnouncements"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Announcement_ID", NotNull),
                  i64("Menu_ID"),
                  memo("Announcement_PL"),
                  memo("Announcement_SL"),
                  ts("Start_Date"),
                  ts("End_Date"),
                  i32("Display_Order"),
                  flag("isActive"),
              }),
        table(QStringLiteral("MenusCategories"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Category_ID", NotNull),
                  i64("Menu_ID"),
                  text("Category_Name_PL", 255),
                  text("Category_Name_SL", 255),
                  i32("Display_Order"),
                  flag("isActive"),
              }),
        table(QStringLiteral("MenusItems"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Item_ID", NotNull),
                  text("Item_Name_PL", 255),
                  text("Item_Name_SL", 255),
                  text("Category_Kind", 50),
                  i64("Revenue_Account"),
                  i64("Cost_Account"),
                  i32("Preparation_Period"),
                  flag("Dinein_Only"),
                  dec("Price", 18, 3),
                  dec("Cost", 18, 3),
                  dec("Selective_TAX_Percentage", 9, 4),
                  dec("Taxed_Price", 18, 3),
                  flag("Under_Promotion"),
                  dec("Promotion_Price", 18, 3),
                  dec("Promotion_Taxed_Price", 18, 3),
                  flag("Promotion_Full_Day"),
                  ts("Promotion_Start_Date"),
                  ts("Promotion_End_Date"),
                  ts("Promotion_Start_Time"),
                  i32("Promotion_Duration"),
                  text("Cost_Policy", 50),
                  i64("Recipe_ID"),
                  i64("RawItem_ID"),
                  flag("Allow_Open_Price"),
                  flag("isActive"),
                  flag("isPublished"),
              }),
        table(QStringLiteral("MenusItemsInCategories"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Category_ID", NotNull),
                  i64("Item_ID", NotNull),
              }),
        table(QStringLiteral("MenusItemsInStations"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Item_ID", NotNull),
                  i64("Station_ID", NotNull),
              }),
        table(QStringLiteral("MenusItemsModifiersSets"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Item_ID", NotNull),
                  i64("Set_ID", NotNull),
                  text("Set_Title", 255),
                  i32("Display_Order"),
                  i32("Min_Choice"),
                  i32("Max_Choice"),
                  memo("Message_Waiter"),
                  memo("Message_Customer_PL"),
                  memo("Message_Customer_SL"),
              }),
        table(QStringLiteral("MenusItemsTags"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Item_ID", NotNull),
                  i64("Tag_ID", NotNull),
              }),
        table(QStringLiteral("MenusModifiersInSets"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Set_ID", NotNull),
                  i64("AddOn_ID", NotNull),
                  i32("Display_Order"),
              }),
        table(QStringLiteral("MenusModifiersSets"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Set_ID", NotNull),
                  text("Set_Title", 255),
                  i32("Min_Choice"),
                  i32("Max_Choice"),
                  memo("Message_Waiter"),
                  memo("Message_Customer_PL"),
                  memo("Message_Customer_SL"),
                  flag("isActive"),
              }),
        table(QStringLiteral("OrdersDetails"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("Master_ID", NotNull),
                  i64("Detail_ID", NotNull),
                  ts("Working_Date", NotNull),
                  ts("Added_DateTime"),
                  text("Added_By", 255),
                  ts("Sent_DateTime"),
                  text("Sent_By", 255),
                  text("Category_Kind", 50),
                  i64("Category_ID", NotNull),
                  i64("Item_ID", NotNull),
                  text("Item_Name_PL", 255),
                  text("Item_Name_SL", 255),
                  dec("Item_Cost", 18, 3, NotNull),
                  dec("Item_Price", 18, 3, NotNull),
                  dec("Item_Selective_Tax_Amount", 18, 3, NotNull),
                  dec("Item_TaxedPrice", 18, 3, NotNull),
                  i32("Item_Qty", NotNull),
                  flag("withRemarks", NotNull),
                  memo("Remarks"),
                  memo("AddOns_IDs"),
                  memo("AddOns_Names_PL"),
                  memo("AddOns_Names_SL"),
                  i32("Seat_No", NotNull),
                  flag("isComplementary", NotNull),
                  flag("isCustody", NotNull),
                  flag("isPrinted", NotNull),
                  flag("isServed", NotNull),
                  flag("isVoided", NotNull),
                  text("Voided_By", 255),
                  flag("isSent", NotNull),
                  i64("Revenue_Account", NotNull),
                  i64("Expenses_Account", NotNull),
                  text("Cost_Policy", 50),
                  i64("Recipe_ID"),
                  i64("RawItem_ID"),
                  memo("AddOns_Prices"),
              }),
        table(QStringLiteral("OrdersKinds"), Level::None, true,
              {
                  i32("Order_Kind", NotNull),
                  text("Kind_Name_PL", 50),
                  text("Kind_Name_SL", 50),
                  flag("isActive"),
              }),
        table(QStringLiteral("OrdersMaster"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("Master_ID", NotNull),
                  i32("Order_Seq", NotNull),
                  i32("Order_Kind", NotNull),
                  i32("Order_Origin", NotNull),
                  ts("Working_Date", NotNull),
                  ts("Open_DateTime"),
                  ts("Close_DateTime"),
                  text("Waiter_Name", 50),
                  text("Cashier_Name", 50),
                  text("Driver_Name", 50),
                  i64("Address_ID", NotNull),
                  i64("Company_ID", NotNull),
                  i64("DT_ID", NotNull),
                  text("Financial_Status", 50, NotNull),
                  text("Kitchen_Status", 50, NotNull),
                  text("Order_PayOption", 255, NotNull),
                  text("Order_Upper_Line", 50),
                  text("Order_Downer_Line", 50),
                  memo("Master_Remarks"),
                  i32("Order_ItemsQty", NotNull),
                  dec("Value_Grand", 18, 3, NotNull),
                  dec("Delivery_Charges", 18, 3, NotNull),
                  dec("Value_With_Delivery_Charges", 18, 3, NotNull),
                  dec("Discount", 18, 3, NotNull),
                  text("Discount_Remarks", 255),
                  dec("Value_After_Discount", 18, 3, NotNull),
                  dec("Tax_VAT", 18, 3, NotNull),
                  dec("Value_Net", 18, 3, NotNull),
                  dec("Value_Net_Without_VAT", 18, 3, NotNull),
                  i64("Account_ID", NotNull),
                  dec("Customer_Cash", 18, 3, NotNull),
                  dec("Customer_Change", 18, 3, NotNull),
                  i32("Order_Covers", NotNull),
                  dec("Order_Selective_TAX", 18, 3, NotNull),
                  dec("Order_Tips", 18, 3),
                  dec("Tentative_Cost", 18, 3, NotNull),
                  text("DC_Customer_Name", 50),
                  text("DC_Customer_Mobile", 50),
                  flag("isUploaded", NotNull),
                  ts("Uploaded_DateTime"),
                  text("Closing_Locked_By", 100),
                  ts("Closing_Locked_At"),
                  memo("Extra_Fees_Json"),
                  dec("Value_ExtraFees", 18, 3, NotNull),
                  memo("Tax_Summary_Json"),
                  text("DC_Customer_Email", 255),
              }),
        table(QStringLiteral("OrdersPayments"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("Master_ID", NotNull),
                  i64("Payment_ID", NotNull),
                  date("Working_Date", NotNull),
                  text("Order_PayOption", 255),
                  i64("Account_ID", NotNull),
                  text("Account_Name", 255),
                  dec("Amount", 18, 3, NotNull),
                  text("Cashier_Name", 255),
              }),
        table(QStringLiteral("OutletsCounters"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  text("Counter_Kind", 50, NotNull),
                  i64("Counter_Value", NotNull),
                  flag("Reset_At_Close_Day", NotNull),
              }),
        table(QStringLiteral("PaymentMethods"), Level::None, true,
              {
                  i64("Payment_Method_ID", NotNull),
                  text("Payment_Method", 50),
                  text("Payment_Method_SL", 50),
                  i64("Range_Start"),
                  i64("Range_End"),
                  i32("Display_Order"),
                  flag("isActive"),
              }),
        table(QStringLiteral("POSGeneralSettings"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  ts("Working_Date", NotNull),
                  ts("Last_Closed_Day"),
                  text("Printing_Options", 255),
                  flag("Print_Double_Check", NotNull),
                  flag("Use_Packaging_Printer", NotNull),
                  text("Packaging_Printer_Name", 255),
                  i64("Inventory_Account", NotNull),
                  i64("Default_Store_ID", NotNull),
              }),
        table(QStringLiteral("ReadyToPrint"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("RTP_ID", NotNull),
                  i64("Master_ID", NotNull),
              }),
        table(QStringLiteral("ReOpenedOrders"), Level::Outlet, false,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Outlet_ID", NotNull),
                  i64("ROO_ID", NotNull),
                  i64("Master_ID", NotNull),
                  ts("Working_Date", NotNull),
                  ts("ReOpen_DateTime"),
                  text("ReOpen_By", 255),
                  text("ReOpen_Reason", 255),
                  flag("isUploaded", NotNull),
                  ts("Uploaded_DateTime"),
              }),
        table(QStringLiteral("RestaurantFees"), Level::Restaurant, true,
              {
                  i64("Customer_ID", NotNull),
                  i64("Restaurant_ID", NotNull),
                  i64("Fee_ID", NotNull),
                  text("Fee_Name_PL", 255),
                  text("Fee_Name_SL", 255),
                  text("Calculation_Method", 50),
                  dec("Amount", 18, 3),
                  dec("Percentage", 9, 4),
                  flag("Price_Includes_VAT"),
                  text("Tax_Category", 50),
                  text("Tax_Rate_Source", 50),
                  dec("Tax_Percentage", 9, 4),
                  text("Tax_Exemption_Reason_Code", 50),
                  text("Tax_Exemption_Reason", 255),
                  i64("Account_ID"),
                  flag("Unique_Per_Order"),
                  memo("Apply_On_Order_Types"),
                  memo("Apply_On_Outlets"),
                  flag("Auto_Apply"),
                  i32("Display_Order"),
                  flag("isActive"),
              }),

    };

    // The header view is the whole header row followed by what it derives.
    QList<TColumnDef> master;
    // Looks up the OrdersMaster entry by its exact, case-sensitive name. The loop does not stop at
    // the first match, and if the name were absent `master` would hold only the five derived
    // columns below. std::as_const keeps the range loop from detaching the shared QList.
    for (const TTableDef &t : std::as_const(all)) {
        if (t.name == u"OrdersMaster")
            master = t.columns;
    }
    // The derived columns go after all 49 OrdersMaster columns, so in OrdersMasterView
    // Order_Kind_Desc sits at index 49 and Payments_Status at index 53, 54 columns in all. A
    // column added to OrdersMaster therefore moves these five along by one.
    master << text("Order_Kind_Desc", 50) << dec("Value_With_Tips", 18, 3) << i32("Payments_Count")
           << dec("Payments_Value", 18, 3) << text("Payments_Status", 50);
    // Through view, every copied column turns nullable here, Master_ID included, though the
    // OrdersMaster table keeps it NotNull.
    all << view(QStringLiteral("OrdersMasterView"), Level::Outlet, master);

    // Declared column by column rather than copied from a table; its names need not match the
    // source spelling, e.g. Item_QTY here against Item_Qty in OrdersDetails, which the
    // case-insensitive lookups accept either way.
    all << view(QStringLiteral("OrdersDetailsStationsView"), Level::Outlet,
                {
                    i64("Customer_ID"),
                    i64("Restaurant_ID"),
                    i64("Outlet_ID"),
                    i64("Master_ID"),
                    i64("Detail_ID"),
                    i64("Item_ID"),
                    i64("Category_ID"),
                    memo("Displayed_Name_PL"),
                    memo("Displayed_Name_SL"),
                    memo("Remarks"),
                    i32("Item_QTY"),
                    flag("isPrinted"),
                    flag("isSent"),
                    i64("Station_ID"),
                });

    // A further Outlet-level view; being built through view, all ten columns read as nullable even
    // where no NotNull is given.
    all << view(QStringLiteral("SoldModifiersView"), Level::Outlet,
                {
                    i64("Customer_ID"),
                    i64("Restaurant_ID"),
                    i64("Outlet_ID"),
                    i64("Master_ID"),
                    i64("Detail_ID"),
                    ts("Working_Date"),
                    i64("AddOn_ID"),
                    text("AddOn_Name_PL", 255),
                    text("AddOn_Name_SL", 255),
                    dec("Price", 18, 3),
                });
    return all;
}

// The catalogue plus two lookup tables built from it; the hashes store positions in `tables` and
// in each table's `columns`, not pointers.
struct Index {
    // Filled once by index and never resized afterwards, so element addresses taken from it stay
    // valid for the life of the process.
    QList<TTableDef> tables;
    QHash<QString, qsizetype> tableByName;         // lower-case table name -> index
    // Position t belongs to tables[t]; both lists are filled in the same loop, which keeps them
    // aligned.
    QList<QHash<QString, qsizetype>> columnByName; // per table: lower-case column name -> index
};

const Index &index()
{
    // A function-local static, built on the first call only, with C++'s guarantee that concurrent
    // first callers wait for a single build. Every public lookup calls index(), so the first
    // lookup of any kind pays for buildTables and the hashing.
    static const Index idx = [] {
        Index i;
        i.tables = buildTables();
        for (qsizetype t = 0; t < i.tables.size(); ++t) {
            // Keys are lower-cased, so "ORDERSMASTER" and "ordersmaster" both find OrdersMaster.
            // QHash::insert replaces an existing key, so if two names differed only in case the
            // later table would win; the listed names do not collide.
            i.tableByName.insert(i.tables[t].name.toLower(), t);
            QHash<QString, qsizetype> cols;
            // The same rule per table: a repeated lower-case column name would keep the later
            // position, whereas TTableDef::column returns the first match.
            for (qsizetype c = 0; c < i.tables[t].columns.size(); ++c)
                cols.insert(i.tables[t].columns[c].name.toLower(), c);
            // Appended even for a table with no columns, so columnByName[t] exists for every valid
            // t.
            i.columnByName << cols;
        }
        return i;
    }();
    return idx;
}

} // namespace

// A linear, case-insensitive scan of this object's own columns, returning the first match or
// nullptr. It works on any TTableDef, copies included, and the pointer points into this object, so
// it lasts only while the object and its column list stay unchanged.
const TColumnDef *TTableDef::column(QStringView columnName) const
{
    for (const TColumnDef &c : columns) {
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0)
            return &c;
    }
    return nullptr;
}

// Stored spellings in column order; for OrdersMasterView the last five are the derived names added
// in buildTables.
QStringList TTableDef::columnNames() const
{
    QStringList names;
    names.reserve(columns.size());
    for (const TColumnDef &c : columns)
        names << c.name;
    return names;
}

// Returns a reference into the static catalogue; calling it builds the catalogue if no lookup has
// yet done so.
const QList<TTableDef> &tables()
{
    return index().tables;
}

// Lower-cases the argument and looks it up; -1 is the not-found default. table(u"readytoprint")
// returns the ReadyToPrint entry, and an unknown name returns nullptr.
const TTableDef *table(QStringView tableName)
{
    const Index &i = index();
    const qsizetype t = i.tableByName.value(tableName.toString().toLower(), -1);
    return t < 0 ? nullptr : &i.tables[t];
}

// Two hash lookups: the table's position first, then the column's position within that table's own
// hash; nullptr if either name is unknown. column(u"ordersdetails", u"ITEM_QTY") finds Item_Qty,
// an Int32 marked NotNull.
const TColumnDef *column(QStringView tableName, QStringView columnName)
{
    const Index &i = index();
    const qsizetype t = i.tableByName.value(tableName.toString().toLower(), -1);
    if (t < 0)
        return nullptr;
    // `t` came from tableByName, which holds only positions below columnByName's size, so this
    // indexing stays in range.
    const qsizetype c = i.columnByName[t].value(columnName.toString().toLower(), -1);
    return c < 0 ? nullptr : &i.tables[t].columns[c];
}

// Maps any letter case to the stored spelling, e.g. "menusitems" to "MenusItems"; an unknown name
// gives an empty QString.
QString canonicalTableName(QStringView tableName)
{
    const TTableDef *t = table(tableName);
    return t ? t->name : QString();
}

// Despite the parameter's name, the lookup lower-cases it again, so a name in any case works; an
// unknown table or column gives an empty QString.
QString canonicalColumnName(QStringView tableName, QStringView lowerName)
{
    const TColumnDef *c = column(tableName, lowerName);
    return c ? c->name : QString();
}

// nullopt tells an unknown table or column apart from a known type; it never returns a default
// type for a missing column.
std::optional<TColumnType> columnType(QStringView tableName, QStringView columnName)
{
    const TColumnDef *c = column(tableName, columnName);
    if (!c)
        return std::nullopt;
    return c->type;
}

// The tenant key columns in the order the tables declare them; every shown table begins with
// exactly the names its level gives here, and None-level tables have none of them.
QStringList tenantColumns(TTenantLevel level)
{
    switch (level) {
    case TTenantLevel::None:
        return {};
    case TTenantLevel::Restaurant:
        return {QStringLiteral("Customer_ID"), QStringLiteral("Restaurant_ID")};
    case TTenantLevel::Outlet:
        return {QStringLiteral("Customer_ID"), QStringLiteral("Restaurant_ID"), QStringLiteral("Outlet_ID")};
    }
    // Reached only for a value outside the three enumerators, e.g. one cast from a stray integer;
    // it returns an empty list, the same as None.
    return {};
}

// One fixed lower-case name per column type; a value outside the enumerators falls through to an
// empty string.
QString typeName(TColumnType type)
{
    switch (type) {
    case TColumnType::Int64:
        return QStringLiteral("int64");
    case TColumnType::Int32:
        return QStringLiteral("int32");
    case TColumnType::Bool:
        return QStringLiteral("bool");
    case TColumnType::Decimal:
        return QStringLiteral("decimal");
    case TColumnType::Timestamp:
        return QStringLiteral("timestamp");
    case TColumnType::Date:
        return QStringLiteral("date");
    case TColumnType::Text:
        return QStringLiteral("text");
    case TColumnType::Memo:
        return QStringLiteral("memo");
    }
    return {};
}

} // namespace SchemaCatalogue
