-- The end-of-day requests of each closed working day (revenue voucher, cost voucher, manager report):
-- a row per step, pending until the back office took it (Completed_At set). The terminal creates the
-- table at connect whatever the schema version says, and every statement here may meet it already made.
CREATE TABLE IF NOT EXISTS EndOfDaySteps (
    Customer_ID    BIGINT        NOT NULL,
    Restaurant_ID  BIGINT        NOT NULL,
    Outlet_ID      BIGINT        NOT NULL,
    Working_Date   DATE          NOT NULL,
    Step_Name      VARCHAR(50)   NOT NULL,
    Cashier_Name   VARCHAR(255),
    Store_ID       BIGINT,
    Completed_At   TIMESTAMP(3),
    Attempts       INTEGER       NOT NULL DEFAULT 0,
    Last_Error     VARCHAR(1000),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name)
);
