// The reason dialog of a user who holds the role ("Please Provide Reason"): a reason, no manager.
#pragma once

#include "loginforms/ReasonDialog.h"

// Confirm takes the grid's current reason ("Please Add Reason!" when there is none) and closes with Accepted.
class TReasonWithAuthorityForm : public TReasonDialog
{
    Q_OBJECT
public:
    TReasonWithAuthorityForm(const TTerminalScope &scope, const QString &Reason_Category, QWidget *parent = nullptr);

protected:
    void btn_ConfirmClick() override;
};
