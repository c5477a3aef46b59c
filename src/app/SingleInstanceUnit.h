// The single-instance lock: one terminal program per user session.
#pragma once

#include <QLockFile>
#include <QString>

// The one-terminal-per-user-session rule: whoever holds the lock named after "Corvane Pelvoro Terminal" is the
// running terminal. The lock is a file holding the owner's process id, so a terminal that crashed or was killed
// leaves no lasting claim: the next start sees that the owner is gone and takes the lock over.
class TSingleInstance
{
public:
    enum class TResult { Acquired, AlreadyRunning, Failed };

    static constexpr char LockName[] = "Corvane Pelvoro Terminal";
    // In the user's runtime folder (one per logon), or else in an owner-only folder below the user's cache
    // folder; never in a shared one.
    static QString defaultLockPath();

    explicit TSingleInstance(const QString &lockPath = defaultLockPath());
    ~TSingleInstance();

    TSingleInstance(const TSingleInstance &) = delete;
    TSingleInstance &operator=(const TSingleInstance &) = delete;

    // Takes the lock without waiting; it is held until this object goes. Fails when the lock's folder is
    // not owned by this user or others may write to it.
    TResult acquire();
    QString lockPath() const { return m_path; }
    // Why acquire() failed, for the log.
    QString errorText() const { return m_error; }

private:
    QString m_path;
    QLockFile m_lock;
    QString m_error;
};
