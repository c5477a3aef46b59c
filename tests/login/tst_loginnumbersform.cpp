// The login by user and PIN against the sandbox back office: the user list, the PIN entry, the checks
// before anything is sent, the PIN check and the roles, the one-step write of the login, and the answers
// that come after the form was closed.

#include "api/ApiHttp.h"
#include "controls/StyleManagerUnit.h"
#include "controls/UFetchingDataForm.h"
#include "core/RegistrySettingsUnit.h"
#include "data/DataUnit1.h"
#include "login/LoginState.h"
#include "loginforms/LogInNumbersUnit.h"
#include "support/LateEvents.h"
#include "support/SandboxStation.h"
#include "support/ScreenPicture.h"
#include "support/ScriptedDialogs.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The dialog over a till's screen, 1024 x 768 unless told.
void savePicture(QWidget *widget, const QString &name, QSize screen = QSize(1024, 768))
{
    // Fails the running test when the picture does not match.
    PELVORO_VERIFY_DIALOG_PICTURE(widget, screen, QStringLiteral("login"), name);
}

struct TUserCase {
    QString name;
    QString pin;
};

} // namespace

// Each test opens its own station in init and closes it in cleanup; m_dm and m_sandbox belong to
// that station.
class tst_LogInNumbersForm : public QObject, protected SandboxStation
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void usersLoadedAtCreation();
    void goodLogin_data();
    void goodLogin();
    void refusedBeforeSending_data();
    void refusedBeforeSending();
    void wrongPinKeepsUser();
    void failuresShowTheErrorIcon();
    void backOfficeFailures_data();
    void backOfficeFailures();
    void usersCannotLoad();
    void pinEntry();
    void busyWhileChecking();
    void closedBeforeAnswer_data();
    void closedBeforeAnswer();
    void picture();

private:
    std::unique_ptr<TLogInNumbersForm> openForm();
    void choose(TLogInNumbersForm &form, const QString &user);
    void typePin(TLogInNumbersForm &form, const QString &pin);
    // Counts the PIN checks the sandbox recorded, which tells a login refused before sending (0)
    // from one that went out.
    int pinChecks() const { return m_sandbox->requestsTo(QStringLiteral("POSUsers/ValidatePOSUserPIN")).size(); }

    // Every message the form shows through its port, in order.
    QStringList m_messages;
};

void tst_LogInNumbersForm::initTestCase()
{
    // Set for the whole run, because the sizes, fonts and pictures checked below depend on the
    // style.
    TStyleManager::instance().setStyle(TStyleManager::CorvaneModernV5);
}

void tst_LogInNumbersForm::init()
{
    const QString why = openStation();
    // An empty string means the station opened; otherwise the reason is printed.
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_messages.clear();
}

void tst_LogInNumbersForm::cleanup()
{
    closeStation();
}

std::unique_ptr<TLogInNumbersForm> tst_LogInNumbersForm::openForm()
{
    // CommitLoginTo writes an accepted login into the station's data module, which the tests then
    // read back. Messages go to m_messages instead of a box.
    auto form = std::make_unique<TLogInNumbersForm>(m_dm->Scope(), CommitLoginTo(m_dm.get()),
                                                    [this](QWidget *, const QString &text) { m_messages << text; });
    // The form starts loading users when it is created, so it is busy as soon as it is shown.
    form->show();
    return form;
}

void tst_LogInNumbersForm::choose(TLogInNumbersForm &form, const QString &user)
{
    // Index 0 is the "Choose User..." placeholder, so a real user is at index 1 or above. A failed
    // check ends only this helper, and the failure is recorded for the test.
    const int index = form.cb_Users->findText(user);
    QVERIFY2(index > 0, qPrintable(user));
    form.cb_Users->setCurrentIndex(index);
}

void tst_LogInNumbersForm::typePin(TLogInNumbersForm &form, const QString &pin)
{
    // Each character's digitValue picks its key, so "1234" clicks 1, 2, 3 and 4, and an empty PIN
    // clicks nothing.
    for (const QChar c : pin)
        QTest::mouseClick(form.btn_Digits.at(c.digitValue()), Qt::LeftButton);
}

void tst_LogInNumbersForm::usersLoadedAtCreation()
{
    // Two users are given out of name order and their answer is held back, so the busy state can
    // be seen and the sorting checked.
    m_sandbox->script(QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"),
                      {200, R"([{"User_ID":"2","User_Name":"Zed"},{"User_ID":"1","User_Name":"Adam"}])", {}, 300});
    auto form = openForm();
    QCOMPARE(form->windowTitle(), QStringLiteral("Log In By Numbers"));
    QVERIFY(form->isModal());
    // A form to answer: nothing to minimise or maximise.
    QVERIFY(!(form->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint)));
    QVERIFY(form->windowFlags() & Qt::WindowCloseButtonHint);
    // Nothing can be pressed until the list is there.
    QVERIFY(form->isBusy());
    QVERIFY(!form->btn_Save->isEnabled());
    QVERIFY(!form->btn_Cancel->isEnabled());
    QVERIFY(!form->cb_Users->isEnabled());
    QVERIFY(!form->btn_Digits.at(5)->isEnabled());
    QVERIFY(form->ActivityIndicator1->isVisible());
    // While the users load, the list holds only the placeholder.
    QCOMPARE(form->cb_Users->count(), 1);
    QCOMPARE(form->cb_Users->currentText(), QStringLiteral("Choose User..."));

    // Polls until the user list has arrived.
    QTRY_VERIFY(!form->isBusy());
    QVERIFY(form->btn_Save->isEnabled());
    QVERIFY(!form->ActivityIndicator1->isVisible());
    // In name order, so that item k is row k of the list.
    QCOMPARE(form->cb_Users->count(), 3);
    // After sorting, the second scripted user comes first. Item 1 shows that name, and data row 0
    // holds its id "1", so item k matches row k − 1.
    QCOMPARE(form->cb_Users->itemText(1), QStringLiteral("Adam"));
    QCOMPARE(form->cb_Users->itemText(2), QStringLiteral("Zed"));
    QCOMPARE(form->UsersCDS()->at(0).User_ID, QStringLiteral("1"));
    // The placeholder stays selected after loading, so no user is chosen on the operator's behalf.
    QCOMPARE(form->cb_Users->currentIndex(), 0);

    const auto request = m_sandbox->lastRequest(QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"));
    QVERIFY(request);
    // The users are requested with the ids in the query, not in a form body.
    QCOMPARE(request->queryValue(QStringLiteral("Customer_ID")), m_sandbox->customerId());
    QCOMPARE(request->queryValue(QStringLiteral("Restaurant_ID")), m_sandbox->restaurantId());

    QCOMPARE(form->edt_Password->maxLength(), 4);
    // The field takes no typing of its own, yet keyboard digits still reach it, as pinEntry shows.
    QVERIFY(form->edt_Password->isReadOnly());
    QCOMPARE(form->edt_Password->echoMode(), QLineEdit::Password);
    QCOMPARE(form->btn_Save->text(), QStringLiteral("Login"));
    QCOMPARE(form->btn_Cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(form->btn_Reset->text(), QStringLiteral("Reset"));
    QCOMPARE(form->btn_Backspace->text(), QStringLiteral("<"));
    // Every key from 0 to 9 shows its own digit and is at least 48 pixels tall.
    for (int d = 0; d <= 9; ++d) {
        QCOMPARE(form->btn_Digits.at(d)->text(), QString::number(d));
        QVERIFY(form->btn_Digits.at(d)->height() >= 48);
    }
    QVERIFY(m_messages.isEmpty());
}

void tst_LogInNumbersForm::goodLogin_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("userId");
    QTest::addColumn<QStringList>("roles");
    QTest::newRow("manager with every role") << "Layla Haddad"
                                             << "1234"
                                             << "101"
                                             << QStringList{"Waiter_OpenNewOrder",
                                                            "Waiter_SendToKitchen",
                                                            "Waiter_AddItemToOrder",
                                                            "Waiter_OpenPrice",
                                                            "Cashier_PrintCustomerCheck",
                                                            "Cashier_CanCloseOrder",
                                                            "Cashier_FastReports",
                                                            "Cashier_IncreaseDecreaseCashBox",
                                                            "Cashier_CreditCustomersPayments",
                                                            "Cashier_ModifyCreditCustomersPayments",
                                                            "Supervisor_GiveDiscount",
                                                            "Supervisor_MoveItem",
                                                            "Supervisor_AddComplimentaryItem",
                                                            "Supervisor_ReOpenOrder",
                                                            "Supervisor_VoidAfterKitchen",
                                                            "Supervisor_SwitchTable",
                                                            "Supervisor_SwitchWaiters",
                                                            "Supervisor_CloseWorkingDate",
                                                            "Supervisor_ChangeWorkingDay",
                                                            "Supervisor_ManageCreditCustomers",
                                                            "Reporting_GenerateReports",
                                                            "Reporting_GenerateCharts"};
    QTest::newRow("waiter") << "Sami Nasser"
                            << "3333"
                            << "103"
                            << QStringList{"Waiter_OpenNewOrder", "Waiter_SendToKitchen", "Waiter_AddItemToOrder"};
    QTest::newRow("arabic name") << QString::fromUtf8("يوسف الحربي") << "5555"
                                 << "105"
                                 << QStringList{"Waiter_OpenNewOrder", "Waiter_SendToKitchen", "Waiter_AddItemToOrder"};
}

void tst_LogInNumbersForm::goodLogin()
{
    QFETCH(QString, user);
    QFETCH(QString, pin);
    QFETCH(QString, userId);
    QFETCH(QStringList, roles);
    // The last user's roles must not survive.
    m_dm->MyRolesQ.append(QStringLiteral("Stale_Role"), QString(), QString());

    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, user);
    typePin(*form, pin);
    QCOMPARE(form->edt_Password->text(), pin);
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // The dialog closes itself with Accepted once the PIN and the roles are in.
    QTRY_COMPARE(form->result(), int(QDialog::Accepted));
    QVERIFY(!form->isVisible());
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));

    QCOMPARE(m_dm->LoggedIn_Waiter_ID, userId);
    QCOMPARE(m_dm->LoggedIn_Waiter_Name, user);
    // Compared as an ordered list, which must not include "Stale_Role".
    QCOMPARE(m_dm->MyRolesQ.roleIds(), roles);
    // Each role row keeps its group from the back office.
    QVERIFY(!m_dm->MyRolesQ.rows().first().Role_Group.isEmpty());

    const auto check = m_sandbox->lastRequest(QStringLiteral("POSUsers/ValidatePOSUserPIN"));
    QVERIFY(check);
    QCOMPARE(check->method, QStringLiteral("POST"));
    // The PIN check is a multipart POST, while the roles are requested with query values.
    QVERIFY(check->contentType.startsWith(QStringLiteral("multipart/form-data")));
    // The order of the fields is part of the check.
    QCOMPARE(check->fieldNames(), QStringList({"Customer_ID", "Restaurant_ID", "User_ID", "PIN"}));
    QCOMPARE(check->field(QStringLiteral("Customer_ID")), m_sandbox->customerId());
    QCOMPARE(check->field(QStringLiteral("Restaurant_ID")), m_sandbox->restaurantId());
    QCOMPARE(check->field(QStringLiteral("User_ID")), userId);
    QCOMPARE(check->field(QStringLiteral("PIN")), pin);
    const auto rolesRequest = m_sandbox->lastRequest(QStringLiteral("POSUsers/GetPOSRolesOfUser"));
    QVERIFY(rolesRequest);
    QCOMPARE(rolesRequest->queryValue(QStringLiteral("User_ID")), userId);
    QCOMPARE(rolesRequest->queryValue(QStringLiteral("Customer_ID")), m_sandbox->customerId());
}

void tst_LogInNumbersForm::refusedBeforeSending_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("pin");
    QTest::addColumn<QString>("text");
    QTest::newRow("no user chosen") << ""
                                    << "1234"
                                    << "Please choose a user!";
    QTest::newRow("inactive") << "Fadi Mourad"
                              << "6666"
                              << "User is inactive.";
    QTest::newRow("blocked") << "Hala Saleh"
                             << "7777"
                             << "User is blocked.";
    QTest::newRow("three digits") << "Layla Haddad"
                                  << "123"
                                  << "Enter 4-digit PIN";
    QTest::newRow("no digits") << "Layla Haddad"
                               << ""
                               << "Enter 4-digit PIN";
}

void tst_LogInNumbersForm::refusedBeforeSending()
{
    QFETCH(QString, user);
    QFETCH(QString, pin);
    QFETCH(QString, text);
    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    if (!user.isEmpty())
        choose(*form, user);
    typePin(*form, pin);
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // Exactly one message for each refusal.
    QCOMPARE(m_messages, QStringList{text});
    QVERIFY(form->isVisible());
    QVERIFY(!form->isBusy());
    // The typed PIN stays after a refusal before sending, unlike after a PIN the back office
    // refused.
    QCOMPARE(form->edt_Password->text(), pin);
    // Leaves time for a request to arrive before counting, so a late send would be caught.
    letLateEventsArrive(100);
    QCOMPARE(pinChecks(), 0);
    // "0" and an empty role list are the station's state before any login, and neither changes.
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    QVERIFY(m_dm->MyRolesQ.isEmpty());
}

void tst_LogInNumbersForm::failuresShowTheErrorIcon()
{
    // The terminal's own box: a refused PIN is an error, a missing choice only a word of advice.
    ScriptedDialogs dialogs;
    // Built with no message callback, so the form opens its own boxes, which ScriptedDialogs
    // answers and records.
    TLogInNumbersForm form(m_dm->Scope(), CommitLoginTo(m_dm.get()), {});
    form.show();
    QTRY_VERIFY(!form.isBusy());
    // The user list is read at arm's length: a row at least as tall as a fingertip.
    QVERIFY(form.cb_Users->count() > 1);
    form.cb_Users->showPopup();
    QAbstractItemView *list = form.cb_Users->view();
    QTRY_VERIFY(list->isVisible());
    // Row 1 is the first real user, and its row in the open list must be at least 48 pixels tall.
    QVERIFY2(list->visualRect(list->model()->index(1, 0)).height() >= 48,
             qPrintable(QString::number(list->visualRect(list->model()->index(1, 0)).height())));
    form.cb_Users->hidePopup();
    // Back to the placeholder, so Save gives the advice to choose a user.
    form.cb_Users->setCurrentIndex(0);
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    choose(form, QStringLiteral("Layla Haddad"));
    typePin(form, QStringLiteral("9999"));
    QTest::mouseClick(form.btn_Save, Qt::LeftButton);
    // Two boxes: the advice first, then the refused PIN once the back office answers.
    QTRY_COMPARE(dialogs.messages().size(), 2);
    QCOMPARE(dialogs.messages().first(), QStringLiteral("Please choose a user!"));
    // The advice uses the information icon and the refused PIN the critical one.
    QCOMPARE(dialogs.messageIcons(), (QList<QMessageBox::Icon>{QMessageBox::Information, QMessageBox::Critical}));
}

void tst_LogInNumbersForm::wrongPinKeepsUser()
{
    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, QStringLiteral("Layla Haddad"));
    typePin(*form, QStringLiteral("9999"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    QTRY_COMPARE(m_messages.size(), 1);
    // The back office's own words.
    QVERIFY2(m_messages[0].contains(QStringLiteral("The PIN is not correct")), qPrintable(m_messages[0]));
    // The PIN is cleared so the next try starts empty, but the chosen user stays.
    QVERIFY(form->edt_Password->text().isEmpty());
    QCOMPARE(form->cb_Users->currentText(), QStringLiteral("Layla Haddad"));
    QVERIFY(!form->isBusy());
    QVERIFY(form->btn_Save->isEnabled());
    QVERIFY(form->isVisible());
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    // Gives any late request time to reach the sandbox before the roles route is checked.
    letLateEventsArrive();
    // A refused PIN never leads to a roles request.
    QVERIFY(m_sandbox->requestsTo(QStringLiteral("POSUsers/GetPOSRolesOfUser")).isEmpty());

    // The right PIN afterwards logs in.
    typePin(*form, QStringLiteral("1234"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    QTRY_COMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("101"));
}

void tst_LogInNumbersForm::backOfficeFailures_data()
{
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("pinKept");
    QTest::newRow("PIN check without a reason")
        << "POSUsers/ValidatePOSUserPIN" << 404 << QByteArray() << "Validation Failed (HTTP 404)" << false;
    QTest::newRow("PIN check server error")
        << "POSUsers/ValidatePOSUserPIN" << 500 << QByteArray(R"({"detail":"database offline"})")
        << "Server Error: database offline" << false;
    QTest::newRow("roles server error") << "POSUsers/GetPOSRolesOfUser" << 500
                                        << QByteArray(R"({"detail":"roles offline"})") << "Server Error: roles offline"
                                        << true;
    QTest::newRow("roles without a reason")
        << "POSUsers/GetPOSRolesOfUser" << 403 << QByteArray() << "Role loading error (HTTP 403)" << true;
}

void tst_LogInNumbersForm::backOfficeFailures()
{
    QFETCH(QString, route);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QString, text);
    QFETCH(bool, pinKept);
    // A role from before, to show that a failed login leaves the role list as it was.
    m_dm->MyRolesQ.append(QStringLiteral("Earlier_Role"), QString(), QString());
    // The last value lets the failure answer only once. Later requests on the route get the
    // sandbox's normal answer, which the retry below relies on.
    m_sandbox->script(route, {status, body, QStringLiteral("application/json"), 0, false, 1});

    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, QStringLiteral("Omar Khalil"));
    typePin(*form, QStringLiteral("2222"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // Waiting for the message also marks the end of the failed sequence.
    QTRY_COMPARE(m_messages, QStringList{text});
    QVERIFY(form->isVisible());
    QVERIFY(!form->isBusy());
    // The PIN is kept only when the PIN itself was accepted and the roles failed; a failed PIN
    // check clears it.
    QCOMPARE(form->edt_Password->text(), pinKept ? QStringLiteral("2222") : QString());
    // Nothing of the login was written.
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    QVERIFY(m_dm->LoggedIn_Waiter_Name.isEmpty());
    // Nothing was written: the earlier role is still the only one.
    QCOMPARE(m_dm->MyRolesQ.roleIds(), QStringList{"Earlier_Role"});

    // Login again (the scripted failure answered once): the PIN is checked again and the login completes.
    if (!pinKept)
        typePin(*form, QStringLiteral("2222"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    QTRY_COMPARE(form->result(), int(QDialog::Accepted));
    // Two PIN checks: a retry after a roles failure checks the PIN again instead of reusing the
    // first result.
    QCOMPARE(pinChecks(), 2);
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("102"));
    QVERIFY(m_dm->MyRolesQ.hasRole(QStringLiteral("Cashier_CanCloseOrder")));
    // The successful login replaces the earlier role.
    QVERIFY(!m_dm->MyRolesQ.hasRole(QStringLiteral("Earlier_Role")));
}

void tst_LogInNumbersForm::usersCannotLoad()
{
    m_sandbox->script(QStringLiteral("POSUsers/GetPOSUsersOfRestaurant"), {503, QByteArray()});
    auto form = openForm();
    QTRY_COMPARE(m_messages.size(), 1);
    // A 503 while loading users is reported with its own fixed wording.
    QCOMPARE(m_messages[0], QStringLiteral("Server Internal Error (503). Please contact support."));
    QVERIFY(!form->isBusy());
    // Only the placeholder is left, and UsersCDS holds no data set.
    QCOMPARE(form->cb_Users->count(), 1);
    QVERIFY(!form->UsersCDS());
    typePin(*form, QStringLiteral("1234"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // With no users, Save refuses with the same advice as when nothing is chosen.
    QCOMPARE(m_messages.last(), QStringLiteral("Please choose a user!"));
    // The form can still be closed after the failure.
    QVERIFY(form->btn_Cancel->isEnabled());
    QTest::mouseClick(form->btn_Cancel, Qt::LeftButton);
    QCOMPARE(form->result(), int(QDialog::Rejected));
}

void tst_LogInNumbersForm::pinEntry()
{
    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, QStringLiteral("Layla Haddad"));
    QLineEdit *pin = form->edt_Password;
    pin->setFocus();

    typePin(*form, QStringLiteral("12345"));
    QCOMPARE(pin->text(), QStringLiteral("1234")); // a fifth digit by keypad changes nothing
    QTest::keyClick(pin, Qt::Key_7);
    QCOMPARE(pin->text(), QStringLiteral("1234")); // nor by keyboard
    QTest::mouseClick(form->btn_Backspace, Qt::LeftButton);
    QCOMPARE(pin->text(), QStringLiteral("123"));
    QTest::keyClick(pin, Qt::Key_Backspace);
    QCOMPARE(pin->text(), QStringLiteral("12"));
    QTest::keyClicks(pin, QStringLiteral("9a"));
    QCOMPARE(pin->text(), QStringLiteral("129")); // letters pass on to a field that takes none
    // Keys typed while the user list has the focus land in the PIN too.
    form->cb_Users->setFocus();
    // A digit typed while the user list has the focus goes to the PIN and leaves the chosen user
    // unchanged.
    QTest::keyClick(form->cb_Users, Qt::Key_8);
    QCOMPARE(pin->text(), QStringLiteral("1298"));
    QCOMPARE(form->cb_Users->currentText(), QStringLiteral("Layla Haddad"));
    // Reset empties the PIN.
    QTest::mouseClick(form->btn_Reset, Qt::LeftButton);
    QVERIFY(pin->text().isEmpty());
    QTest::mouseClick(form->btn_Backspace, Qt::LeftButton); // on an empty field: nothing
    QVERIFY(pin->text().isEmpty());

    // Enter presses Login: three digits are refused before anything is sent.
    QTest::keyClicks(pin, QStringLiteral("123"));
    // Return in the PIN field presses Login.
    QTest::keyClick(pin, Qt::Key_Return);
    QCOMPARE(m_messages, QStringList{"Enter 4-digit PIN"});
    QVERIFY(form->isVisible());
    QTest::keyClick(pin, Qt::Key_4);
    // Enter on the keypad does the same as Return.
    QTest::keyClick(pin, Qt::Key_Enter);
    QTRY_COMPARE(form->result(), int(QDialog::Accepted));
    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("101"));
}

void tst_LogInNumbersForm::busyWhileChecking()
{
    // The PIN answer is held back so the busy state can be inspected.
    m_sandbox->script(QStringLiteral("POSUsers/ValidatePOSUserPIN"),
                      {200, R"({"message":"PIN accepted"})", QStringLiteral("application/json"), 400});
    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, QStringLiteral("Layla Haddad"));
    typePin(*form, QStringLiteral("1234"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    // While the check runs, every control is disabled, including Cancel and the digit keys, and
    // the activity indicator shows.
    QVERIFY(form->isBusy());
    QVERIFY(!form->btn_Save->isEnabled());
    QVERIFY(!form->btn_Cancel->isEnabled());
    QVERIFY(!form->cb_Users->isEnabled());
    QVERIFY(!form->btn_Backspace->isEnabled());
    for (QPushButton *b : std::as_const(form->btn_Digits))
        QVERIFY(!b->isEnabled());
    QVERIFY(form->ActivityIndicator1->isVisible());
    // Neither a second tap nor Enter starts another check.
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    QTest::keyClick(form->edt_Password, Qt::Key_Return);
    // Calling the slot directly is refused while busy too, not only the disabled button.
    form->btn_SaveClick();
    QTRY_COMPARE(form->result(), int(QDialog::Accepted));
    // One PIN check and one roles request, whatever was pressed while busy.
    QCOMPARE(pinChecks(), 1);
    QCOMPARE(m_sandbox->requestsTo(QStringLiteral("POSUsers/GetPOSRolesOfUser")).size(), 1);
}

void tst_LogInNumbersForm::closedBeforeAnswer_data()
{
    QTest::addColumn<QString>("slowRoute");
    QTest::addColumn<bool>("destroy");
    QTest::newRow("closed during the PIN check") << "POSUsers/ValidatePOSUserPIN" << false;
    QTest::newRow("freed during the PIN check") << "POSUsers/ValidatePOSUserPIN" << true;
    QTest::newRow("closed while the roles load") << "POSUsers/GetPOSRolesOfUser" << false;
    QTest::newRow("freed while the roles load") << "POSUsers/GetPOSRolesOfUser" << true;
}

void tst_LogInNumbersForm::closedBeforeAnswer()
{
    QFETCH(QString, slowRoute);
    QFETCH(bool, destroy);
    // The route ending in "PIN" gets an accepting answer and the roles route a one-role list, so
    // either slow answer would complete a login if it were acted on.
    const QByteArray body =
        slowRoute.endsWith(QLatin1String("PIN"))
            ? QByteArray(R"({"message":"PIN accepted"})")
            : QByteArray(R"([{"Role_ID":"Reporting_GenerateReports","Role_Name":"R","Role_Group":"G"}])");
    // The answer is held back so the form can be closed before it comes.
    m_sandbox->script(slowRoute, {200, body, QStringLiteral("application/json"), 800});
    // An earlier role, to show that nothing is written after the close.
    m_dm->MyRolesQ.append(QStringLiteral("Earlier_Role"), QString(), QString());

    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, QStringLiteral("Layla Haddad"));
    typePin(*form, QStringLiteral("1234"));
    QTest::mouseClick(form->btn_Save, Qt::LeftButton);
    if (slowRoute.endsWith(QLatin1String("GetPOSRolesOfUser"))) {
        // The PIN check is answered first, then the roles go out: the form is closed once they have reached the
        // back office, while the slow route holds their answer.
        QTRY_COMPARE(pinChecks(), 1);
        // waitForArrival blocks until the roles request reaches the sandbox, so the close happens
        // while its answer is held.
        QVERIFY(m_sandbox->waitForArrival(QStringLiteral("POSUsers/GetPOSRolesOfUser")));
    }
    QVERIFY(form->isBusy());

    // The window's own close (Cancel is disabled while busy).
    QVERIFY(form->close());
    QCOMPARE(form->result(), int(QDialog::Rejected));
    // The freed rows destroy the form, so the answer arrives with no form left.
    if (destroy)
        form.reset();
    TApiHttp::WaitForPendingRequests();
    letLateEventsArrive(200);
    // Wait, let late events run, then wait again. A late PIN answer could start a roles request,
    // and the second wait catches that one too.
    TApiHttp::WaitForPendingRequests();
    QCoreApplication::processEvents();

    QCOMPARE(m_dm->LoggedIn_Waiter_ID, QStringLiteral("0"));
    QVERIFY(m_dm->LoggedIn_Waiter_Name.isEmpty());
    QCOMPARE(m_dm->MyRolesQ.roleIds(), QStringList{"Earlier_Role"});
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.join('|')));
    // When the PIN answer came after the close, no roles request is ever made.
    if (slowRoute.endsWith(QLatin1String("PIN")))
        QVERIFY(m_sandbox->requestsTo(QStringLiteral("POSUsers/GetPOSRolesOfUser")).isEmpty());
    // The form still exists only in the closed rows, and its result stays Rejected after the late
    // answer.
    if (form)
        QCOMPARE(form->result(), int(QDialog::Rejected));
}

void tst_LogInNumbersForm::picture()
{
    auto form = openForm();
    QTRY_VERIFY(!form->isBusy());
    choose(*form, QStringLiteral("Layla Haddad"));
    typePin(*form, QStringLiteral("12"));
    // Waits until the window is on screen before the pictures are taken.
    QVERIFY(QTest::qWaitForWindowExposed(form.get()));
    // The PIN shows one asterisk per digit, so two digits read "**".
    QCOMPARE(form->edt_Password->displayText(), QStringLiteral("**"));
    QVERIFY(form->cb_Users->height() >= 48);
    QVERIFY(form->edt_Password->height() >= 48);
    QVERIFY(form->btn_Save->height() >= 48);
    // Arm's length: the keys carry big text.
    QVERIFY(QFontInfo(form->btn_Digits.at(1)->font()).pixelSize() >= 24);
    savePicture(form.get(), QStringLiteral("login-by-numbers"));
    savePicture(form.get(), QStringLiteral("login-by-numbers-1920x1080"), QSize(1920, 1080));
}

QTEST_MAIN(tst_LogInNumbersForm)
#include "tst_loginnumbersform.moc"
