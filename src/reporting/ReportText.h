#pragma once

#include "core/Money.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>

// What a template's own text may refer to between square brackets. Only a template's text is read this way:
// text set by code and every field value are shown exactly as they are.
struct TReportReference {
    enum class Kind {
        Field,      // [alias.Field]
        Sum,        // [SUM(alias.Field)]: over the dataset's rows, or the current group's in a group band
        Count,      // [COUNT(alias)]: the same rows counted
        Page,       // [Page]: the page number, from 1
        TotalPages, // [TotalPages]
        Line,       // [Line]: the row number within the data band being printed, from 1
        Now,        // [Now]: the time the report was prepared
    };
    Kind kind = Kind::Field;
    QString alias;
    QString field;
    QString format; // after "|": a number mask ("#,##0.00#") or a date mask ("dd/MM/yyyy HH:mm")
    bool hasFormat = false;
};

// A template text split into literal parts and references. "[[" stands for a literal "[".
class TReportText
{
public:
    struct TSegment {
        QString literal;
        bool isReference = false;
        TReportReference reference;
    };

    TReportText() = default;
    // Text without any reference, as code sets it.
    static TReportText literal(const QString &text);
    // Reads a template's text; malformed references give false with the reason in `error`.
    static bool parse(const QString &source, TReportText &result, QString &error);

    const QList<TSegment> &segments() const { return m_segments; }
    bool isEmpty() const { return m_segments.isEmpty(); }
    bool refersTo(TReportReference::Kind kind) const;
    // The text as it would be written in a template (references in brackets, "[" doubled).
    QString source() const;

private:
    QList<TSegment> m_segments;
};

// Reads "alias.Field" (a group condition, a memo's dataset and field); false when it is not of that form.
bool ParseFieldReference(const QString &text, TReportReference &result);

namespace ReportFormat {

// A mask with "0" or "#" is a number mask, anything else a date mask.
bool IsNumberMask(const QString &mask);
// A value as a report shows it. Without a mask: text as it is, numbers in their shortest form, dates with the
// short date format (and the time when it is not midnight), null as empty. A number mask reads the value as an
// exact amount (text as the database delivers NUMERIC, integers, doubles); a date mask reads dates and ISO text
// ("AM/PM" in a mask stands for Qt's "AP"). The mask "currency" is the restaurant's currency format in force
// (FormatSettings), so that one template serves currencies of two and of three decimals. A value the mask
// cannot read is shown as it is.
QString FormatValue(const QVariant &value, const QString &mask);
// A value read as an exact amount (as a number mask reads it); nullopt when it is not one.
std::optional<TMoney> ReadAmount(const QVariant &value);

} // namespace ReportFormat
