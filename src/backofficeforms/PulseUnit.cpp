/*
 * Shows the pulse screen. Generate asks the controller for the working day's figures, moves the
 * date picker to the day those figures belong to, and shows the JSON in a read-only memo. Notify
 * hands the posting to the controller, which works asynchronously. The controller is created
 * before the layout and receives the options, whose message ports are wrapped around this dialog.
 * Closing the dialog first closes the controller's post guard.
 */
#include "backofficeforms/PulseUnit.h"

#include "backofficeforms/ReportScreenStyle.h"
#include "controls/MessagePorts.h"

#include <QDateEdit>
#include <QFont>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TPulseForm::TPulseForm(const TTerminalScope &scope, TPulseOptions options, QWidget *parent)
    : QDialog(parent), m_scope(scope)
{
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Pulse Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setModal(true);
    // The caller's ports are wrapped with this dialog before the controller takes the options, so
    // the controller's messages come out over this screen.
    options.ports = MessagePorts(this, std::move(options.ports));
    m_controller = new TPulseController(scope, std::move(options), this);

    using namespace ReportScreenStyle;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);
    auto *top = new QHBoxLayout;
    dtp_The_Day = makePicker(QStringLiteral("dtp_The_Day"), this);
    top->addWidget(makeCaption(QStringLiteral("Date:"), dtp_The_Day, this));
    top->addWidget(dtp_The_Day);
    top->addStretch(1);
    btn_Generate = makeButton(QStringLiteral("Generate"), QStringLiteral("btn_Generate"), this, "primary");
    btn_Notify = makeButton(QStringLiteral("Notify"), QStringLiteral("btn_Notify"), this);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), this, "close");
    for (QPushButton *b : {btn_Generate, btn_Notify, btn_Close})
        top->addWidget(b);
    root->addLayout(top);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    root->addWidget(Memo1, 1);
    setStyleSheet(ReportScreenStyle::StyleSheet(objectName()));
    resize(900, 640);

    connect(btn_Generate, &QPushButton::clicked, this, &TPulseForm::btn_GenerateClick);
    connect(btn_Notify, &QPushButton::clicked, this, &TPulseForm::btn_NotifyClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    // Runs only after the picker exists, because FormCreate sets its date.
    FormCreate();
}

void TPulseForm::FormCreate()
{
    // Falls back to the system date when the scope has no valid working date.
    const QDateTime working = m_scope.WorkingDate();
    dtp_The_Day->setDate(working.isValid() ? working.date() : QDate::currentDate());
}

void TPulseForm::btn_GenerateClick()
{
    if (!m_controller->Generate())
        return; // told; the memo keeps the previous JSON
    // The figures are the working date's, whatever the picker held; the picker shows which day they are.
    dtp_The_Day->setDate(m_controller->figuresDay());
    // Each byte of the JSON becomes one character.
    Memo1->setPlainText(QString::fromLatin1(m_controller->json()));
}

void TPulseForm::btn_NotifyClick()
{
    // Returns at once; the controller owns the outcome and any message about it.
    m_controller->SendPulseAsync();
}

void TPulseForm::done(int result)
{
    // Closes the guard of the controller's posts before the dialog ends, in the same order the
    // report screen keeps for its user list.
    m_controller->postGuard()->close();
    QDialog::done(result);
}
