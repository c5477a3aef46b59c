// The database error: a statement refused before the server saw it, or failed on the server.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// A statement that could not run: refused before the database saw it (a missing or mistyped parameter)
// or failed on the server, with the server's message. Callers turn it into their own failure (the order
// engine into "Error").
class EDatabaseError : public std::exception
{
public:
    explicit EDatabaseError(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A text longer than its column: a refusal of the value, not a fault of the database (the order engine
// answers "Invalid" with the message).
class EDatabaseValueTooLong : public EDatabaseError
{
public:
    using EDatabaseError::EDatabaseError;
};
