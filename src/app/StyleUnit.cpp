/*
 * Lists the style names reported by a TStyleManager (the singleton unless one is passed in) in a
 * fixed-size dialog with touch-sized rows and buttons. Clicking Set Style applies the chosen name.
 * The list is rebuilt on each show, and applying a style leaves the dialog open; Cancel rejects
 * it.
 */
#include "app/StyleUnit.h"

#include "controls/StyleManagerUnit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Rows of the drop-down list tall enough for a finger, whatever the style.
class TTouchRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Keeps the style's width and raises only the height to at least 48: a hint of 22 becomes 48,
    // and one of 60 stays 60.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), 48));
        return size;
    }
};

} // namespace

TStyleForm::TStyleForm(QWidget *parent) : TStyleForm(TStyleManager::instance(), parent) {}

// m_manager is held by reference, so the manager must outlive the dialog.
TStyleForm::TStyleForm(TStyleManager &manager, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), m_manager(manager)
{
    setObjectName(QStringLiteral("StyleForm"));
    setWindowTitle(QStringLiteral("Style Form"));
    setFixedSize(460, 220);

    Label1 = new QLabel(QStringLiteral("Chose Style"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont labelFont;
    labelFont.setPointSize(13);
    labelFont.setBold(true);
    Label1->setFont(labelFont);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->setEditable(false);
    ComboBox1->setMinimumHeight(48);
    // Parented to the combo box, so it is freed with it.
    ComboBox1->setItemDelegate(new TTouchRowDelegate(ComboBox1));
    Label1->setBuddy(ComboBox1);

    btn_SetStyle = new QPushButton(QStringLiteral("Set Style"), this);
    btn_SetStyle->setObjectName(QStringLiteral("btn_SetStyle"));
    btn_SetStyle->setMinimumSize(140, 48);
    // As the default button, it is triggered when Enter is pressed in the dialog.
    btn_SetStyle->setDefault(true);
    connect(btn_SetStyle, &QPushButton::clicked, this, &TStyleForm::setStyleClick);

    btn_Cancel = new QPushButton(QStringLiteral("Cancel"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Cancel->setMinimumSize(140, 48);
    connect(btn_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(16);
    buttons->addStretch();
    buttons->addWidget(btn_SetStyle);
    buttons->addWidget(btn_Cancel);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);
    layout->addWidget(Label1);
    layout->addWidget(ComboBox1);
    layout->addStretch();
    layout->addLayout(buttons);
}

void TStyleForm::fillStyles()
{
    QStringList names = m_manager.styleNames();
    names.sort(Qt::CaseInsensitive);
    // Cleared first so that a second show does not append the names twice. With no names the index
    // is -1 and nothing is selected.
    ComboBox1->clear();
    ComboBox1->addItems(names);
    ComboBox1->setCurrentIndex(names.isEmpty() ? -1 : 0);
}

void TStyleForm::setStyleClick()
{
    // Back to the plain style first, so that nothing of the previous style survives the switch.
    m_manager.trySetStyle(QStringLiteral("Windows"));
    // currentText() is empty when the list is empty.
    m_manager.trySetStyle(ComboBox1->currentText());
}

// Filled when shown rather than on every activation: closing the list's popup reactivates the dialog and
// would throw the user's choice away.
void TStyleForm::showEvent(QShowEvent *event)
{
    fillStyles();
    QDialog::showEvent(event);
}
