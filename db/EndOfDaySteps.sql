-- The end-of-day requests of each closed working day (revenue voucher, cost voucher, manager report): a row per
-- step. Step_State says where the step stands: "Sending" is written (and committed) before the request goes out,
-- then "Done" (the back office took it; Completed_At set), "Refused" (it answered with a refusal, Last_Error: it
-- may be sent again) or "Uncertain" (no answer, or a server error: it may have acted; Last_Error). A row left at
-- "Sending" was cut off with its terminal and is as uncertain as the latter: the next close sends neither again
-- before a person confirms. Rows of a terminal older than the state have none and count as uncertain when not
-- completed. The terminal runs this at connect whenever the table or the state is missing, whatever the schema
-- version says; every statement here may meet what it makes already made.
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
    Step_State     VARCHAR(20),
    Sent_At        TIMESTAMP(3),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Working_Date, Step_Name)
);
ALTER TABLE EndOfDaySteps ADD COLUMN IF NOT EXISTS Step_State VARCHAR(20);
ALTER TABLE EndOfDaySteps ADD COLUMN IF NOT EXISTS Sent_At TIMESTAMP(3);
