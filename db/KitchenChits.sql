-- The kitchen and void chits a terminal prints itself, each written with its kitchen send or void in the same
-- transaction, before it goes to the printer: Chit_Data is the chit as it was captured, so that it prints again
-- exactly as it was, with the time of its first attempt (First_Attempt). Accepted_At is set once the print system
-- has taken its job (Print_Job names it) and cleared again when the job is taken back from a printer that stopped.
-- A chit without Accepted_At and without Dismissed_At never reached the printer: its terminal stopped, crashed or
-- lost its power first, and it is offered to the cashier of that station (Station_Name) at its next start; it
-- prints only when the cashier says so, or is given up (Dismissed_At, Dismissed_By). The terminal runs this at
-- connect whenever the table is missing, whatever the schema version says; every statement here may meet what it
-- makes already made.
CREATE TABLE IF NOT EXISTS KitchenChits (
    Customer_ID    BIGINT        NOT NULL,
    Restaurant_ID  BIGINT        NOT NULL,
    Outlet_ID      BIGINT        NOT NULL,
    Chit_ID        VARCHAR(40)   NOT NULL,
    Master_ID      BIGINT        NOT NULL,
    Chit_Kind      VARCHAR(10)   NOT NULL,
    Station_Name   VARCHAR(255)  NOT NULL,
    Printer_Name   VARCHAR(255),
    First_Attempt  TIMESTAMP(3)  NOT NULL,
    Chit_Data      TEXT          NOT NULL,
    Accepted_At    TIMESTAMP(3),
    Print_Job      VARCHAR(300),
    Dismissed_At   TIMESTAMP(3),
    Dismissed_By   VARCHAR(255),
    PRIMARY KEY (Customer_ID, Restaurant_ID, Outlet_ID, Chit_ID)
);
CREATE INDEX IF NOT EXISTS KitchenChits_Unprinted ON KitchenChits (Customer_ID, Restaurant_ID, Outlet_ID, Station_Name)
    WHERE Accepted_At IS NULL AND Dismissed_At IS NULL;
