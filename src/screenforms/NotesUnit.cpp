/*
 * Asks for a note to the kitchen and returns it as one line. Typing is cut off at MaxLength. On
 * Confirm, line breaks become " - " and an empty note is refused, and Notes() returns the result
 * only after acceptance. The on-screen keyboard is attached to the memo while the dialog lives.
 */
#include "screenforms/NotesUnit.h"

#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "screenforms/OrdersScreenStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TNotesForm::TNotesForm(TTouchKeyboard *keyboard, QWidget *parent) : QDialog(parent), m_keyboard(keyboard)
{
    setObjectName(QStringLiteral("TNotesForm"));
    setWindowTitle(QStringLiteral("Notes Dialog"));
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(12);
    auto *label = new QLabel(QStringLiteral("Notes To Kitchen:"), this);
    label->setProperty("role", QStringLiteral("title"));
    root->addWidget(label);
    memo_Notes = new QPlainTextEdit(this);
    memo_Notes->setObjectName(QStringLiteral("memo_Notes"));
    memo_Notes->setMinimumSize(420, 140);
    root->addWidget(memo_Notes, 1);
    // Typing stops at the limit, as the memo's maximum length did.
    connect(memo_Notes, &QPlainTextEdit::textChanged, this, [this] {
        // Pasted or typed text past the limit keeps only its first MaxLength characters.
        const QString text = memo_Notes->toPlainText();
        if (text.size() > MaxLength) {
            // Blocking the memo's signals stops setPlainText from firing textChanged again and
            // re-entering this handler.
            QSignalBlocker block(memo_Notes);
            memo_Notes->setPlainText(text.left(MaxLength));
            // setPlainText puts the cursor back at the start, so it is moved to the end to keep
            // typing after the text.
            memo_Notes->moveCursor(QTextCursor::End);
        }
    });
    auto *commands = new QHBoxLayout;
    btn_Cancel = OrdersScreenStyle::button(QStringLiteral("Cancel"), "command", QStringLiteral("btn_Cancel"), this);
    btn_Confirm = OrdersScreenStyle::button(QStringLiteral("Confirm"), "primary", QStringLiteral("btn_Confirm"), this);
    btn_Cancel->setMinimumWidth(140);
    btn_Confirm->setMinimumWidth(140);
    commands->addStretch(1);
    commands->addWidget(btn_Cancel);
    commands->addWidget(btn_Confirm);
    root->addLayout(commands);
    OrdersScreenStyle::apply(this);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Confirm, &QPushButton::clicked, this, &TNotesForm::Confirm);
    // The keyboard's caption is the window title, "Notes Dialog".
    if (m_keyboard)
        m_keyboard->Attach(memo_Notes, windowTitle());
}

TNotesForm::~TNotesForm()
{
    if (m_keyboard)
        m_keyboard->Detach(memo_Notes);
}

void TNotesForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Focus goes to the memo on every show, so typing lands there at once.
    memo_Notes->setFocus();
}

QString TNotesForm::Notes() const
{
    // Empty until Confirm has accepted a note.
    return m_result;
}

void TNotesForm::Confirm()
{
    // Trimming comes first, so trailing line breaks do not become " - ". "\r\n" is replaced before
    // the single characters, or it would become " -  - ". Example: "Fries\nno salt" becomes "Fries
    // - no salt".
    QString text = memo_Notes->toPlainText().trimmed();
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" - "));
    text.replace(u'\n', QStringLiteral(" - "));
    text.replace(u'\r', QStringLiteral(" - "));
    // A note of only whitespace is empty after trimming; it is refused and the dialog stays open.
    if (text.isEmpty()) {
        Dialogs().message(this, QStringLiteral("Your Note Is Empty !!!"), QMessageBox::Warning);
        return;
    }
    m_result = text;
    accept();
}
