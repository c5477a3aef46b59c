#pragma once

#include <QString>
#include <QStringView>
#include <QVariant>

#include <compare>
#include <cstdint>
#include <optional>

// An amount of money as a whole count of ten-thousandths. It never passes through binary floating
// point: it is read from and written to the database as exact decimal text.
class TMoney
{
public:
    static constexpr int64_t Scale = 10000;
    static constexpr int MaxDecimals = 4;

    constexpr TMoney() = default;
    static constexpr TMoney fromRaw(int64_t tenThousandths) { return TMoney(tenThousandths); }
    static constexpr TMoney fromUnits(int64_t units) { return TMoney(units * Scale); }

    // Exact decimal text ("-12.345", "7", ".5", "+3.1"); "." is the only separator. Digits beyond the
    // fourth decimal are rounded half away from zero. Empty, malformed or out-of-range text gives nullopt.
    static std::optional<TMoney> parse(QStringView text);
    // A database value: exact text (NUMERIC read with high precision), an integer, or null (zero).
    // A double is accepted only as a last resort and is rounded to four decimals.
    static TMoney fromVariant(const QVariant &value);

    constexpr int64_t raw() const { return m_raw; }
    constexpr bool isZero() const { return m_raw == 0; }
    constexpr bool isNegative() const { return m_raw < 0; }

    // Rounded half away from zero to `decimals` (0..4), "." separator, no grouping ("-1.50").
    QString toString(int decimals = MaxDecimals) const;
    // The exact value for binding to a NUMERIC parameter.
    QString toDbText() const { return toString(MaxDecimals); }
    // Only for charts and other displays that need a number; never for arithmetic on money.
    double toDouble() const { return double(m_raw) / Scale; }

    constexpr TMoney operator-() const { return TMoney(-m_raw); }
    constexpr TMoney operator+(TMoney o) const { return TMoney(m_raw + o.m_raw); }
    constexpr TMoney operator-(TMoney o) const { return TMoney(m_raw - o.m_raw); }
    constexpr TMoney operator*(int64_t n) const { return TMoney(m_raw * n); }
    constexpr TMoney &operator+=(TMoney o) { m_raw += o.m_raw; return *this; }
    constexpr TMoney &operator-=(TMoney o) { m_raw -= o.m_raw; return *this; }
    constexpr auto operator<=>(const TMoney &) const = default;

private:
    constexpr explicit TMoney(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

// Rounds half away from zero to `decimals` places; decimals outside 0..3 are brought into that range.
TMoney RoundMoney(TMoney value, int decimals);

// Divides a / b rounding half away from zero (b != 0). The building block of percentages on TMoney.
int64_t divideRoundHalfAwayFromZero(int64_t a, int64_t b);

Q_DECLARE_METATYPE(TMoney)
