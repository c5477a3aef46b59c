-- Room on every page of the order lines for their updates: a line is written unsent and updated when it is sent,
-- printed or voided and when the day is closed (served). With room on its page an update is made in place, without
-- a new entry in each of the table's indexes; without it every update writes the line again on another page and
-- indexes it again. Only pages written afterwards keep the room. The terminal runs this at connect whenever the
-- table has no fillfactor of its own; one an administrator set is kept.
ALTER TABLE OrdersDetails SET (fillfactor = 90);
