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

-- Statuses and fixed texts are compared with "=" in SQL, which is case- and blank-sensitive here:
-- a value that means one of them must be spelled exactly as it. Other values (written by other
-- channels) stay allowed. Existing rows are brought to the exact spelling first.
UPDATE OrdersMaster
   SET Financial_Status = CASE lower(btrim(Financial_Status))
                              WHEN 'open' THEN 'Open'
                              WHEN 'check' THEN 'Check'
                              WHEN 'locked for closing' THEN 'Locked for Closing'
                              WHEN 'beforeclose' THEN 'BeforeClose'
                              WHEN 'before close' THEN 'Before Close'
                              WHEN 'closed' THEN 'Closed'
                              WHEN 'forced closed' THEN 'Forced Closed'
                              ELSE Financial_Status
                          END
 WHERE lower(btrim(Financial_Status)) IN ('open', 'check', 'locked for closing', 'beforeclose', 'before close',
                                          'closed', 'forced closed');
ALTER TABLE OrdersMaster DROP CONSTRAINT IF EXISTS OrdersMaster_Financial_Status_Spelling;
ALTER TABLE OrdersMaster ADD CONSTRAINT OrdersMaster_Financial_Status_Spelling CHECK (
    Financial_Status IN ('Open', 'Check', 'Locked for Closing', 'BeforeClose', 'Before Close', 'Closed', 'Forced Closed')
    OR lower(btrim(Financial_Status)) NOT IN ('open', 'check', 'locked for closing', 'beforeclose', 'before close',
                                              'closed', 'forced closed'));

UPDATE OrdersMaster
   SET Kitchen_Status = CASE lower(btrim(Kitchen_Status))
                            WHEN 'pending' THEN 'Pending'
                            WHEN 'forced closed' THEN 'Forced Closed'
                            ELSE Kitchen_Status
                        END
 WHERE lower(btrim(Kitchen_Status)) IN ('pending', 'forced closed');
ALTER TABLE OrdersMaster DROP CONSTRAINT IF EXISTS OrdersMaster_Kitchen_Status_Spelling;
ALTER TABLE OrdersMaster ADD CONSTRAINT OrdersMaster_Kitchen_Status_Spelling CHECK (
    Kitchen_Status IN ('Pending', 'Forced Closed')
    OR lower(btrim(Kitchen_Status)) NOT IN ('pending', 'forced closed'));

-- Pay options: the settlement's own texts and the tenders of the payment dialogs.
UPDATE OrdersMaster
   SET Order_PayOption = CASE lower(btrim(Order_PayOption))
                             WHEN 'pending' THEN 'Pending'
                             WHEN 'forced closed' THEN 'Forced Closed'
                             WHEN 'split payments' THEN 'Split Payments'
                             WHEN 'mobile app company' THEN 'Mobile App Company'
                             WHEN 'online payment' THEN 'Online Payment'
                             WHEN 'card' THEN 'Card'
                             WHEN 'cash' THEN 'Cash'
                             WHEN 'credit customers' THEN 'Credit Customers'
                             WHEN 'complimentary' THEN 'Complimentary'
                             ELSE Order_PayOption
                         END
 WHERE lower(btrim(Order_PayOption)) IN ('pending', 'forced closed', 'split payments', 'mobile app company',
                                         'online payment', 'card', 'cash', 'credit customers', 'complimentary');
ALTER TABLE OrdersMaster DROP CONSTRAINT IF EXISTS OrdersMaster_Order_PayOption_Spelling;
ALTER TABLE OrdersMaster ADD CONSTRAINT OrdersMaster_Order_PayOption_Spelling CHECK (
    Order_PayOption IN ('Pending', 'Forced Closed', 'Split Payments', 'Mobile App Company', 'Online Payment', 'Card',
                        'Cash', 'Credit Customers', 'Complimentary')
    OR lower(btrim(Order_PayOption)) NOT IN ('pending', 'forced closed', 'split payments', 'mobile app company',
                                             'online payment', 'card', 'cash', 'credit customers', 'complimentary'));

UPDATE OrdersPayments
   SET Order_PayOption = CASE lower(btrim(Order_PayOption))
                             WHEN 'mobile app company' THEN 'Mobile App Company'
                             WHEN 'online payment' THEN 'Online Payment'
                             WHEN 'card' THEN 'Card'
                             WHEN 'cash' THEN 'Cash'
                             WHEN 'credit customers' THEN 'Credit Customers'
                             WHEN 'complimentary' THEN 'Complimentary'
                             ELSE Order_PayOption
                         END
 WHERE lower(btrim(Order_PayOption)) IN ('mobile app company', 'online payment', 'card', 'cash', 'credit customers',
                                         'complimentary');
ALTER TABLE OrdersPayments DROP CONSTRAINT IF EXISTS OrdersPayments_Order_PayOption_Spelling;
ALTER TABLE OrdersPayments ADD CONSTRAINT OrdersPayments_Order_PayOption_Spelling CHECK (
    Order_PayOption IN ('Mobile App Company', 'Online Payment', 'Card', 'Cash', 'Credit Customers', 'Complimentary')
    OR lower(btrim(Order_PayOption)) NOT IN ('mobile app company', 'online payment', 'card', 'cash',
                                             'credit customers', 'complimentary'));

UPDATE OutletsCounters
   SET Counter_Kind = CASE lower(btrim(Counter_Kind))
                          WHEN 'ordersmaster_id' THEN 'OrdersMaster_ID'
                          WHEN 'ordersmaster_seq' THEN 'OrdersMaster_Seq'
                          WHEN 'ordersdetail_id' THEN 'OrdersDetail_ID'
                          WHEN 'payment_id' THEN 'Payment_ID'
                          WHEN 'akv_id' THEN 'AKV_ID'
                          WHEN 'roo_id' THEN 'ROO_ID'
                          WHEN 'rtp_id' THEN 'RTP_ID'
                          ELSE Counter_Kind
                      END
 WHERE lower(btrim(Counter_Kind)) IN ('ordersmaster_id', 'ordersmaster_seq', 'ordersdetail_id', 'payment_id', 'akv_id',
                                      'roo_id', 'rtp_id');
ALTER TABLE OutletsCounters DROP CONSTRAINT IF EXISTS OutletsCounters_Counter_Kind_Spelling;
ALTER TABLE OutletsCounters ADD CONSTRAINT OutletsCounters_Counter_Kind_Spelling CHECK (
    Counter_Kind IN ('OrdersMaster_ID', 'OrdersMaster_Seq', 'OrdersDetail_ID', 'Payment_ID', 'AKV_ID', 'ROO_ID', 'RTP_ID')
    OR lower(btrim(Counter_Kind)) NOT IN ('ordersmaster_id', 'ordersmaster_seq', 'ordersdetail_id', 'payment_id',
                                          'akv_id', 'roo_id', 'rtp_id'));

-- "Kichen Tablets or KDS" is the stored text, misspelt as it is.
UPDATE POSGeneralSettings
   SET Printing_Options = CASE lower(btrim(Printing_Options))
                              WHEN 'receipt printer' THEN 'Receipt Printer'
                              WHEN 'kitchen printers' THEN 'Kitchen Printers'
                              WHEN 'kichen tablets or kds' THEN 'Kichen Tablets or KDS'
                              WHEN 'mix mode (kitchen printers and tablets)' THEN 'Mix Mode (Kitchen Printers and Tablets)'
                              ELSE Printing_Options
                          END
 WHERE lower(btrim(Printing_Options)) IN ('receipt printer', 'kitchen printers', 'kichen tablets or kds',
                                          'mix mode (kitchen printers and tablets)');
ALTER TABLE POSGeneralSettings DROP CONSTRAINT IF EXISTS POSGeneralSettings_Printing_Options_Spelling;
ALTER TABLE POSGeneralSettings ADD CONSTRAINT POSGeneralSettings_Printing_Options_Spelling CHECK (
    Printing_Options IN ('Receipt Printer', 'Kitchen Printers', 'Kichen Tablets or KDS',
                         'Mix Mode (Kitchen Printers and Tablets)')
    OR lower(btrim(Printing_Options)) NOT IN ('receipt printer', 'kitchen printers', 'kichen tablets or kds',
                                              'mix mode (kitchen printers and tablets)'));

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
