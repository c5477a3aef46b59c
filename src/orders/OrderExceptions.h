// The exceptions inside an order operation's body.
#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of the exceptions that order operations raise inside their bodies; the runner turns them into
// results, so none of them ever leaves an engine operation.
class EOrderException : public std::exception
{
public:
    explicit EOrderException(QString message);
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QByteArray m_utf8;
};

// A business rule refused the operation: the runner reports "Invalid" with this message unchanged.
class EOrderValidation : public EOrderException
{
public:
    using EOrderException::EOrderException;
};

// A technical failure (database error, misuse of a building block): the runner reports "Error" with the
// operation's description, " failed: " and this message.
class EOrderError : public EOrderException
{
public:
    using EOrderException::EOrderException;
};
