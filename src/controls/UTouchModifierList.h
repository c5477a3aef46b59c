// The touch modifier list: the add-ons of one modifier set with its minimum and maximum.
#pragma once

#include "controls/TouchControlsCommon.h"
#include "core/Money.h"

#include <QAbstractScrollArea>
#include <QColor>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TTouchModifierList;
class TModifierItems;

enum TChoiceMode { cmMultiple, cmSingle };
enum TInteractionMode { imDragSelect, imTouchScroll };

// One modifier row. The setters of the names, the price and the selection refresh the owning list.
class TModifierItem
{
public:
    qint64 Addon_ID() const { return FAddon_ID; }
    void SetAddon_ID(qint64 value) { FAddon_ID = value; }
    QString AddOn_Name_PL() const { return FAddOn_Name_PL; }
    void SetAddOn_Name_PL(const QString &value);
    QString AddOn_Name_SL() const { return FAddOn_Name_SL; }
    void SetAddOn_Name_SL(const QString &value);
    TMoney Price() const { return FPrice; }
    void SetPrice(TMoney value);
    TMoney Cost() const { return FCost; }
    void SetCost(TMoney value) { FCost = value; }
    bool isSelected() const { return FisSelected; }
    void SetIsSelected(bool value);

    int Index() const;

private:
    friend class TModifierItems;
    friend class TTouchModifierList;
    explicit TModifierItem(TModifierItems *collection) : FCollection(collection) {}
    void Changed();

    TModifierItems *FCollection = nullptr;
    qint64 FAddon_ID = 0;
    QString FAddOn_Name_PL;
    QString FAddOn_Name_SL;
    TMoney FPrice;
    TMoney FCost;
    bool FisSelected = false;
};

// The rows of a modifier list. Adding, deleting and clearing raise no events of the list; they only
// keep its scroll range in step (and clearing scrolls back to the top for the next set).
class TModifierItems
{
public:
    explicit TModifierItems(TTouchModifierList *AOwner = nullptr) : FOwner(AOwner) {}
    TModifierItems(const TModifierItems &) = delete;
    TModifierItems &operator=(const TModifierItems &) = delete;

    TModifierItem *Add();
    // A filled row, set through the item setters as the add-item dialog does.
    TModifierItem *Add(qint64 addonId, const QString &namePL, const QString &nameSL, TMoney price, TMoney cost,
                       bool selected = false);
    void Delete(int index);
    void Clear();
    // Copies the rows of another collection.
    void Assign(const TModifierItems &source);

    int Count() const { return int(FItems.size()); }
    // Null for an index outside the rows.
    TModifierItem *Items(int index) const
    {
        return index >= 0 && index < Count() ? FItems[size_t(index)].get() : nullptr;
    }
    TModifierItem *operator[](int index) const { return Items(index); }
    TTouchModifierList *Owner() const { return FOwner; }

private:
    friend class TModifierItem;
    void Relayout(bool toTop);

    TTouchModifierList *FOwner = nullptr;
    std::vector<std::unique_ptr<TModifierItem>> FItems;
};

// (Sender, Item, NewState, CurrentSelectedCount, Allow, DenyMessage)
using TBeforeToggleEvent = std::function<void(TTouchModifierList *Sender, TModifierItem *Item, bool NewState,
                                              int CurrentSelectedCount, bool &Allow, QString &DenyMessage)>;

// A finger-sized check list of modifiers with a price column and a total row. It enforces the set's
// minimum and maximum number of choices itself and tells a tap (toggle) from a drag (scroll).
class TTouchModifierList : public QAbstractScrollArea
{
    Q_OBJECT
public:
    static constexpr int InnerMargin = 10;
    static constexpr int TapThreshold = 12;

    explicit TTouchModifierList(QWidget *AOwner = nullptr);
    ~TTouchModifierList() override;

    TModifierItems &Items() { return FItems; }
    const TModifierItems &Items() const { return FItems; }
    void SetItems(const TModifierItems &value);

    int RowHeight() const { return FRowHeight; }
    void SetRowHeight(int value);
    int BoxSize() const { return FBoxSize; }
    void SetBoxSize(int value);
    int Spacing() const { return FSpacing; }
    void SetSpacing(int value);
    int CornerRadius() const { return FCornerRadius; }
    void SetCornerRadius(int value);
    QColor BoxFillColor() const { return FBoxFillColor; }
    void SetBoxFillColor(const QColor &value);
    QColor BoxBorderColor() const { return FBoxBorderColor; }
    void SetBoxBorderColor(const QColor &value);
    QColor TickColor() const { return FTickColor; }
    void SetTickColor(const QColor &value);
    int TickWidth() const { return FTickWidth; }
    void SetTickWidth(int value);
    int PriceColumnWidth() const { return FPriceColumnWidth; }
    void SetPriceColumnWidth(int value);
    TPrimaryLanguage PrimaryLanguage() const { return FPrimaryLanguage; }
    void SetPrimaryLanguage(TPrimaryLanguage value);
    QString CurrencySymbol() const { return FCurrencySymbol; }
    void SetCurrencySymbol(const QString &value);
    bool ShowCurrencySymbol() const { return FShowCurrencySymbol; }
    void SetShowCurrencySymbol(bool value);
    int CurrencyDecimals() const { return FCurrencyDecimals; }
    void SetCurrencyDecimals(int value);
    QString CurrencyFormat() const { return FCurrencyFormat; }
    void SetCurrencyFormat(const QString &value);
    bool ShowTotal() const { return FShowTotal; }
    void SetShowTotal(bool value);
    QString TotalCaption() const { return FTotalCaption; }
    void SetTotalCaption(const QString &value);
    TChoiceMode ChoiceMode() const { return FChoiceMode; }
    void SetChoiceMode(TChoiceMode value) { FChoiceMode = value; }
    int MinChoice() const { return FMinChoice; }
    void SetMinChoice(int value);
    int MaxChoice() const { return FMaxChoice; }
    void SetMaxChoice(int value);
    bool ShowDenyMessage() const { return FShowDenyMessage; }
    void SetShowDenyMessage(bool value) { FShowDenyMessage = value; }
    TInteractionMode InteractionMode() const { return FInteractionMode; }
    void SetInteractionMode(TInteractionMode value);
    QColor Color() const { return FColor; }
    void SetColor(const QColor &value);

    TBeforeToggleEvent OnBeforeToggle;

    void NotifyItemsChanged();
    int SelectedCount() const;
    TMoney TotalSelected() const;
    bool ValidateMinChoice(QString &DenyMessage) const;
    // Selects or clears one row under the set's rules; false when refused (a refusal is shown when asked).
    bool SetItemSelected(int Index, bool NewState, bool ShowMessage);

    int ItemAtPoint(const QPoint &P) const;
    QString FormatAmount(TMoney Value) const;
    QString ItemText(const TModifierItem *item) const;
    int ScrollPosY() const { return FScrollPosY; }
    int MaxScroll() const;
    int LineStep() const;
    void SetScrollPos(int Y);
    QRect ListRect() const;
    QRect TotalRect() const;

    // Where refusals go; by default an information box with an OK button.
    void SetDenyMessageHandler(std::function<void(const QString &)> handler) { FDenyHandler = std::move(handler); }

    QSize sizeHint() const override { return QSize(380, 320); }

Q_SIGNALS:
    void OnChange();
    void OnTotalChange();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    friend class TModifierItems;
    void UpdateScrollBar();
    void CheckTotalChanged();
    void ShowDeny(const QString &message, bool showMessage);
    void DragTo(int row);
    void ResetGesture();
    void BeginBatch() { ++FBatching; }
    void EndBatch();

    TModifierItems FItems;
    int FRowHeight = 52;
    int FBoxSize = 30;
    int FSpacing = 12;
    int FCornerRadius = 6;
    QColor FBoxFillColor;
    QColor FBoxBorderColor;
    QColor FTickColor;
    int FTickWidth = 4;
    int FPriceColumnWidth = 120;
    TPrimaryLanguage FPrimaryLanguage = plPrimary;
    QString FCurrencySymbol;
    bool FShowCurrencySymbol = true;
    int FCurrencyDecimals = 2;
    QString FCurrencyFormat;
    bool FShowTotal = true;
    QString FTotalCaption = QStringLiteral("Total");
    TChoiceMode FChoiceMode = cmMultiple;
    int FMinChoice = 0;
    int FMaxChoice = 0;
    bool FShowDenyMessage = true;
    TInteractionMode FInteractionMode = imTouchScroll;
    QColor FColor = Qt::white;

    bool FMouseDown = false;
    bool FDragTargetState = false;
    int FLastIndex = -1;
    bool FDeniedShown = false;
    int FMouseStartY = 0;
    int FScrollStartY = 0;
    bool FIsDraggingScroll = false;
    int FDownIndex = -1;
    int FBatching = 0;
    bool FDirty = false;
    TMoney FLastTotal = TMoney::fromUnits(-1);
    int FScrollPosY = 0;
    bool FUpdatingBar = false;
    std::function<void(const QString &)> FDenyHandler;
};
