/*
 * Two small modal dialogs over outlet-wide settings, each driven by its own controller: the
 * default store with its inventory account, and the orders printing method. Both use the same
 * command row and the same restart hint. The store dialog loads once, in its constructor, and
 * fills and selects the combo before it connects the combo's index change, so that filling never
 * reaches ChooseStore. The kitchen dialog loads again on each show. In both, Save closes with
 * accept only when the controller's Save returns true; otherwise the dialog stays open.
 */
#include "settingsforms/OutletSettingsUnits.h"

#include "controls/MessagePorts.h"
#include "settingsforms/SettingsFormsCommon.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The stretch puts Save and Close at the row's end, in that order.
QHBoxLayout *commandRow(QPushButton *save, QPushButton *close)
{
    auto *row = new QHBoxLayout;
    row->addStretch(1);
    row->addWidget(save);
    row->addWidget(close);
    return row;
}

// The "hint" property lets the style sheet show the text as a hint.
QLabel *restartHint(QWidget *parent)
{
    auto *l = new QLabel(QStringLiteral("These settings are shared by every terminal of the outlet. ") +
                             OutletSettingsTexts::RestartTerminals + QStringLiteral(" after a change."),
                         parent);
    l->setObjectName(QStringLiteral("lbl_Restart"));
    l->setProperty("hint", true);
    l->setWordWrap(true);
    return l;
}

} // namespace

// ---- The default store -------------------------------------------------------------------------------

TOutletStoreSettingsForm::TOutletStoreSettingsForm(TTerminalScope scope, QWidget *parent,
                                                   TOutletStoreSettingsController::TFetchStores fetchStores)
    : QDialog(parent)
{
    using SettingsForms::makeButton;
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Outlet Store Settings Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setStyleSheet(QString::fromLatin1(SettingsForms::StyleSheet));
    m_controller =
        new TOutletStoreSettingsController(std::move(scope), MessagePorts(this), std::move(fetchStores), this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(14);
    auto *form = new QFormLayout;
    form->setVerticalSpacing(14);
    form->setHorizontalSpacing(14);
    cb_DefaultStore = new QComboBox(this);
    cb_DefaultStore->setObjectName(QStringLiteral("cb_DefaultStore"));
    cb_DefaultStore->setMinimumWidth(360);
    edt_StoreAccount = new QLineEdit(this);
    edt_StoreAccount->setObjectName(QStringLiteral("edt_StoreAccount"));
    // Read-only: the account follows the store and is never typed.
    edt_StoreAccount->setReadOnly(true);
    form->addRow(new QLabel(QStringLiteral("Default Store"), this), cb_DefaultStore);
    form->addRow(new QLabel(QStringLiteral("Store Account"), this), edt_StoreAccount);
    root->addLayout(form);
    lbl_Restart = restartHint(this);
    root->addWidget(lbl_Restart);
    root->addStretch(1);
    btn_Save = makeButton(QStringLiteral("Save"), QStringLiteral("btn_Save"), "command", this);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), "command", this);
    btn_Close->setProperty("secondary", true);
    root->addLayout(commandRow(btn_Save, btn_Close));

    // The account shown is the one the store carries (or the one stored, before a store is chosen).
    connect(m_controller, &TOutletStoreSettingsController::chosenChanged, this, [this] {
        const qint64 account = m_controller->ChosenStoreId() != 0 ? m_controller->ChosenInventoryAccount()
                                                                  : m_controller->StoredInventoryAccount();
        edt_StoreAccount->setText(account != 0 ? QString::number(account) : QString());
    });
    // Load must come before Stores and StoredStoreRow, which give what it read.
    m_controller->Load();
    // Each item carries its Store_ID as data, in the order of Stores, so a combo index is a row of
    // that list.
    for (const TOutletStoreRow &store : m_controller->Stores())
        cb_DefaultStore->addItem(store.Full_Store_Name, store.Store_ID);
    // Before the connection below, so this selection is not taken as the user's choice; an index
    // of -1 leaves nothing selected.
    cb_DefaultStore->setCurrentIndex(m_controller->StoredStoreRow());
    connect(cb_DefaultStore, &QComboBox::currentIndexChanged, m_controller,
            &TOutletStoreSettingsController::ChooseStore);
    connect(btn_Save, &QPushButton::clicked, this, &TOutletStoreSettingsForm::btn_SaveClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 360);
}

void TOutletStoreSettingsForm::btn_SaveClick()
{
    if (m_controller->Save())
        accept();
}

// ---- The orders printing method ----------------------------------------------------------------------

TKitchenOrdersSettingsForm::TKitchenOrdersSettingsForm(TTerminalScope scope, QWidget *parent) : QDialog(parent)
{
    using SettingsForms::makeButton;
    setObjectName(QString::fromLatin1(staticMetaObject.className()));
    setWindowTitle(QStringLiteral("Kitchen Orders Settings Form"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    setStyleSheet(QString::fromLatin1(SettingsForms::StyleSheet));
    m_controller = new TKitchenOrdersSettingsController(std::move(scope), MessagePorts(this), this);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(20, 20, 20, 20);
    root->setSpacing(14);
    root->addWidget(new QLabel(QStringLiteral("Orders Printing Method"), this));
    lst_PrintingOptions = new QListWidget(this);
    lst_PrintingOptions->setObjectName(QStringLiteral("lst_PrintingOptions"));
    lst_PrintingOptions->addItems(TKitchenOrdersSettingsController::PrintingMethods());
    lst_PrintingOptions->setSelectionMode(QAbstractItemView::SingleSelection);
    // 4 * 56 + 8 = 232 pixels, the room for four rows of 56 and a margin of 8.
    lst_PrintingOptions->setMinimumHeight(4 * 56 + 8);
    root->addWidget(lst_PrintingOptions, 1);
    lbl_Restart = restartHint(this);
    root->addWidget(lbl_Restart);
    btn_Save = makeButton(QStringLiteral("Save"), QStringLiteral("btn_Save"), "command", this);
    btn_Close = makeButton(QStringLiteral("Close"), QStringLiteral("btn_Close"), "command", this);
    btn_Close->setProperty("secondary", true);
    root->addLayout(commandRow(btn_Save, btn_Close));
    connect(btn_Save, &QPushButton::clicked, this, &TKitchenOrdersSettingsForm::btn_SaveClick);
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    resize(640, 480);
}

void TKitchenOrdersSettingsForm::Reload()
{
    // Load gives the row of the stored method; a negative one leaves the list with nothing
    // selected.
    const int index = m_controller->Load();
    lst_PrintingOptions->clearSelection();
    lst_PrintingOptions->setCurrentRow(index,
                                       index >= 0 ? QItemSelectionModel::ClearAndSelect : QItemSelectionModel::Clear);
}

void TKitchenOrdersSettingsForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Runs after the base class on every show, so the list shows what is stored each time, not the
    // last unsaved selection.
    Reload();
}

void TKitchenOrdersSettingsForm::btn_SaveClick()
{
    const QList<QListWidgetItem *> selected = lst_PrintingOptions->selectedItems();
    // With nothing selected, -1 goes to Save and the controller decides what that means.
    const int index = selected.isEmpty() ? -1 : lst_PrintingOptions->row(selected.constFirst());
    if (m_controller->Save(index))
        accept();
}
