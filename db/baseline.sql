-- Outlet database, schema 4.5.0: the starting point that the upgrade scripts take further.
--
-- Identifiers are written without quotes, so PostgreSQL folds them to lower case and every
-- statement may spell a table or column as the terminal names it (OrdersMaster, Master_ID).
-- Result sets therefore name columns in lower case; code maps them back through the schema
-- catalogue where the original spelling matters (JSON documents, uploads).
--
-- Conventions: ids are BIGINT; money is NUMERIC(18,3); flags are SMALLINT 0/1 so that "= 0" and
-- "= 1" read as written; date-times are TIMESTAMP(3) on the outlet's clock; memo text is TEXT.
-- Every outlet table is keyed by (Customer_ID, Restaurant_ID, Outlet_ID, <own id>).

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

CREATE TABLE OutletsCounters (
    Customer_ID        BIGINT      NOT NULL,
    Restaurant_ID      BIGINT      NOT NULL,
    Outlet_ID          BIGINT      NOT NULL,
    Counter_Kind       VARCHAR(50) NOT NULL,
    Counter_Value      BIGINT      NOT NULL DEFAULT 0,
    Reset_At_Close_Day SMALLINT    NOT NULL DEFAULT 0 CHECK (Reset_At_Close_Day IN (0, 1))
);
CREATE UNIQUE INDEX OutletsCounters_NonClusteredIndex
    ON OutletsCounters (Customer_ID, Restaurant_ID, Outlet_ID, Counter_Kind);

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
    Extra_Fees_Json             TEXT,
    Value_ExtraFees             NUMERIC(18,3) NOT NULL DEFAULT 0,
    Tax_VAT                     NUMERIC(18,3) NOT NULL DEFAULT 0,
    Value_Net                   NUMERIC(18,3) NOT NULL DEFAULT 0,
    Value_Net_Without_VAT       NUMERIC(18,3) NOT NULL DEFAULT 0,
    Tax_Summary_Json            TEXT,
    Account_ID                  BIGINT        NOT NULL DEFAULT 0,
    Customer_Cash               NUMERIC(18,3) NOT NULL DEFAULT 0,
    Customer_Change             NUMERIC(18,3) NOT NULL DEFAULT 0,
    Order_Covers                INTEGER       NOT NULL DEFAULT 1,
    Order_Selective_TAX         NUMERIC(18,3) NOT NULL DEFAULT 0,
    Order_Tips                  NUMERIC(18,3),
    Tentative_Cost              NUMERIC(18,3) NOT NULL DEFAULT 0,
    DC_Customer_Name            VARCHAR(50),
    DC_Customer_Mobile          VARCHAR(50),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Master_ID)
);
CREATE INDEX OrdersMaster_Status_Index
    ON OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Financial_Status);
CREATE INDEX OrdersMaster_WorkingDate_Index
    ON OrdersMaster (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date);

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
    Customer_ID      BIGINT        NOT NULL,
    Restaurant_ID    BIGINT        NOT NULL,
    Outlet_ID        BIGINT        NOT NULL,
    AKV_ID           BIGINT        NOT NULL,
    Void_WorkingDate TIMESTAMP(3)  NOT NULL,
    Void_DateTime    TIMESTAMP(3),
    Void_By          VARCHAR(255),
    Void_Reason      VARCHAR(255),
    Master_Seq       INTEGER       NOT NULL DEFAULT 0,
    Master_ID        BIGINT        NOT NULL,
    Item_ID          BIGINT        NOT NULL DEFAULT 0,
    Item_Name        VARCHAR(1024),
    Item_Price       NUMERIC(18,3) NOT NULL DEFAULT 0,
    isPrinted        SMALLINT      NOT NULL DEFAULT 0 CHECK (isPrinted IN (0, 1)),
    isServed         SMALLINT      NOT NULL DEFAULT 0 CHECK (isServed IN (0, 1)),
    withRemarks      SMALLINT      NOT NULL DEFAULT 0 CHECK (withRemarks IN (0, 1)),
    Remarks          TEXT,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, AKV_ID)
);

CREATE TABLE ReOpenedOrders (
    Customer_ID     BIGINT       NOT NULL,
    Restaurant_ID   BIGINT       NOT NULL,
    Outlet_ID       BIGINT       NOT NULL,
    ROO_ID          BIGINT       NOT NULL,
    Master_ID       BIGINT       NOT NULL,
    Working_Date    TIMESTAMP(3) NOT NULL,
    ReOpen_DateTime TIMESTAMP(3),
    ReOpen_By       VARCHAR(255),
    ReOpen_Reason   VARCHAR(255),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, ROO_ID)
);

CREATE TABLE ReadyToPrint (
    Customer_ID   BIGINT NOT NULL,
    Restaurant_ID BIGINT NOT NULL,
    Outlet_ID     BIGINT NOT NULL,
    RTP_ID        BIGINT NOT NULL,
    Master_ID     BIGINT NOT NULL,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, RTP_ID)
);

CREATE TABLE DinnerSections (
    Customer_ID       BIGINT       NOT NULL,
    Restaurant_ID     BIGINT       NOT NULL,
    Outlet_ID         BIGINT       NOT NULL,
    Section_ID        BIGINT       NOT NULL,
    Section_Name      VARCHAR(255),
    isActive          SMALLINT     NOT NULL DEFAULT 1 CHECK (isActive IN (0, 1)),
    Floor_Layout_Json TEXT,
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Section_ID)
);

CREATE TABLE DinnerTables (
    Customer_ID         BIGINT       NOT NULL,
    Restaurant_ID       BIGINT       NOT NULL,
    Outlet_ID           BIGINT       NOT NULL,
    DT_ID               BIGINT       NOT NULL,
    Section_ID          BIGINT       NOT NULL DEFAULT 0,
    DT_Name             VARCHAR(255),
    DT_Seats            INTEGER      NOT NULL DEFAULT 0,
    isActive            SMALLINT     NOT NULL DEFAULT 1 CHECK (isActive IN (0, 1)),
    isOccupied          SMALLINT     NOT NULL DEFAULT 0 CHECK (isOccupied IN (0, 1)),
    Table_Session_Token VARCHAR(100),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, DT_ID)
);

CREATE TABLE DatabaseVersion (
    Version VARCHAR(50) NOT NULL PRIMARY KEY
);
INSERT INTO DatabaseVersion (Version) VALUES ('V 4.5.0');

CREATE TABLE DatabaseBatches (
    Batch_ID   VARCHAR(50)  NOT NULL PRIMARY KEY,
    Batch_Desc VARCHAR(255) NOT NULL,
    Batch_Date TIMESTAMP(3) NOT NULL
);
