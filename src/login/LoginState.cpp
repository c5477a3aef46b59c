/*
 * Returns the login commit as a closure holding a QPointer to the data module, so a commit that
 * runs after the module is destroyed writes nothing and returns false.
 */
#include "login/LoginState.h"

#include "data/DataUnit1.h"
#include "login/RolesUnit.h"

#include <QPointer>

TLoginController::TCommitLogin CommitLoginTo(TDataModule1 *dataModule)
{
    return [dm = QPointer<TDataModule1>(dataModule)](const QString &User_ID, const QString &User_Name,
                                                     const TPosRolesDataSet &Roles) {
        if (!dm)
            return false;
        dm->LoggedIn_Waiter_ID = User_ID;
        dm->LoggedIn_Waiter_Name = User_Name;
        FillMyRolesQ(dm->MyRolesQ, Roles);
        return true;
    };
}
