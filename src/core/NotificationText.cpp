/*
 * Builds a manager notification's text by chained calls: line() and after() collect text, then
 * textAt() joins the header, those lines, the date and time lines and the after-lines with
 * LineBreak. text() dates it by the given clock, or by the computer's time when none was given.
 */
#include "core/NotificationText.h"

#include <QLocale>

TNotificationText::TNotificationText(QString Report_Header, TNotificationClock clock)
    : m_header(std::move(Report_Header)), m_clock(std::move(clock))
{}

TNotificationText &TNotificationText::line(const QString &text)
{
    m_lines << text;
    return *this;
}

TNotificationText &TNotificationText::after(const QString &text)
{
    m_after << text;
    return *this;
}

QString TNotificationText::text() const
{
    // An empty std::function tests false, so a default-constructed clock falls back to the current
    // time.
    return textAt(m_clock ? m_clock() : QDateTime::currentDateTime());
}

QString TNotificationText::textAt(const QDateTime &moment) const
{
    QStringList all;
    // The three extra entries are the header, the date line and the time line.
    all.reserve(m_lines.size() + m_after.size() + 3);
    all << m_header << m_lines;
    all << QStringLiteral("Date: ") + DateText(moment) << QStringLiteral("Time: ") + TimeText(moment);
    all << m_after;
    return all.join(LineBreak);
}

// The C locale: the managers read the same digits and AM/PM on every terminal, whatever its language.
QString TNotificationText::DateText(const QDateTime &moment)
{
    return QLocale::c().toString(moment.date(), QStringLiteral("yyyy-MM-dd"));
}

QString TNotificationText::TimeText(const QDateTime &moment)
{
    return QLocale::c().toString(moment.time(), QStringLiteral("hh:mm AP"));
}

QString TNotificationText::DayText(const QDate &day)
{
    return QLocale::c().toString(day, QStringLiteral("dd/MM/yyyy"));
}
