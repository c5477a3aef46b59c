// The POS-user combo: the restaurant's terminal users by name, loaded from the back office.
#pragma once

#include <QComboBox>
#include <QStringList>
#include <functional>
#include <optional>

// While loading, its only entry is "Loading...", which can be neither chosen nor read as a name: selectedName()
// is empty until the users are there. A reply that comes after the combo is gone is dropped.
class TPosUserCombo : public QComboBox
{
    Q_OBJECT
public:
    static inline const QString LoadingText = QStringLiteral("Loading...");
    static inline const QString DefaultError = QStringLiteral("Could not load waiters");

    // Hands the user names (or an error text) to `done` on the main thread; `context` ends the request's interest.
    using TDone = std::function<void(std::optional<QStringList> names, const QString &error)>;
    using TLoader = std::function<void(QObject *context, TDone done)>;
    // The restaurant's users from the back office (FetchAsync of the POS-user lookup).
    static TLoader BackOfficeLoader(const QString &Customer_ID, const QString &Restaurant_ID);

    explicit TPosUserCombo(QWidget *parent = nullptr);

    // Clears the list, shows "Loading..." and asks `loader`; `done` runs after the list is filled or failed.
    void Load(const TLoader &loader, std::function<void(const QString &error)> done = {});
    bool isLoading() const { return m_loading; }
    // The chosen user's name; empty while loading or with nothing chosen.
    QString selectedName() const;
    // Chooses the user of that name; nothing chosen when the name is not listed.
    void selectName(const QString &name);

private:
    bool m_loading = false;
    int m_generation = 0;
};
