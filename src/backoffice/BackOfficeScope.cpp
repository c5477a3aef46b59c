/*
 * Fills a back-office scope from the data module's terminal scope, receipt header and primary
 * currency symbol, leaving Spooler unset.
 */
#include "backoffice/BackOfficeScope.h"

#include "data/DataUnit1.h"

TBackOfficeScope TBackOfficeScope::fromDataModule(const TDataModule1 &dataModule)
{
    TBackOfficeScope scope;
    scope.Terminal = dataModule.Scope();
    scope.Receipt_Header = dataModule.Receipt_Header;
    scope.Currency_Symbol = dataModule.Currency_Symbol_PL;
    return scope;
}
