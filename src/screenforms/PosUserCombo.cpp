/*
 * Fills a combo box with user names through an interchangeable asynchronous loader.
 * BackOfficeLoader wraps the POS-user fetch in a loader that reports either a name list or an
 * error text. Load shows a disabled placeholder, calls the loader and replaces the list when the
 * reply arrives. A generation counter and a guarded pointer let only the newest reply count, and
 * only while the combo still exists.
 */
#include "screenforms/PosUserCombo.h"

#include "api/FetchPosUsers.h"

#include <QPointer>
#include <QStandardItemModel>

TPosUserCombo::TLoader TPosUserCombo::BackOfficeLoader(const QString &Customer_ID, const QString &Restaurant_ID)
{
    return [Customer_ID, Restaurant_ID](QObject *context, TDone done) {
        TFetchPosUsers::FetchAsync(
            Customer_ID, Restaurant_ID, DefaultError, context,
            [done](std::optional<TPosUsersDataSet> users, const QString &error, const THttpResult &) {
                // A failed fetch with an empty error text still reports DefaultError, so this
                // loader never reports a failure with a blank error.
                if (!users) {
                    done(std::nullopt, error.isEmpty() ? DefaultError : error);
                    return;
                }
                QStringList names;
                for (const TPosUserRow &user : *users)
                    names << user.User_Name;
                done(names, QString());
            });
    };
}

TPosUserCombo::TPosUserCombo(QWidget *parent) : QComboBox(parent)
{
    setMinimumHeight(48);
    setMinimumContentsLength(14);
}

void TPosUserCombo::Load(const TLoader &loader, std::function<void(const QString &error)> done)
{
    // Each Load bumps the generation. A reply tagged with an older number, such as 1 after a
    // second Load made it 2, is dropped by the check below.
    const int generation = ++m_generation;
    m_loading = true;
    clear();
    addItem(LoadingText);
    // The placeholder is shown, never chosen.
    if (auto *items = qobject_cast<QStandardItemModel *>(model()))
        items->item(0)->setFlags(Qt::NoItemFlags);
    setCurrentIndex(0);
    const QPointer<TPosUserCombo> self(this);
    loader(this, [self, generation, done](std::optional<QStringList> names, const QString &error) {
        if (!self || generation != self->m_generation)
            return;
        self->m_loading = false;
        self->clear();
        if (names)
            self->addItems(*names);
        // No user is preselected after loading, so selectedName stays empty until the user or
        // selectName picks one. On failure the list stays empty.
        self->setCurrentIndex(-1);
        if (done)
            done(names ? QString() : error);
    });
}

QString TPosUserCombo::selectedName() const
{
    return m_loading || currentIndex() < 0 ? QString() : currentText();
}

void TPosUserCombo::selectName(const QString &name)
{
    if (m_loading)
        return;
    // findText gives -1 for an unlisted name, and that index clears the current choice.
    setCurrentIndex(findText(name, Qt::MatchExactly | Qt::MatchCaseSensitive));
}
