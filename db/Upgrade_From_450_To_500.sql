-- 4.5.0 -> 5.0.0. Runs inside one transaction; every step may meet a database that already has it.

ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Closing_Locked_By VARCHAR(100);
ALTER TABLE OrdersMaster ADD COLUMN IF NOT EXISTS Closing_Locked_At TIMESTAMP(3);

CREATE OR REPLACE VIEW OrdersMasterView AS
SELECT om.*,
       CAST(CASE om.Order_Kind
                WHEN 1 THEN 'Dine-In'
                WHEN 2 THEN 'Takeaway'
                WHEN 3 THEN 'Direct Delivery'
                WHEN 5 THEN 'Mobile App'
                WHEN 6 THEN 'Delivery Companies'
                ELSE 'Unknown'
            END AS VARCHAR(50)) AS Order_Kind_Desc,
       CAST(om.Value_Net + COALESCE(om.Order_Tips, 0) AS NUMERIC(18,3)) AS Value_With_Tips,
       CAST(COALESCE(p.Payments_Count, 0) AS INTEGER) AS Payments_Count,
       CAST(COALESCE(p.Payments_Value, 0) AS NUMERIC(18,3)) AS Payments_Value,
       CAST(CASE
                WHEN COALESCE(p.Payments_Count, 0) = 0 THEN 'Not Paid'
                WHEN p.Payments_Value = om.Value_Net + COALESCE(om.Order_Tips, 0) THEN 'Fully Paid'
                WHEN p.Payments_Value > om.Value_Net + COALESCE(om.Order_Tips, 0) THEN 'Over Paid'
                ELSE 'Partially Paid'
            END AS VARCHAR(50)) AS Payments_Status
FROM OrdersMaster om
LEFT JOIN (SELECT Customer_ID, Restaurant_ID, Outlet_ID, Master_ID,
                  COUNT(*) AS Payments_Count, SUM(Amount) AS Payments_Value
           FROM OrdersPayments
           GROUP BY Customer_ID, Restaurant_ID, Outlet_ID, Master_ID) p
       ON p.Customer_ID = om.Customer_ID AND p.Restaurant_ID = om.Restaurant_ID
      AND p.Outlet_ID = om.Outlet_ID AND p.Master_ID = om.Master_ID;
