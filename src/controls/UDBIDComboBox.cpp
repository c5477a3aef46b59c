/*
 * A touch-sized combo box whose entries each carry an id in IdRole, normalised so that a numeric
 * id in integer, whole floating or decimal-text form is stored and compared as qint64. Fill reads
 * a text column and a value column, found by header name in a model or by column name in captured
 * rows, and rebuilds the list through BeginFill, which clears it and re-adds the optional choose
 * entry first. Every entry passes through AddItem and NormalizeID. IndexOfID, SelectedID and
 * SetSelectedID run looked-up ids through the same normalisation, so a lookup matches however the
 * id was first given. The delegate and the size hints keep entries and the closed box at least 48
 * pixels tall.
 */
#include "controls/UDBIDComboBox.h"

#include "controls/TouchControlsCommon.h"

#include <QStyledItemDelegate>
#include <cmath>

namespace {

// Entries of the open list as tall as the closed box, for fingers.
class TouchItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Qt's own hint is kept when it is taller; only shorter rows grow to 48 pixels, the same
        // floor the closed box uses in sizeHint.
        s.setHeight(std::max(s.height(), 48));
        return s;
    }
};

} // namespace

TDBIDComboBox::TDBIDComboBox(QWidget *AOwner) : QComboBox(AOwner)
{
    setEditable(false);
    QFont f = font();
    // Only the pixel size changes; family and weight stay those of the inherited font.
    f.setPixelSize(TouchTextPixelSize);
    setFont(f);
    // Parented to the box, so the delegate is deleted with it.
    setItemDelegate(new TouchItemDelegate(this));
}

QVariant TDBIDComboBox::NormalizeID(const QVariant &value)
{
    // An invalid variant and a typed null both become the invalid QVariant, the one form a null id
    // takes.
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        // Every signed type and every small unsigned type fits qint64, so an int 42 and a
        // qlonglong 42 both end up as qint64 42.
        return QVariant(qint64(value.toLongLong()));
    case QMetaType::ULong:
    case QMetaType::ULongLong: {
        const qulonglong u = value.toULongLong();
        // Unsigned values above the qint64 maximum are returned unchanged, so they match only an
        // id of the same type and value in IndexOfID.
        return u <= qulonglong(std::numeric_limits<qint64>::max()) ? QVariant(qint64(u)) : value;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        // Only a whole number a double holds exactly can be taken as an id.
        const double d = value.toDouble();
        // 9007199254740992 is 2^53, above which a double no longer represents every whole number;
        // 3.0 becomes qint64 3, while 3.5, NaN or 1e20 are returned unchanged.
        if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= 9007199254740992.0)
            return QVariant(qint64(d));
        return value;
    }
    case QMetaType::QString:
    case QMetaType::QByteArray: {
        const QString text = value.toString().trimmed();
        bool ok = false;
        // The text is trimmed first, so " 17 " becomes qint64 17.
        const qint64 n = text.toLongLong(&ok);
        if (ok)
            return QVariant(n);
        // "123.000" from a NUMERIC column read as text
        const qsizetype point = text.indexOf(u'.');
        // point > 0 requires a digit before the point, so ".0" is not read. "123.000" and "123."
        // (an empty fraction counts as all zeros) give 123, "-5.00" gives -5, and "123.5" stays
        // text.
        if (point > 0) {
            const QStringView fraction = QStringView(text).mid(point + 1);
            const bool zeros = std::all_of(fraction.begin(), fraction.end(), [](QChar c) { return c == u'0'; });
            const qint64 whole = QStringView(text).left(point).toLongLong(&ok);
            if (ok && zeros)
                return QVariant(whole);
        }
        return value;
    }
    default:
        return value;
    }
}

int TDBIDComboBox::FieldColumn(const QString &name) const
{
    // Without a source or a field name no column is found, and Fill then reports false.
    if (!FDataSource || name.isEmpty())
        return -1;
    for (int c = 0; c < FDataSource->columnCount(); ++c) {
        // The first header whose display text matches the name case-insensitively wins.
        if (FDataSource->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().compare(name, Qt::CaseInsensitive) ==
            0)
            return c;
    }
    return -1;
}

void TDBIDComboBox::BeginFill()
{
    clear();
    if (FShowChooseItem)
        AddItem(FChooseText, FChooseValue);
}

bool TDBIDComboBox::Fill()
{
    const int textColumn = FieldColumn(FDataTextField);
    const int valueColumn = FieldColumn(FDataValueField);
    if (textColumn < 0 || valueColumn < 0)
        return false;
    QAbstractItemModel *model = FDataSource;
    // Lazy models are drained first, so rowCount covers every row and not only the first batch.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    // Painting is held off while the list is rebuilt, then re-enabled before the explicit update.
    setUpdatesEnabled(false);
    BeginFill();
    for (int r = 0; r < model->rowCount(); ++r) {
        // The id is read with EditRole, the raw value, and the text with DisplayRole.
        AddItem(model->data(model->index(r, textColumn), Qt::DisplayRole).toString(),
                model->data(model->index(r, valueColumn), Qt::EditRole));
    }
    // With the choose entry shown, index 0 is that entry, so a refill leaves it selected.
    if (count() > 0)
        setCurrentIndex(0);
    setUpdatesEnabled(true);
    update();
    return true;
}

bool TDBIDComboBox::Fill(const TCapturedRecordset &rows)
{
    // The same rule as the model path: both columns must exist, or the list is left untouched.
    const int textColumn = rows.columnIndex(FDataTextField);
    const int valueColumn = rows.columnIndex(FDataValueField);
    if (textColumn < 0 || valueColumn < 0)
        return false;
    setUpdatesEnabled(false);
    BeginFill();
    for (int r = 0; r < rows.rowCount(); ++r)
        AddItem(rows.value(r, textColumn).toString(), rows.value(r, valueColumn));
    if (count() > 0)
        setCurrentIndex(0);
    setUpdatesEnabled(true);
    update();
    return true;
}

void TDBIDComboBox::AddItem(const QString &text, const QVariant &id)
{
    addItem(text, NormalizeID(id));
}

int TDBIDComboBox::IndexOfID(const QVariant &AID) const
{
    // A null wanted id matches only an entry whose stored id is invalid, such as a choose entry
    // with the default FChooseValue. Otherwise type and value must both match, so qint64 5 finds
    // an entry added with int 5 but not one whose id stayed the text "abc".
    const QVariant wanted = NormalizeID(AID);
    for (int i = 0; i < count(); ++i) {
        const QVariant id = itemData(i, IdRole);
        if (!wanted.isValid()) {
            if (!id.isValid())
                return i;
            continue;
        }
        if (id.isValid() && id.typeId() == wanted.typeId() && id == wanted)
            return i;
    }
    return -1;
}

QVariant TDBIDComboBox::SelectedID() const
{
    const int i = currentIndex();
    if (i < 0)
        return QVariant();
    return itemData(i, IdRole);
}

void TDBIDComboBox::SetSelectedID(const QVariant &value)
{
    // An unknown id gives -1, which clears the selection; SelectedID then returns null.
    setCurrentIndex(IndexOfID(value));
}

std::optional<qint64> TDBIDComboBox::SelectedIdValue() const
{
    const QVariant id = SelectedID();
    // Only ids normalised to qint64 give a value; text ids, oversized unsigned ids and null all
    // give nullopt.
    if (id.typeId() == QMetaType::LongLong)
        return id.toLongLong();
    return std::nullopt;
}

QString TDBIDComboBox::SelectedText() const
{
    // An empty string when nothing is selected, whatever the box reports as its current text.
    return currentIndex() < 0 ? QString() : currentText();
}

QSize TDBIDComboBox::sizeHint() const
{
    QSize s = QComboBox::sizeHint();
    // The same 48-pixel floor as the list entries, so the closed box is as tall as an open row.
    s.setHeight(std::max(s.height(), 48));
    return s;
}

QSize TDBIDComboBox::minimumSizeHint() const
{
    QSize s = QComboBox::minimumSizeHint();
    s.setHeight(std::max(s.height(), 48));
    return s;
}
