-- What each add-on of an order line was charged. AddOns_Prices holds one price per id of AddOns_IDs, in the same
-- order and separated by ",", as the line charged it (before selective tax, like Item_Price; 0 on a complimentary
-- line), so that a report of a past day does not change when the menu's prices do. Lines written before the
-- column existed have none. The terminal runs this at connect whenever the column is missing, whatever the
-- schema version says; every statement here may meet what it makes already made.
ALTER TABLE OrdersDetails ADD COLUMN IF NOT EXISTS AddOns_Prices TEXT;

-- One row per add-on sold on an order line. AddOns_IDs, the two name lists and the prices were written in
-- step (one of each per chosen add-on), so the n-th name and price belong to the n-th id; the name sold is
-- kept and the local menu fills a missing one. Price is what the line charged for the add-on; a line without
-- recorded prices counts 0 when it charged nothing and otherwise the menu's price (0 when unknown). Pieces of
-- AddOns_IDs that are not whole numbers are skipped, as the order snapshot does.
CREATE OR REPLACE VIEW SoldModifiersView AS
SELECT d.Customer_ID, d.Restaurant_ID, d.Outlet_ID, d.Master_ID, d.Detail_ID, d.Working_Date,
       i.AddOn_ID,
       CAST(COALESCE(NULLIF(btrim(np.Part, E' \t\r\n'), ''), a.AddOn_Name_PL, '') AS VARCHAR(255)) AS AddOn_Name_PL,
       CAST(COALESCE(NULLIF(btrim(ns.Part, E' \t\r\n'), ''), a.AddOn_Name_SL, '') AS VARCHAR(255)) AS AddOn_Name_SL,
       CAST(CASE WHEN pr.Part ~ '^[0-9]{1,15}(\.[0-9]{1,4})?$' THEN CAST(pr.Part AS NUMERIC(18,4))
                 WHEN d.isComplementary = 1 OR d.Item_Price = 0 THEN 0
                 ELSE COALESCE(a.Price, 0) END AS NUMERIC(18,3)) AS Price
FROM OrdersDetails d
CROSS JOIN LATERAL (SELECT CASE WHEN p.Piece ~ '^[0-9]{1,18}$' THEN CAST(p.Piece AS BIGINT) END AS AddOn_ID, p.Pos
                    FROM unnest(string_to_array(regexp_replace(d.AddOns_IDs, '\s', '', 'g'), ','))
                         WITH ORDINALITY AS p(Piece, Pos)) i
LEFT JOIN LATERAL (SELECT x.Part FROM unnest(string_to_array(d.AddOns_Names_PL, '#')) WITH ORDINALITY AS x(Part, Pos)
                   WHERE x.Pos = i.Pos) np ON TRUE
LEFT JOIN LATERAL (SELECT x.Part FROM unnest(string_to_array(d.AddOns_Names_SL, '#')) WITH ORDINALITY AS x(Part, Pos)
                   WHERE x.Pos = i.Pos) ns ON TRUE
LEFT JOIN LATERAL (SELECT btrim(x.Part, E' \t\r\n') AS Part
                   FROM unnest(string_to_array(d.AddOns_Prices, ',')) WITH ORDINALITY AS x(Part, Pos)
                   WHERE x.Pos = i.Pos) pr ON TRUE
LEFT JOIN MenusAddOns a
       ON a.Customer_ID = d.Customer_ID AND a.Restaurant_ID = d.Restaurant_ID AND a.AddOn_ID = i.AddOn_ID
WHERE i.AddOn_ID IS NOT NULL;
