#include "app/SplashUnit.h"

#include "app/AppVersionUnit.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

namespace {

// How long showNow() waits for the window system to put the splash on the screen.
constexpr int ExposeWaitMs = 500;

QFont sizedFont(int pointSize, bool bold = false)
{
    QFont font;
    font.setPointSize(pointSize);
    font.setBold(bold);
    return font;
}

} // namespace

// CustomizeWindowHint combined with WindowTitleHint gives a title bar with no close or other
// system buttons.
TSplashForm::TSplashForm(QWidget *parent) : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("SplashForm"));
    setWindowTitle(QStringLiteral("Loading, Please Wait..."));
    setFixedSize(468, 226);

    const auto label = [this](const char *name, const QString &text, const QFont &font) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QLatin1String(name));
        l->setFont(font);
        return l;
    };
    lbl_ProductName =
        label("lbl_ProductName", QStringLiteral("Corvane Restaurant Management System"), sizedFont(14, true));
    lbl_ProductName->setAlignment(Qt::AlignCenter);
    Label2 = label("Label2", QStringLiteral("POS Terminal Module"), sizedFont(13, true));
    Label1 = label("Label1", QStringLiteral("Vantrel Edition"), sizedFont(12));
    // Left empty here and filled at the end of the constructor, once the layout is built.
    lbl_Version = label("lbl_Version", QString(), sizedFont(11));
    lbl_LastUpdated = label("lbl_LastUpdated", QString(), sizedFont(11));
    lbl_CopyRight = label("lbl_CopyRight", QString(), sizedFont(9));
    lbl_CopyRight->setAlignment(Qt::AlignCenter);

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(80, 80);
    Image1->setPixmap(productImage(80));

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    // The range is 0 to 100, so start-up's calls with 40, 50, 60 and 100 read as percentages.
    ProgressBar1->setRange(0, 100);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    ProgressBar1->setFixedHeight(24);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(Label2);
    texts->addWidget(Label1);
    texts->addSpacing(4);
    texts->addWidget(lbl_Version);
    texts->addWidget(lbl_LastUpdated);
    texts->addStretch();

    auto *middle = new QHBoxLayout;
    middle->setSpacing(16);
    middle->addWidget(Image1, 0, Qt::AlignTop);
    middle->addLayout(texts, 1);

    auto *content = new QVBoxLayout;
    content->setContentsMargins(16, 12, 16, 8);
    content->setSpacing(8);
    content->addWidget(lbl_ProductName);
    content->addLayout(middle, 1);
    content->addWidget(lbl_CopyRight);

    auto *outer = new QVBoxLayout(this);
    // No outer margins, so the bar runs the full width of the bottom edge while the content keeps
    // its own margins.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addLayout(content, 1);
    outer->addWidget(ProgressBar1);

    lbl_LastUpdated->setText(lastUpdatedText());
    lbl_Version->setText(QStringLiteral("Version %1").arg(GetAppVersionStr()));
    lbl_CopyRight->setText(copyrightText(QDate::currentDate().year()));
}

// The :: qualifier reaches the free function; unqualified, the call would resolve to this static
// member and recurse.
QString TSplashForm::GetAppVersionStr()
{
    return ::GetAppVersionStr();
}

void TSplashForm::setProgress(int value)
{
    // Stored even while hidden, so the bar shows the latest value when the splash is shown again.
    ProgressBar1->setValue(value);
    if (!isVisible())
        return;
    // Painted here and now, without running events: whatever start-up has queued must wait for the event loop.
    repaint();
}

void TSplashForm::showNow()
{
    show();
    const QDeadlineTimer deadline(ExposeWaitMs);
    // windowHandle() is null until the native window exists. Each pass runs events for up to 20 ms
    // without user input. After 500 ms the loop gives up and carries on to the repaint regardless.
    while (!(windowHandle() && windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
    repaint();
}

int TSplashForm::progress() const
{
    return ProgressBar1->value();
}

void TSplashForm::showEvent(QShowEvent *event)
{
    if (const QScreen *screen = this->screen()) {
        // frameGeometry() includes the title bar, so the whole window is centred, not only its
        // contents. With no screen the position is left as it is.
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}
