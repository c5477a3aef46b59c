// Writing a login into the shared data module: the user, the name and the roles in one step.
#pragma once

#include "login/LoginController.h"

class TDataModule1;

// The commit of the login forms: the user, the name and the roles go into `dataModule` together; false,
// and nothing written, once the data module is gone.
TLoginController::TCommitLogin CommitLoginTo(TDataModule1 *dataModule);
