#pragma once

// The remote approvals of the sandbox back office (SandboxRoutesApprovals.cpp): the managers who can
// approve, the requests sent to them and their answers, which the sandbox gives in a manager's place.

#include "SandboxRoutes.h"

namespace sandbox {

Reply getApprovers(Call &c);
Reply initiateRequest(Call &c);
Reply checkStatus(Call &c);
// The sandbox's own "phone": tells it how to answer (see the .cpp).
Reply answerApproval(Call &c);

} // namespace sandbox
