/*
 * Keeps the message and a UTF-8 copy, made once, that what() returns.
 */
#include "core/DatabaseError.h"

EDatabaseError::EDatabaseError(QString message) : m_message(std::move(message)), m_utf8(m_message.toUtf8()) {}
