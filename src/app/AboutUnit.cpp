#include "app/AboutUnit.h"

#include "app/AppVersionUnit.h"

#include <QDate>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace {

QFont sizedFont(int pointSize, bool bold = false)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

const char CreditsText[] =
    "Corvane Pelvoro Terminal is the front-of-house terminal of the Corvane Restaurant Management System: "
    "order taking, kitchen tickets, checks, payments and the close of the business day.\n"
    "\n"
    "Built with Qt, PostgreSQL, libcurl, nlohmann/json and libxlsxwriter, each under its own licence.\n"
    "\n"
    "Thanks to the waiters, cashiers and managers whose service every day shaped this terminal.";

} // namespace

// The window hint asks Windows for a fixed-size frame to match setFixedSize.
TAboutForm::TAboutForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About"));
    setFixedSize(600, 500);

    // Each label is parented to the dialog, which therefore deletes it.
    const auto label = [this](const char *name, const QString &text, const QFont &font) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setFont(font);
        return l;
    };
    lbl_ProductName =
        label("lbl_ProductName", QStringLiteral("Corvane Restaurant Management System"), sizedFont(15, true));
    Label2 = label("Label2", QStringLiteral("POS Terminal Module"), sizedFont(13, true));
    Label1 = label("Label1", QStringLiteral("Vantrels Edition"), sizedFont(12));
    lbl_Version = label("lbl_Version", QString(), sizedFont(12));
    lbl_LastUpdated = label("lbl_LastUpdated", QString(), sizedFont(12));
    lbl_CopyRight = label("lbl_CopyRight", QString(), sizedFont(10));
    lbl_CopyRight->setWordWrap(true);

    ProgramIcon = new QLabel(this);
    ProgramIcon->setObjectName(QStringLiteral("ProgramIcon"));
    ProgramIcon->setFixedSize(96, 96);
    ProgramIcon->setPixmap(productImage(96));

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(sizedFont(11));
    Memo1->setPlainText(QString::fromUtf8(CreditsText));

    btn_Close = new QPushButton(QStringLiteral("Close"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Close->setMinimumSize(140, 48);
    btn_Close->setDefault(true);
    // Closing through accept() ends exec() with QDialog::Accepted.
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::accept);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(4);
    texts->addWidget(lbl_ProductName);
    texts->addWidget(Label2);
    texts->addWidget(Label1);
    texts->addSpacing(6);
    texts->addWidget(lbl_Version);
    texts->addWidget(lbl_LastUpdated);

    auto *top = new QHBoxLayout;
    top->setSpacing(20);
    top->addWidget(ProgramIcon, 0, Qt::AlignTop);
    // Stretch 1 gives the texts all the width the icon leaves.
    top->addLayout(texts, 1);

    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(16);
    bottom->addWidget(lbl_CopyRight, 1);
    bottom->addWidget(btn_Close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(16);
    layout->addLayout(top);
    // The credits text takes all spare height between the top and bottom rows.
    layout->addWidget(Memo1, 1);
    layout->addLayout(bottom);

    fillLabels();
}

QString TAboutForm::GetAppVersionStr()
{
    // The global scope operator is needed: without it the call would resolve to this member and
    // recurse forever.
    return ::GetAppVersionStr();
}

void TAboutForm::fillLabels()
{
    lbl_LastUpdated->setText(lastUpdatedText());
    lbl_Version->setText(QStringLiteral("Version %1").arg(GetAppVersionStr()));
    lbl_CopyRight->setText(copyrightText(QDate::currentDate().year()));
}

void TAboutForm::showEvent(QShowEvent *event)
{
    fillLabels();
    // screen() can be null. frameGeometry() includes the title bar, so the whole window is
    // centred, not just its contents.
    if (const QScreen *screen = this->screen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

void TAboutForm::changeEvent(QEvent *event)
{
    // ActivationChange arrives both when the dialog gains focus and when it loses it;
    // isActiveWindow() limits the refresh to gaining it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        fillLabels();
    QDialog::changeEvent(event);
}
