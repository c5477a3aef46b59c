// The ID combo box: entries that keep a 64-bit id.
#pragma once

#include "core/CapturedRecordset.h"

#include <QAbstractItemModel>
#include <QComboBox>
#include <QPointer>
#include <QVariant>
#include <optional>

// A drop-down list whose entries each keep a hidden identifier. Ids are held as qint64 in the item
// data, so 64-bit ids come back exactly (never through a double). A null id is an invalid QVariant.
//
// Qt's currentIndexChanged also reports changes made by code (Fill, SelectedID); connect to activated
// for the user's own choice.
class TDBIDComboBox : public QComboBox
{
    Q_OBJECT
public:
    static constexpr int IdRole = Qt::UserRole;

    explicit TDBIDComboBox(QWidget *AOwner = nullptr);

    // Any model works as the data source; a TRecordsetTableModel over a statement's rows is the usual one. Fields
    // are found by name, case-insensitively, in the horizontal header.
    QAbstractItemModel *DataSource() const { return FDataSource; }
    void SetDataSource(QAbstractItemModel *value) { FDataSource = value; }
    QString DataTextField() const { return FDataTextField; }
    void SetDataTextField(const QString &value) { FDataTextField = value; }
    QString DataValueField() const { return FDataValueField; }
    void SetDataValueField(const QString &value) { FDataValueField = value; }
    bool ShowChooseItem() const { return FShowChooseItem; }
    void SetShowChooseItem(bool value) { FShowChooseItem = value; }
    QString ChooseText() const { return FChooseText; }
    void SetChooseText(const QString &value) { FChooseText = value; }
    QVariant ChooseValue() const { return FChooseValue; }
    void SetChooseValue(const QVariant &value) { FChooseValue = value; }

    // Refills the list from the data source; a missing source, or one without both fields, leaves the
    // list as it was. The first entry is selected. Returns whether the list was refilled.
    bool Fill();
    bool Refresh() { return Fill(); }
    // The same from a statement's captured rows, fields found by their column names.
    bool Fill(const TCapturedRecordset &rows);
    void Clear() { clear(); }

    // One entry added by hand (lists that come from the back office rather than a dataset).
    void AddItem(const QString &text, const QVariant &id);

    int IndexOfID(const QVariant &AID) const;
    // Null without a selection; else the selected entry's id (a qint64 for numeric ids).
    QVariant SelectedID() const;
    void SetSelectedID(const QVariant &value);
    std::optional<qint64> SelectedIdValue() const;
    QString SelectedText() const;

    // An id as it is kept: whole numbers (also exact decimal text) as qint64, null as an invalid QVariant.
    static QVariant NormalizeID(const QVariant &value);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

private:
    int FieldColumn(const QString &name) const;
    void BeginFill();

    QPointer<QAbstractItemModel> FDataSource;
    QString FDataTextField;
    QString FDataValueField;
    bool FShowChooseItem = false;
    QString FChooseText = QStringLiteral("--- Choose ---");
    QVariant FChooseValue;
};
