/*
 * Shows the JSON snapshot of one order in a read-only fixed-width memo, for the order id typed
 * into the edit box. The order is built under the station's tenant and on its connection, both
 * taken from the scope. Generate checks the tenant first, then parses the typed id, then asks
 * OrderJsonHelper for the JSON. Any failure goes to an error box and leaves the memo's earlier
 * text in place. Controls are sized for touch, with 48 px targets and wide scroll bars.
 */
#include "backofficeforms/PrpareJsonForOrderUnit.h"

#include "backoffice/OrderJsonHelper.h"
#include "controls/DialogFactory.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QVBoxLayout>
#include <optional>

namespace {

// Minimum height or width, in pixels, of anything a finger must hit: the edit box, the buttons and
// the memo's scroll bars.
constexpr int TouchTarget = 48;

// The text as a 64-bit integer once surrounding blanks are gone, or nothing.
std::optional<int64_t> toInt64(const QString &text)
{
    // Parses in base 10 after trimming, so "  42 " gives 42, while "4x" or an empty text gives
    // nothing.
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional<int64_t>(value) : std::nullopt;
}

// Scroll bars a finger can hold.
class TouchScrollBarStyle : public QProxyStyle
{
public:
    // Only the scroll bar's thickness is changed; every other metric comes from the base style.
    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        if (metric == PM_ScrollBarExtent)
            return TouchTarget;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// Trims the text before quoting it, matching what toInt64 parsed.
QString notAnIntegerText(const QString &text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text.trimmed());
}

} // namespace

// The large font set on the dialog is inherited by its children, except the memo, which gets its
// own fixed-width font below.
TPrpareJsonForOrderForm::TPrpareJsonForOrderForm(TTerminalScope scope, QWidget *parent)
    : QDialog(parent), m_scope(std::move(scope))
{
    setWindowTitle(QStringLiteral("Prpare Json For Order"));
    QFont large = font();
    large.setPointSize(14);
    setFont(large);

    Label1 = new QLabel(QStringLiteral("Master ID:"), this);
    edt_Master_ID = new QLineEdit(this);
    edt_Master_ID->setObjectName(QStringLiteral("edt_Master_ID"));
    edt_Master_ID->setMinimumHeight(TouchTarget);
    edt_Master_ID->setMinimumWidth(280);
    // This is only a hint for the on-screen keyboard and does not stop other characters, so
    // btn_GenerateClick still parses the text.
    edt_Master_ID->setInputMethodHints(Qt::ImhDigitsOnly);
    Label1->setBuddy(edt_Master_ID);

    btn_Generate = new QPushButton(QStringLiteral("Generate"), this);
    btn_Generate->setObjectName(QStringLiteral("btn_Generate"));
    btn_Generate->setMinimumSize(160, TouchTarget);
    // Enter in the edit box presses Generate.
    btn_Generate->setDefault(true);
    connect(btn_Generate, &QPushButton::clicked, this, &TPrpareJsonForOrderForm::btn_GenerateClick);

    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(12);
    Memo1->setFont(fixed);
    // Parented to the dialog so it is deleted with it, since setStyle on the scroll bars does not
    // take ownership.
    auto *scrollBarStyle = new TouchScrollBarStyle;
    scrollBarStyle->setParent(this);
    Memo1->horizontalScrollBar()->setStyle(scrollBarStyle);
    Memo1->verticalScrollBar()->setStyle(scrollBarStyle);
    QScroller::grabGesture(Memo1->viewport(), QScroller::TouchGesture);

    auto *top = new QHBoxLayout;
    top->setSpacing(12);
    top->addWidget(Label1);
    top->addWidget(edt_Master_ID);
    top->addWidget(btn_Generate);
    top->addStretch(1);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);
    layout->addLayout(top);
    layout->addWidget(Memo1, 1);

    resize(960, 640);
}

void TPrpareJsonForOrderForm::btn_GenerateClick()
{
    // The station's tenant as the scope parsed it, then the order typed in.
    const TTenant &tenant = m_scope.Tenant;
    // An invalid tenant is reported by its first field that is not a valid integer.
    if (!tenant.isValid()) {
        showError(notAnIntegerText(tenant.firstInvalidText()));
        return;
    }
    const std::optional<int64_t> masterId = toInt64(edt_Master_ID->text());
    if (!masterId) {
        showError(notAnIntegerText(edt_Master_ID->text()));
        return;
    }

    const OrderJsonHelper::TOrderJsonResult result = OrderJsonHelper::BuildOrderJson(
        m_scope.Connection, tenant.CustomerId, tenant.RestaurantId, tenant.OutletId, *masterId);
    if (!result.ok) {
        showError(result.error);
        return;
    }
    Memo1->setPlainText(result.json);
}

void TPrpareJsonForOrderForm::showError(const QString &text)
{
    QMessageBox box(QMessageBox::Critical, windowTitle(), text, QMessageBox::Ok, this);
    box.setFont(font());
    box.button(QMessageBox::Ok)->setMinimumSize(120, TouchTarget);
    // The box is shown through the dialog factory rather than by calling exec on it directly.
    Dialogs().exec(box);
}
