// The modifier sets of a menu item with their add-ons, as the add-item dialog offers them.
#pragma once

#include "core/Money.h"
#include "core/TerminalScope.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TSqlStatement;

// One add-on of a modifier set.
struct TModifier {
    qint64 AddOn_ID = 0;
    QString AddOn_Name_PL;
    QString AddOn_Name_SL;
    TMoney Price;
    TMoney Cost;
    bool IsSelected = false;
};

// One modifier set of the item, with its add-ons.
struct TModifierSet {
    qint64 Set_ID = 0;
    QString Set_Title;
    int Min_Choice = 0;
    int Max_Choice = 0;
    QString Message_Waiter;
    QString Message_Customer_PL;
    QString Message_Customer_SL;
    QList<TModifier> AddOns;
};

// The item's modifier sets in display order, each with its add-ons by name; raises EDatabaseError.
QList<TModifierSet> LoadModifierSets(const TTerminalScope &scope, qint64 Item_ID);

// The modifier sets of every item of a category, read in one statement: queued (TSqlStatement::queue) so that it
// travels with the category's items; ModifierSetsByItem reads it once its batch came back.
std::unique_ptr<TSqlStatement> QueueCategoryModifierSets(const TTerminalScope &scope, qint64 Category_ID);
// Each item's sets as LoadModifierSets gives them, by item id; items without sets are left out. Raises EDatabaseError.
QHash<qint64, QList<TModifierSet>> ModifierSetsByItem(TSqlStatement &q);
