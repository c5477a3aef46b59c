-- 4.5.0 -> 5.0.0. The terminal runs it in one transaction with the batch row and the version
-- update, so it applies completely or not at all; every step may also meet a database that
-- already has it (a database whose version row was lost runs it again).

-- The closing lock, extra fees with their VAT summary, and the guest's e-mail for digital receipts.
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Closing_Locked_By VARCHAR(100);
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Closing_Locked_At TIMESTAMP(3);
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Extra_Fees_Json TEXT;
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Value_ExtraFees NUMERIC(18,3) NOT NULL DEFAULT 0;
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Tax_Summary_Json TEXT;
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS DC_Customer_Email VARCHAR(255);

-- Floor plans drawn in the back office, and the session of a table's guest ordering.
ALTER TABLE DinnerSections ADD COLUMN IF NOT EXISTS Floor_Layout_Json TEXT;
ALTER TABLE DinnerTables ADD COLUMN IF NOT EXISTS Table_Session_Token VARCHAR(100);

-- The fee catalogue (restaurant level, like the menus). Apply_On_Order_Types and Apply_On_Outlets
-- hold JSON arrays of ids; an empty one applies everywhere.
CREATE TABLE IF NOT EXISTS RestaurantFees (
    Customer_ID               BIGINT        NOT NULL,
    Restaurant_ID             BIGINT        NOT NULL,
    Fee_ID                    BIGINT        NOT NULL,
    Fee_Name_PL               VARCHAR(255),
    Fee_Name_SL               VARCHAR(255),
    Calculation_Method        VARCHAR(50),
    Amount                    NUMERIC(18,3),
    Percentage                NUMERIC(9,4),
    Price_Includes_VAT        SMALLINT      CHECK (Price_Includes_VAT IN (0, 1)),
    Tax_Category              VARCHAR(50),
    Tax_Rate_Source           VARCHAR(50),
    Tax_Percentage            NUMERIC(9,4),
    Tax_Exemption_Reason_Code VARCHAR(50),
    Tax_Exemption_Reason      VARCHAR(255),
    Account_ID                BIGINT,
    Unique_Per_Order          SMALLINT      CHECK (Unique_Per_Order IN (0, 1)),
    Apply_On_Order_Types      TEXT,
    Apply_On_Outlets          TEXT,
    Auto_Apply                SMALLINT      CHECK (Auto_Apply IN (0, 1)),
    Display_Order             INTEGER,
    isActive                  SMALLINT      CHECK (isActive IN (0, 1)),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Fee_ID)
);

-- The view lists the header's columns as they were when it was made: make it again so that it
-- carries the new ones.
DROP VIEW IF EXISTS OrdersMasterView;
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
