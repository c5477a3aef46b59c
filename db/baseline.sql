-- Outlet database, schema 4.5.0: the starting point that the upgrade scripts take further. The
-- terminal runs it only on a database that holds none of its tables yet, inside the same locked
-- transaction as the upgrades that follow (see DatabaseVersionUnit).
--
-- Identifiers are written without quotes, so PostgreSQL folds them to lower case and every
-- statement may spell a table or column as the terminal names it (OrdersMaster, Master_ID).
-- Result sets therefore name columns in lower case; code maps them back through the schema
-- catalogue (src/core/SchemaCatalogue.cpp) where the original spelling matters. Every table,
-- view and column here has its entry there, and a test holds the two together.
--
-- Conventions: ids are BIGINT; money is NUMERIC(18,3); flags are SMALLINT 0/1 so that "= 0" and
-- "= 1" read as written; date-times are TIMESTAMP(3) on the outlet's clock; memo text is TEXT.
-- Every order table is keyed by (Customer_ID, Restaurant_ID, Outlet_ID, <own id>): ids come from
-- per-outlet counters, so two outlets sharing one database draw the same numbers.

-- ---------------------------------------------------------------------------------------------
-- Outlet settings and counters
-- ---------------------------------------------------------------------------------------------

CREATE TABLE POSGeneralSettings (
    Customer_ID            BIGINT        NOT NULL,
    Restaurant_ID          BIGINT        NOT NULL,
    Outlet_ID              BIGINT        NOT NULL,
    Working_Date           TIMESTAMP(3)  NOT NULL,
    Last_Closed_Day        TIMESTAMP(3),
    Printing_Options       VARCHAR(255),
    Print_Double_Check     SMALLINT      NOT NULL DEFAULT 0 CHECK (Print_Double_Check IN (0, 1)),
    Use_Packaging_Printer  SMALLINT      NOT NULL DEFAULT 0 CHECK (Use_Packaging_Printer IN (0, 1)),
    Packaging_Printer_Name VARCHAR(255),
    Inventory_Account      BIGINT        NOT NULL DEFAULT 0,
    Default_Store_ID       BIGINT        NOT NULL DEFAULT 0,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID)
);

-- Counter_Value is the last value handed out. Which rows the day close resets is data
-- (Reset_At_Close_Day); only the order number ("OrdersMaster_Seq") should ever carry it.
CREATE TABLE OutletsCounters (
    Customer_ID        BIGINT      NOT NULL,
    Restaurant_ID      BIGINT      NOT NULL,
    Outlet_ID          BIGINT      NOT NULL,
    Counter_Kind       VARCHAR(50) NOT NULL,
    Counter_Value      BIGINT      NOT NULL DEFAULT 0,
    Reset_At_Close_Day SMALLINT    NOT NULL DEFAULT 0 CHECK (Reset_At_Close_Day IN (0, 1))
);
-- The engine locks counter rows through this index; it must exist under this name.
CREATE UNIQUE INDEX OutletsCounters_NonClusteredIndex
    ON OutletsCounters (Customer_ID, Restaurant_ID, Outlet_ID, Counter_Kind);

-- ---------------------------------------------------------------------------------------------
-- Orders
-- ---------------------------------------------------------------------------------------------

CREATE TABLE OrdersMaster (
    Customer_ID                 BIGINT        NOT NULL,
    Restaurant_ID               BIGINT        NOT NULL,
    Outlet_ID                   BIGINT        NOT NULL,
    Master_ID                   BIGINT        NOT NULL,
    Order_Seq                   INTEGER       NOT NULL,
    Order_Kind                  INTEGER       NOT NULL,
    Order_Origin                INTEGER       NOT NULL DEFAULT 1,
    Working_Date                TIMESTAMP(3)  NOT NULL,
    Open_DateTime               TIMESTAMP(3),
    Close_DateTime              TIMESTAMP(3),
    Waiter_Name                 VARCHAR(50),
    Cashier_Name                VARCHAR(50),
    Driver_Name                 VARCHAR(50),
    Address_ID                  BIGINT        NOT NULL DEFAULT 0,
    Company_ID                  BIGINT        NOT NULL DEFAULT 0,
    DT_ID                       BIGINT        NOT NULL DEFAULT 0,
    Financial_Status            VARCHAR(50)   NOT NULL DEFAULT 'Open',
    Kitchen_Status              VARCHAR(50)   NOT NULL DEFAULT 'Pending',
    Order_PayOption             VARCHAR(255)  NOT NULL DEFAULT 'Pending',
    Order_Upper_Line            VARCHAR(50),
    Order_Downer_Line           VARCHAR(50),
    Master_Remarks              TEXT,
    Order_ItemsQty              INTEGER       NOT NULL DEFAULT 0,
    Value_Grand                 NUMERIC(18,3) NOT NULL DEFAULT 0,
    Delivery_Charges            NUMERIC(18,3) NOT NULL DEFAULT 0,
    Value_With_Delivery_Charges NUMERIC(18,3) NOT NULL DEFAULT 0,
    Discount                    NUMERIC(18,3) NOT NULL DEFAULT 0,
    Discount_Remarks            VARCHAR(255),
    Value_After_Discount        NUMERIC(18,3) NOT NULL DEFAULT 0,
    Tax_VAT                     NUMERIC(18,3) NOT NULL DEFAULT 0,
    Value_Net                   NUMERIC(18,3) NOT NULL DEFAULT 0,
    Value_Net_Without_VAT       NUMERIC(18,3) NOT NULL DEFAULT 0,
    Account_ID                  BIGINT        NOT NULL DEFAULT 0,
    Customer_Cash               NUMERIC(18,3) NOT NULL DEFAULT 0,
    Customer_Change             NUMERIC(18,3) NOT NULL DEFAULT 0,
    Order_Covers                INTEGER       NOT NULL DEFAULT 1,
    Order_Selective_TAX         NUMERIC(18,3) NOT NULL DEFAULT 0,
    Order_Tips                  NUMERIC(18,3),
    Tentative_Cost              NUMERIC(18,3) NOT NULL DEFAULT 0,
    DC_Customer_Name            VARCHAR(50),
    DC_Customer_Mobile          VARCHAR(50),
    isUploaded                  SMALLINT      NOT NULL DEFAULT 0 CHECK (isUploaded IN (0, 1)),
    Uploaded_DateTime           TIMESTAMP(3),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID)
);
CREATE INDEX OrdersMaster_Status_Index
    ON OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Financial_Status);
CREATE INDEX OrdersMaster_WorkingDate_Index
    ON OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date);

-- One row per ordered unit (Item_Qty is always 1).
CREATE TABLE OrdersDetails (
    Customer_ID               BIGINT        NOT NULL,
    Restaurant_ID             BIGINT        NOT NULL,
    Outlet_ID                 BIGINT        NOT NULL,
    Master_ID                 BIGINT        NOT NULL,
    Detail_ID                 BIGINT        NOT NULL,
    Working_Date              TIMESTAMP(3)  NOT NULL,
    Added_DateTime            TIMESTAMP(3),
    Added_By                  VARCHAR(255),
    Sent_DateTime             TIMESTAMP(3),
    Sent_By                   VARCHAR(255),
    Category_Kind             VARCHAR(50),
    Category_ID               BIGINT        NOT NULL DEFAULT 0,
    Item_ID                   BIGINT        NOT NULL DEFAULT 0,
    Item_Name_PL              VARCHAR(255),
    Item_Name_SL              VARCHAR(255),
    Item_Cost                 NUMERIC(18,3) NOT NULL DEFAULT 0,
    Item_Price                NUMERIC(18,3) NOT NULL DEFAULT 0,
    Item_Selective_Tax_Amount NUMERIC(18,3) NOT NULL DEFAULT 0,
    Item_TaxedPrice           NUMERIC(18,3) NOT NULL DEFAULT 0,
    Item_Qty                  INTEGER       NOT NULL DEFAULT 1,
    withRemarks               SMALLINT      NOT NULL DEFAULT 0 CHECK (withRemarks IN (0, 1)),
    Remarks                   TEXT,
    AddOns_IDs                TEXT,
    AddOns_Names_PL           TEXT,
    AddOns_Names_SL           TEXT,
    Seat_No                   INTEGER       NOT NULL DEFAULT 0,
    isComplementary           SMALLINT      NOT NULL DEFAULT 0 CHECK (isComplementary IN (0, 1)),
    isCustody                 SMALLINT      NOT NULL DEFAULT 0 CHECK (isCustody IN (0, 1)),
    isPrinted                 SMALLINT      NOT NULL DEFAULT 0 CHECK (isPrinted IN (0, 1)),
    isServed                  SMALLINT      NOT NULL DEFAULT 0 CHECK (isServed IN (0, 1)),
    isVoided                  SMALLINT      NOT NULL DEFAULT 0 CHECK (isVoided IN (0, 1)),
    Voided_By                 VARCHAR(255),
    -- Inserts leave it out: a new line must read back as not sent.
    isSent                    SMALLINT      NOT NULL DEFAULT 0 CHECK (isSent IN (0, 1)),
    Revenue_Account           BIGINT        NOT NULL DEFAULT 0,
    Expenses_Account          BIGINT        NOT NULL DEFAULT 0,
    Cost_Policy               VARCHAR(50),
    Recipe_ID                 BIGINT,
    RawItem_ID                BIGINT,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Detail_ID)
);
CREATE INDEX OrdersDetails_Master_Index ON OrdersDetails (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID);

CREATE TABLE OrdersPayments (
    Customer_ID     BIGINT        NOT NULL,
    Restaurant_ID   BIGINT        NOT NULL,
    Outlet_ID       BIGINT        NOT NULL,
    Master_ID       BIGINT        NOT NULL,
    Payment_ID      BIGINT        NOT NULL,
    Working_Date    DATE          NOT NULL,
    Order_PayOption VARCHAR(255),
    Account_ID      BIGINT        NOT NULL DEFAULT 0,
    Account_Name    VARCHAR(255),
    Amount          NUMERIC(18,3) NOT NULL DEFAULT 0,
    Cashier_Name    VARCHAR(255),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Payment_ID)
);
CREATE INDEX OrdersPayments_Master_Index ON OrdersPayments (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID);

CREATE TABLE AfterKitchenVoids (
    Customer_ID       BIGINT        NOT NULL,
    Restaurant_ID     BIGINT        NOT NULL,
    Outlet_ID         BIGINT        NOT NULL,
    AKV_ID            BIGINT        NOT NULL,
    Void_WorkingDate  TIMESTAMP(3)  NOT NULL,
    Void_DateTime     TIMESTAMP(3),
    Void_By           VARCHAR(255),
    Void_Reason       VARCHAR(255),
    Master_Seq        INTEGER       NOT NULL DEFAULT 0,
    Master_ID         BIGINT        NOT NULL,
    Item_ID           BIGINT        NOT NULL DEFAULT 0,
    Item_Name         VARCHAR(1024),
    Item_Price        NUMERIC(18,3) NOT NULL DEFAULT 0,
    isPrinted         SMALLINT      NOT NULL DEFAULT 0 CHECK (isPrinted IN (0, 1)),
    isServed          SMALLINT      NOT NULL DEFAULT 0 CHECK (isServed IN (0, 1)),
    withRemarks       SMALLINT      NOT NULL DEFAULT 0 CHECK (withRemarks IN (0, 1)),
    Remarks           TEXT,
    isNoted           SMALLINT      NOT NULL DEFAULT 0 CHECK (isNoted IN (0, 1)),
    isUploaded        SMALLINT      NOT NULL DEFAULT 0 CHECK (isUploaded IN (0, 1)),
    Uploaded_DateTime TIMESTAMP(3),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID)
);
CREATE INDEX AfterKitchenVoids_Master_Index ON AfterKitchenVoids (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID);

CREATE TABLE ReOpenedOrders (
    Customer_ID       BIGINT       NOT NULL,
    Restaurant_ID     BIGINT       NOT NULL,
    Outlet_ID         BIGINT       NOT NULL,
    ROO_ID            BIGINT       NOT NULL,
    Master_ID         BIGINT       NOT NULL,
    Working_Date      TIMESTAMP(3) NOT NULL,
    ReOpen_DateTime   TIMESTAMP(3),
    ReOpen_By         VARCHAR(255),
    ReOpen_Reason     VARCHAR(255),
    isUploaded        SMALLINT     NOT NULL DEFAULT 0 CHECK (isUploaded IN (0, 1)),
    Uploaded_DateTime TIMESTAMP(3),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID)
);
CREATE INDEX ReOpenedOrders_Master_Index ON ReOpenedOrders (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID);

-- Kitchen stations outside the terminal consume these rows; the terminal only inserts them.
CREATE TABLE ReadyToPrint (
    Customer_ID   BIGINT NOT NULL,
    Restaurant_ID BIGINT NOT NULL,
    Outlet_ID     BIGINT NOT NULL,
    RTP_ID        BIGINT NOT NULL,
    Master_ID     BIGINT NOT NULL,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, RTP_ID)
);

-- ---------------------------------------------------------------------------------------------
-- Reference tables: local copies of the back office's data, each replaced as a whole by the
-- reference-data download (rows of a JSON array, members named after the columns).
--
-- Tenant columns follow the level of the endpoint that serves a table: general tables carry none
-- (their endpoint takes no scope: the rows are the same for every customer), restaurant tables
-- carry Customer_ID and Restaurant_ID, outlet tables Outlet_ID as well.
--
-- Outside the key every column is nullable: the download stores NULL for a member the back office
-- leaves out, and one NOT NULL column would make it refuse the whole table. Readers compare flags
-- with "= 1", so a NULL flag reads as off.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE AppTags (
    Tag_ID      BIGINT       NOT NULL,
    Tag_Name_PL VARCHAR(100),
    Tag_Name_SL VARCHAR(100),
    isActive    SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Tag_ID)
);

CREATE TABLE OrdersKinds (
    Order_Kind   INTEGER     NOT NULL,
    Kind_Name_PL VARCHAR(50),
    Kind_Name_SL VARCHAR(50),
    isActive     SMALLINT    CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Order_Kind)
);

-- A tender and the range of the chart of accounts its accounts come from.
CREATE TABLE PaymentMethods (
    Payment_Method_ID BIGINT      NOT NULL,
    Payment_Method    VARCHAR(50),
    Payment_Method_SL VARCHAR(50),
    Range_Start       BIGINT,
    Range_End         BIGINT,
    Display_Order     INTEGER,
    isActive          SMALLINT    CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Payment_Method_ID)
);

-- The chart of accounts; credit-customer accounts are also added here by the terminal.
CREATE TABLE CustomersCOA (
    Customer_ID    BIGINT       NOT NULL,
    Restaurant_ID  BIGINT       NOT NULL,
    Account_ID     BIGINT       NOT NULL,
    Account_Name   VARCHAR(255),
    Parent_ID      BIGINT,
    Group_ID       BIGINT,
    Account_Nature VARCHAR(50),
    Remarks        VARCHAR(255),
    isActive       SMALLINT     CHECK (isActive IN (0, 1)),
    CanAddChild    SMALLINT     CHECK (CanAddChild IN (0, 1)),
    isProtected    SMALLINT     CHECK (isProtected IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Account_ID)
);

CREATE TABLE DeliveryCompanies (
    Customer_ID          BIGINT        NOT NULL,
    Restaurant_ID        BIGINT        NOT NULL,
    Company_ID           BIGINT        NOT NULL,
    Company_Name         VARCHAR(50),
    isActive             SMALLINT      CHECK (isActive IN (0, 1)),
    Receivables_Account  BIGINT,
    Expenses_Account     BIGINT,
    Per_Order_Percentage NUMERIC(9,4),
    Per_Order_Fixed      NUMERIC(18,3),
    Per_Order_Minimum    NUMERIC(18,3),
    Remarks              VARCHAR(255),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Company_ID)
);

-- Menus come at both levels: the restaurant's first, then the outlet's own (Outlet_ID set).
CREATE TABLE Menus (
    Customer_ID   BIGINT       NOT NULL,
    Restaurant_ID BIGINT       NOT NULL,
    Outlet_ID     BIGINT,
    Menu_ID       BIGINT       NOT NULL,
    Menu_Name_PL  VARCHAR(255),
    Menu_Name_SL  VARCHAR(255),
    isDefault     SMALLINT     CHECK (isDefault IN (0, 1)),
    isActive      SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Menu_ID)
);

CREATE TABLE MenusCategories (
    Customer_ID      BIGINT       NOT NULL,
    Restaurant_ID    BIGINT       NOT NULL,
    Category_ID      BIGINT       NOT NULL,
    Menu_ID          BIGINT,
    Category_Name_PL VARCHAR(255),
    Category_Name_SL VARCHAR(255),
    Display_Order    INTEGER,
    isActive         SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Category_ID)
);

-- Prices include VAT; Taxed_Price adds the selective tax. The promotion fields drive the
-- promotion-aware price of the item lists.
CREATE TABLE MenusItems (
    Customer_ID              BIGINT        NOT NULL,
    Restaurant_ID            BIGINT        NOT NULL,
    Item_ID                  BIGINT        NOT NULL,
    Item_Name_PL             VARCHAR(255),
    Item_Name_SL             VARCHAR(255),
    Category_Kind            VARCHAR(50),
    Revenue_Account          BIGINT,
    Cost_Account             BIGINT,
    Preparation_Period       INTEGER,
    Dinein_Only              SMALLINT      CHECK (Dinein_Only IN (0, 1)),
    Price                    NUMERIC(18,3),
    Cost                     NUMERIC(18,3),
    Selective_TAX_Percentage NUMERIC(9,4),
    Taxed_Price              NUMERIC(18,3),
    Under_Promotion          SMALLINT      CHECK (Under_Promotion IN (0, 1)),
    Promotion_Price          NUMERIC(18,3),
    Promotion_Taxed_Price    NUMERIC(18,3),
    Promotion_Full_Day       SMALLINT      CHECK (Promotion_Full_Day IN (0, 1)),
    Promotion_Start_Date     TIMESTAMP(3),
    Promotion_End_Date       TIMESTAMP(3),
    Promotion_Start_Time     TIMESTAMP(3),
    Promotion_Duration       INTEGER,
    Cost_Policy              VARCHAR(50),
    Recipe_ID                BIGINT,
    RawItem_ID               BIGINT,
    Allow_Open_Price         SMALLINT      CHECK (Allow_Open_Price IN (0, 1)),
    isActive                 SMALLINT      CHECK (isActive IN (0, 1)),
    isPublished              SMALLINT      CHECK (isPublished IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Item_ID)
);

CREATE TABLE MenusItemsInCategories (
    Customer_ID   BIGINT NOT NULL,
    Restaurant_ID BIGINT NOT NULL,
    Category_ID   BIGINT NOT NULL,
    Item_ID       BIGINT NOT NULL,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Category_ID, Item_ID)
);

CREATE TABLE MenusAddOns (
    Customer_ID   BIGINT        NOT NULL,
    Restaurant_ID BIGINT        NOT NULL,
    AddOn_ID      BIGINT        NOT NULL,
    AddOn_Name_PL VARCHAR(255),
    AddOn_Name_SL VARCHAR(255),
    Price         NUMERIC(18,3),
    Cost          NUMERIC(18,3),
    Cost_Policy   VARCHAR(50),
    Recipe_ID     BIGINT,
    RawItem_ID    BIGINT,
    isActive      SMALLINT      CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, AddOn_ID)
);

CREATE TABLE MenusModifiersSets (
    Customer_ID         BIGINT       NOT NULL,
    Restaurant_ID       BIGINT       NOT NULL,
    Set_ID              BIGINT       NOT NULL,
    Set_Title           VARCHAR(255),
    Min_Choice          INTEGER,
    Max_Choice          INTEGER,
    Message_Waiter      TEXT,
    Message_Customer_PL TEXT,
    Message_Customer_SL TEXT,
    isActive            SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Set_ID)
);

CREATE TABLE MenusModifiersInSets (
    Customer_ID   BIGINT  NOT NULL,
    Restaurant_ID BIGINT  NOT NULL,
    Set_ID        BIGINT  NOT NULL,
    AddOn_ID      BIGINT  NOT NULL,
    Display_Order INTEGER,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Set_ID, AddOn_ID)
);

-- The sets an item offers, with the set's texts and limits as the add-item dialog shows them.
CREATE TABLE MenusItemsModifiersSets (
    Customer_ID         BIGINT       NOT NULL,
    Restaurant_ID       BIGINT       NOT NULL,
    Item_ID             BIGINT       NOT NULL,
    Set_ID              BIGINT       NOT NULL,
    Set_Title           VARCHAR(255),
    Display_Order       INTEGER,
    Min_Choice          INTEGER,
    Max_Choice          INTEGER,
    Message_Waiter      TEXT,
    Message_Customer_PL TEXT,
    Message_Customer_SL TEXT,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Item_ID, Set_ID)
);

CREATE TABLE MenusItemsTags (
    Customer_ID   BIGINT NOT NULL,
    Restaurant_ID BIGINT NOT NULL,
    Item_ID       BIGINT NOT NULL,
    Tag_ID        BIGINT NOT NULL,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Item_ID, Tag_ID)
);

CREATE TABLE MenusAnnouncements (
    Customer_ID     BIGINT       NOT NULL,
    Restaurant_ID   BIGINT       NOT NULL,
    Announcement_ID BIGINT       NOT NULL,
    Menu_ID         BIGINT,
    Announcement_PL TEXT,
    Announcement_SL TEXT,
    Start_Date      TIMESTAMP(3),
    End_Date        TIMESTAMP(3),
    Display_Order   INTEGER,
    isActive        SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Announcement_ID)
);

CREATE TABLE KitchenStations (
    Customer_ID   BIGINT       NOT NULL,
    Restaurant_ID BIGINT       NOT NULL,
    Outlet_ID     BIGINT       NOT NULL,
    Station_ID    BIGINT       NOT NULL,
    Station_Name  VARCHAR(255),
    Printer_Name  VARCHAR(255),
    isActive      SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Station_ID)
);

-- Station_ID names a station of KitchenStations; stations belong to an outlet, links to the restaurant.
CREATE TABLE MenusItemsInStations (
    Customer_ID   BIGINT NOT NULL,
    Restaurant_ID BIGINT NOT NULL,
    Item_ID       BIGINT NOT NULL,
    Station_ID    BIGINT NOT NULL,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Item_ID, Station_ID)
);

CREATE TABLE DinnerSections (
    Customer_ID   BIGINT       NOT NULL,
    Restaurant_ID BIGINT       NOT NULL,
    Outlet_ID     BIGINT       NOT NULL,
    Section_ID    BIGINT       NOT NULL,
    Section_Name  VARCHAR(255),
    isActive      SMALLINT     CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Section_ID)
);

-- isOccupied is the terminal's own flag on a downloaded row; a row that comes without it is free.
CREATE TABLE DinnerTables (
    Customer_ID   BIGINT       NOT NULL,
    Restaurant_ID BIGINT       NOT NULL,
    Outlet_ID     BIGINT       NOT NULL,
    DT_ID         BIGINT       NOT NULL,
    Section_ID    BIGINT,
    DT_Name       VARCHAR(255),
    DT_Seats      INTEGER,
    isActive      SMALLINT     CHECK (isActive IN (0, 1)),
    isOccupied    SMALLINT     DEFAULT 0 CHECK (isOccupied IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID)
);
CREATE INDEX DinnerTables_Section_Index ON DinnerTables (Customer_ID, Restaurant_ID, Outlet_ID, Section_ID);

-- ---------------------------------------------------------------------------------------------
-- Views
-- ---------------------------------------------------------------------------------------------

-- The order header with what screens, receipts and reports derive from it. The amount due is
-- Value_Net plus the tips (NULL tips count 0), the same amount the close compares payments with.
-- An order without payments is "Not Paid" whatever its value, so an empty order never looks settled.
CREATE VIEW OrdersMasterView AS
SELECT om.*,
       CAST(CASE om.Order_Kind
                WHEN 1 THEN 'Dine-In'
                WHEN 2 THEN 'Takeaway'
                WHEN 3 THEN 'Direct Delivery'
                WHEN 6 THEN 'Delivery Companies'
                ELSE COALESCE((SELECT NULLIF(btrim(k.Kind_Name_PL), '')
                               FROM OrdersKinds k
                               WHERE k.Order_Kind = om.Order_Kind), 'Order')
            END AS VARCHAR(50)) AS Order_Kind_Desc,
       CAST(om.Value_Net + COALESCE(om.Order_Tips, 0) AS NUMERIC(18,3)) AS Value_With_Tips,
       CAST(p.Payments_Count AS INTEGER) AS Payments_Count,
       CAST(COALESCE(p.Payments_Value, 0) AS NUMERIC(18,3)) AS Payments_Value,
       CAST(CASE
                WHEN p.Payments_Count = 0 THEN 'Not Paid'
                WHEN p.Payments_Value = om.Value_Net + COALESCE(om.Order_Tips, 0) THEN 'Fully Paid'
                WHEN p.Payments_Value > om.Value_Net + COALESCE(om.Order_Tips, 0) THEN 'Over Paid'
                ELSE 'Partially Paid'
            END AS VARCHAR(50)) AS Payments_Status
FROM OrdersMaster om
CROSS JOIN LATERAL (SELECT COUNT(*) AS Payments_Count, SUM(op.Amount) AS Payments_Value
                    FROM OrdersPayments op
                    WHERE op.Customer_ID = om.Customer_ID AND op.Restaurant_ID = om.Restaurant_ID
                      AND op.Outlet_ID = om.Outlet_ID AND op.Master_ID = om.Master_ID) p;

-- One row per order line, so that the kitchen snapshot's grouped quantities are exact. A displayed
-- name is the trimmed item name with each non-empty add-on (the "#"-separated list) on a line of
-- its own. Station_ID is the item's kitchen station at the line's outlet (the lowest when it is
-- prepared at several; NULL when none), for the stations that print their own chits.
CREATE VIEW OrdersDetailsStationsView AS
SELECT d.Customer_ID, d.Restaurant_ID, d.Outlet_ID, d.Master_ID, d.Detail_ID, d.Item_ID, d.Category_ID,
       CAST(COALESCE((SELECT string_agg(n.Part, E'\n' ORDER BY n.Pos)
                      FROM (SELECT btrim(d.Item_Name_PL, E' \t\r\n') AS Part, CAST(0 AS BIGINT) AS Pos
                            UNION ALL
                            SELECT btrim(a.Part, E' \t\r\n'), a.Pos
                            FROM unnest(string_to_array(d.AddOns_Names_PL, '#')) WITH ORDINALITY AS a(Part, Pos)) n
                      WHERE n.Part <> ''), '') AS TEXT) AS Displayed_Name_PL,
       CAST(COALESCE((SELECT string_agg(n.Part, E'\n' ORDER BY n.Pos)
                      FROM (SELECT btrim(d.Item_Name_SL, E' \t\r\n') AS Part, CAST(0 AS BIGINT) AS Pos
                            UNION ALL
                            SELECT btrim(a.Part, E' \t\r\n'), a.Pos
                            FROM unnest(string_to_array(d.AddOns_Names_SL, '#')) WITH ORDINALITY AS a(Part, Pos)) n
                      WHERE n.Part <> ''), '') AS TEXT) AS Displayed_Name_SL,
       d.Remarks,
       d.Item_Qty AS Item_QTY,
       d.isPrinted,
       d.isSent,
       (SELECT MIN(s.Station_ID)
        FROM MenusItemsInStations s
        JOIN KitchenStations k
          ON k.Customer_ID = s.Customer_ID AND k.Restaurant_ID = s.Restaurant_ID
         AND k.Outlet_ID = d.Outlet_ID AND k.Station_ID = s.Station_ID
        WHERE s.Customer_ID = d.Customer_ID AND s.Restaurant_ID = d.Restaurant_ID
          AND s.Item_ID = d.Item_ID) AS Station_ID
FROM OrdersDetails d;

-- ---------------------------------------------------------------------------------------------
-- Schema version. The version check creates both tables (with 'V 3.8.0') when a database has
-- none; this script then takes it to 4.5.0.
-- ---------------------------------------------------------------------------------------------

CREATE TABLE IF NOT EXISTS DatabaseVersion (
    Version VARCHAR(50) NOT NULL PRIMARY KEY
);
DELETE FROM DatabaseVersion;
INSERT INTO DatabaseVersion (Version) VALUES ('V 4.5.0');

CREATE TABLE IF NOT EXISTS DatabaseBatches (
    Batch_ID   VARCHAR(50)  NOT NULL PRIMARY KEY,
    Batch_Desc VARCHAR(255) NOT NULL,
    Batch_Date TIMESTAMP(3) NOT NULL
);
