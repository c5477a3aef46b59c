/*
 * Exports a Qt item model to an .xlsx file through libxlsxwriter. writeXlsx writes to a partial
 * file beside the target and renames it over the target. writeWorkbook fetches every row, checks
 * Excel's size limits and writes a title row of header captions. TWorkbookWriter then turns each
 * value into a typed cell, using formats it creates once per workbook. writeWorkbook keeps the
 * widest text per column and sets the column widths last. ExportModelToExcel adds the empty-model
 * check, the file name question, the busy signal and the error display, all through
 * caller-supplied hooks.
 */
#include "core/ExcelWriter.h"

#include "core/Money.h"
#include "core/RecordsetTableModel.h"

#include <QAbstractItemModel>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTime>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <system_error>
#include <unistd.h>
#include <vector>
#include <xlsxwriter.h>

Q_LOGGING_CATEGORY(lcExcelExport, "pelvoro.excel")

namespace {

// Excel's own limits: sheet name characters, text per cell, and rows and columns per sheet.
constexpr int MaxSheetNameLength = 31;
constexpr int MaxCellTextLength = 32767;
constexpr qint64 MaxRows = 1048576;
constexpr qint64 MaxColumns = 16384;
// Column widths are clamped to this range, in character widths.
constexpr double MinColumnWidth = 6;
constexpr double MaxColumnWidth = 100;
// Excel keeps 15 significant digits; a longer integer (a 64-bit id) would lose its last digits.
constexpr qint64 MaxExactInteger = 999'999'999'999'999LL;

// Used both as the fallback sheet name and as the fallback file name.
const QString DefaultSheetName = QStringLiteral("Sheet1");

// Length of a number's text once Excel groups its thousands.
int groupedLength(const QString &plain)
{
    // Counts only the digits before the decimal point. For "1234567.89": size 10 and 7 digits give
    // 10 + (7 - 1) / 3 = 12, the length of "1,234,567.89". For "-1234", 5 + 1 = 6.
    int digits = 0;
    for (QChar c : plain) {
        if (c == QLatin1Char('.'))
            break;
        if (c.isDigit())
            ++digits;
    }
    return int(plain.size()) + (digits > 0 ? (digits - 1) / 3 : 0);
}

int longestLine(const QString &text)
{
    int longest = 0;
    // A multi-line text is as wide as its longest line.
    for (const QStringView line : QStringView(text).split(QLatin1Char('\n')))
        longest = std::max(longest, int(line.size()));
    return longest;
}

bool isDecimalText(const QString &text, int &decimals)
{
    // An optional minus, digits, and optional decimals after a dot. "-12.345" gives 3 decimals and
    // "12" gives 0. "12.", "1e5" and "+1" do not match.
    static const QRegularExpression re(QStringLiteral("^-?[0-9]+(?:\\.([0-9]+))?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return false;
    decimals = int(m.capturedLength(1));
    return true;
}

// Columns whose database type is a number: a grid over a captured recordset holds NUMERIC values as their exact
// text, which must still land in the sheet as numbers.
std::vector<bool> numericColumns(const QAbstractItemModel *model, int columns)
{
    std::vector<bool> numeric(size_t(columns), false);
    // Any other model gets all false, so its text values stay text.
    if (const auto *captured = qobject_cast<const TRecordsetTableModel *>(model)) {
        for (int c = 0; c < columns; ++c) {
            const TSqlColumnKind kind = captured->columnKind(c);
            numeric[size_t(c)] =
                kind == TSqlColumnKind::Decimal || kind == TSqlColumnKind::Integer || kind == TSqlColumnKind::Float;
        }
    }
    return numeric;
}

QString systemErrorText(int code)
{
    return QString::fromStdString(std::generic_category().message(code));
}

class TWorkbookWriter
{
public:
    TWorkbookWriter(lxw_workbook *workbook, lxw_worksheet *sheet) : m_workbook(workbook), m_sheet(sheet)
    {
        // Every format is created once per writer and shared by all cells that use it.
        m_title = workbook_add_format(workbook);
        format_set_bold(m_title);
        format_set_pattern(m_title, LXW_PATTERN_SOLID);
        format_set_bg_color(m_title, ExcelTitleFillRgb);
        m_integer = numberFormat("0");
        // At least two and at most four decimals, which matches the width measured from
        // toString(4).
        m_money = numberFormat("#,##0.00##");
        m_date = numberFormat("dd/mm/yyyy");
        m_dateTime = numberFormat("dd/mm/yyyy hh:mm");
        m_time = numberFormat("hh:mm:ss");
    }

    lxw_error writeTitle(lxw_col_t col, const QString &title, int &width)
    {
        width = longestLine(title) + 1; // bold
        if (title.isEmpty())
            return worksheet_write_blank(m_sheet, 0, col, m_title);
        // Truncated to Excel's per-cell limit, counted in UTF-16 units.
        return worksheet_write_string(m_sheet, 0, col, title.left(MaxCellTextLength).toUtf8().constData(), m_title);
    }

    lxw_error writeCell(lxw_row_t row, lxw_col_t col, const QVariant &value, bool numericColumn, int &width)
    {
        width = 0;
        // A null value writes no cell and adds no width.
        if (!value.isValid() || value.isNull())
            return LXW_NO_ERROR;
        const int type = value.typeId();
        // Checked before the switch, since a TMoney type id is not one of the built-in cases.
        if (type == qMetaTypeId<TMoney>()) {
            const TMoney money = value.value<TMoney>();
            width = groupedLength(money.toString(4));
            return worksheet_write_number(m_sheet, row, col, money.toDouble(), m_money);
        }
        switch (type) {
        case QMetaType::Bool:
            width = 5;
            return worksheet_write_boolean(m_sheet, row, col, value.toBool() ? 1 : 0, nullptr);
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Short:
        case QMetaType::UShort:
        case QMetaType::Long:
        case QMetaType::ULong:
        case QMetaType::LongLong:
        case QMetaType::ULongLong: {
            bool fits = false;
            // An unsigned value above the signed 64-bit range fails the conversion and is written
            // as text, like any integer past 15 digits.
            const qint64 number = value.toLongLong(&fits);
            if (!fits || number > MaxExactInteger || number < -MaxExactInteger)
                return writeText(row, col, value.toString(), width);
            width = int(QString::number(number).size());
            return worksheet_write_number(m_sheet, row, col, double(number), m_integer);
        }
        case QMetaType::Double:
        case QMetaType::Float: {
            const double number = value.toDouble();
            // NaN and infinity leave the cell empty.
            if (!std::isfinite(number))
                return LXW_NO_ERROR;
            width = groupedLength(QString::number(number, 'g', 15));
            return worksheet_write_number(m_sheet, row, col, number, nullptr);
        }
        case QMetaType::QDate:
            return writeDateTime(row, col, value.toDate(), QTime(0, 0), m_date, width);
        case QMetaType::QDateTime: {
            const QDateTime moment = value.toDateTime();
            return writeDateTime(row, col, moment.date(), moment.time(), m_dateTime, width);
        }
        case QMetaType::QTime: {
            const QTime time = value.toTime();
            if (!time.isValid())
                return LXW_NO_ERROR;
            width = 8;
            // Excel stores a time as a fraction of a day: 12:00:00 is 43,200,000 ms / 86,400,000 =
            // 0.5.
            return worksheet_write_number(m_sheet, row, col, time.msecsSinceStartOfDay() / 86'400'000.0, m_time);
        }
        default:
            break;
        }
        const QString text = value.toString();
        int decimals = 0;
        // Only in a column that holds numbers in the database, and only for plain decimal text.
        // Any other text stays a string.
        if (numericColumn && isDecimalText(text, decimals)) {
            // The exact text becomes a binary number only here, where the workbook needs one.
            width = groupedLength(text);
            return worksheet_write_number(m_sheet, row, col, text.toDouble(), decimalFormat(decimals));
        }
        return writeText(row, col, text, width);
    }

private:
    lxw_format *numberFormat(const char *code)
    {
        lxw_format *format = workbook_add_format(m_workbook);
        format_set_num_format(format, code);
        return format;
    }

    lxw_format *decimalFormat(int decimals)
    {
        // Capped at 15 decimal places. Each count gets one format, made on first use and then
        // reused from m_decimals. For example, 3 gives "#,##0.000".
        decimals = std::min(decimals, 15);
        auto it = m_decimals.find(decimals);
        if (it != m_decimals.end())
            return it->second;
        QByteArray code = "#,##0";
        if (decimals > 0)
            code += '.' + QByteArray(decimals, '0');
        lxw_format *format = numberFormat(code.constData());
        m_decimals.emplace(decimals, format);
        return format;
    }

    lxw_error writeText(lxw_row_t row, lxw_col_t col, const QString &text, int &width)
    {
        if (text.isEmpty())
            return LXW_NO_ERROR;
        // Measured before truncation, so a very long text still reaches the maximum width after
        // clamping.
        width = longestLine(text);
        // Always a text cell, never a formula, whatever the text starts with.
        return worksheet_write_string(m_sheet, row, col, text.left(MaxCellTextLength).toUtf8().constData(), nullptr);
    }

    lxw_error writeDateTime(lxw_row_t row, lxw_col_t col, const QDate &date, const QTime &time, lxw_format *format,
                            int &width)
    {
        if (!date.isValid())
            return LXW_NO_ERROR;
        // Excel has no dates before 1900; such a date stays readable as text.
        if (date.year() < 1900 || date.year() > 9999)
            return writeText(row, col, date.toString(Qt::ISODate), width);
        lxw_datetime dt{};
        dt.year = date.year();
        dt.month = date.month();
        dt.day = date.day();
        // A date alone is placed at midnight.
        const QTime t = time.isValid() ? time : QTime(0, 0);
        dt.hour = t.hour();
        dt.min = t.minute();
        // Milliseconds are kept as a fraction of the second.
        dt.sec = t.second() + t.msec() / 1000.0;
        // 10 and 16 are the lengths of "dd/mm/yyyy" and "dd/mm/yyyy hh:mm" once filled in.
        width = format == m_date ? 10 : 16;
        return worksheet_write_datetime(m_sheet, row, col, &dt, format);
    }

    lxw_workbook *m_workbook;
    lxw_worksheet *m_sheet;
    lxw_format *m_title = nullptr;
    lxw_format *m_integer = nullptr;
    lxw_format *m_money = nullptr;
    lxw_format *m_date = nullptr;
    lxw_format *m_dateTime = nullptr;
    lxw_format *m_time = nullptr;
    std::map<int, lxw_format *> m_decimals;
};

QString cellError(lxw_error error)
{
    return QString::fromUtf8(lxw_strerror(error));
}

// The rows the model has not fetched yet (a query model hands them out in batches) belong to the export too.
void fetchAll(QAbstractItemModel *model)
{
    // Loops until the model reports nothing more, so rowCount below covers every row.
    while (model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
}

bool writeWorkbook(QAbstractItemModel *model, const QString &sheetName, const QString &file, QString *error)
{
    fetchAll(model);
    const int columns = model->columnCount();
    const int rows = model->rowCount();
    // The title row takes one sheet row, so at most MaxRows - 1 data rows fit. The message reports
    // that number.
    if (columns > MaxColumns || qint64(rows) + 1 > MaxRows) {
        *error = QStringLiteral("The list has %1 rows and %2 columns; an Excel sheet holds at most %3 rows and %4 "
                                "columns.")
                     .arg(rows)
                     .arg(columns)
                     .arg(MaxRows - 1)
                     .arg(MaxColumns);
        return false;
    }

    // The file itself is written when the workbook is closed.
    lxw_workbook *workbook = workbook_new(QFile::encodeName(file).constData());
    if (!workbook) {
        *error = QStringLiteral("The workbook could not be created.");
        return false;
    }
    const QByteArray name = validExcelSheetName(sheetName).toUtf8();
    lxw_worksheet *sheet = workbook_add_worksheet(workbook, name.constData());
    if (!sheet) {
        *error = QStringLiteral("The sheet name \"%1\" is not accepted.").arg(QString::fromUtf8(name));
        // Closing also frees the workbook. writeXlsx removes whatever reached the partial path.
        workbook_close(workbook);
        return false;
    }

    TWorkbookWriter writer(workbook, sheet);
    const std::vector<bool> numeric = numericColumns(model, columns);
    std::vector<int> widths(size_t(columns), 0);
    lxw_error status = LXW_NO_ERROR;
    // Each loop stops at the first libxlsxwriter error, and so do the loops after it.
    for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c) {
        // A caption a grid shows on two lines is one line of the sheet.
        const QString title = model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().simplified();
        status = writer.writeTitle(lxw_col_t(c), title, widths[size_t(c)]);
    }
    for (int r = 0; r < rows && status == LXW_NO_ERROR; ++r) {
        for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c) {
            const QModelIndex index = model->index(r, c);
            // EditRole gives the typed value. DisplayRole serves a model that answers only that
            // role.
            QVariant value = model->data(index, Qt::EditRole);
            if (!value.isValid())
                value = model->data(index, Qt::DisplayRole);
            int width = 0;
            // Data starts at sheet row 1, below the titles.
            status = writer.writeCell(lxw_row_t(r + 1), lxw_col_t(c), value, numeric[size_t(c)], width);
            widths[size_t(c)] = std::max(widths[size_t(c)], width);
        }
    }
    for (int c = 0; c < columns && status == LXW_NO_ERROR; ++c) {
        // Two characters of padding. A longest text of 10 gives 12, an empty column gets 6, and a
        // column over 98 is held at 100.
        const double width = std::clamp(widths[size_t(c)] + 2.0, MinColumnWidth, MaxColumnWidth);
        status = worksheet_set_column(sheet, lxw_col_t(c), lxw_col_t(c), width, nullptr);
    }
    if (status != LXW_NO_ERROR) {
        *error = cellError(status);
        workbook_close(workbook);
        return false;
    }

    // Cleared so that a nonzero errno after closing comes from the close itself.
    errno = 0;
    status = workbook_close(workbook);
    if (status != LXW_NO_ERROR) {
        *error = cellError(status);
        if (errno != 0)
            *error += QLatin1Char('\n') + systemErrorText(errno);
        return false;
    }
    return true;
}

} // namespace

QString suggestedExcelFileName(const QString &FileName)
{
    QString name = FileName.trimmed();
    // Replaced one for one, so the name keeps its length.
    for (QChar &c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() == 0)
            c = QLatin1Char('_');
    }
    if (name.isEmpty())
        name = DefaultSheetName;
    return name + QLatin1String(".xlsx");
}

QString validExcelSheetName(const QString &name)
{
    static const QString forbidden = QStringLiteral("[]:*?/\\");
    QString result = name;
    for (QChar &c : result) {
        // Control characters below 0x20 also become "_".
        if (forbidden.contains(c) || c.unicode() < 0x20)
            c = QLatin1Char('_');
    }
    const auto trimEnds = [](QString &s) {
        // Spaces are trimmed as well as apostrophes.
        while (!s.isEmpty() && (s.front() == QLatin1Char('\'') || s.front().isSpace()))
            s.remove(0, 1);
        while (!s.isEmpty() && (s.back() == QLatin1Char('\'') || s.back().isSpace()))
            s.chop(1);
    };
    trimEnds(result);
    // The limit counts characters, so a surrogate pair is never split.
    qsizetype cut = 0;
    // Counts characters, not UTF-16 units. Forty plain letters cut at 31, but a surrogate pair
    // advances cut by 2 while counting as one character.
    for (int characters = 0; cut < result.size() && characters < MaxSheetNameLength; ++characters)
        cut += result.at(cut).isHighSurrogate() && cut + 1 < result.size() ? 2 : 1;
    if (cut < result.size()) {
        result.truncate(cut);
        // Trimmed again, since the cut can leave a space or apostrophe at the end.
        trimEnds(result);
    }
    if (result.isEmpty())
        return DefaultSheetName;
    // Any letter case of "History" becomes, for example, "History_".
    if (result.compare(QLatin1String("History"), Qt::CaseInsensitive) == 0)
        result += QLatin1Char('_');
    return result;
}

bool writeXlsx(QAbstractItemModel *model, const QString &sheetName, const QString &path, QString *error)
{
    QString why;
    bool ok = false;
    const QFileInfo target(path);
    // Written beside the target and renamed over it, so a failure never leaves half a workbook behind.
    const QString partial =
        target.dir().filePath(QStringLiteral(".%1.%2.partial").arg(target.fileName()).arg(::getpid()));
    try {
        // These checks sit inside the try, so every failure takes the same reporting path below.
        if (!model) {
            why = QStringLiteral("There is no list to export.");
        } else if (path.isEmpty()) {
            why = QStringLiteral("No file name was given.");
        } else if (writeWorkbook(model, sheetName, partial, &why)) {
            if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(path).constData()) == 0)
                ok = true;
            else
                why = systemErrorText(errno);
        }
    } catch (const std::exception &e) {
        // A std::exception thrown while writing becomes the reason text.
        why = QString::fromLocal8Bit(e.what());
    }
    if (!ok) {
        // Removed on every failure, including when the partial file was never created.
        QFile::remove(partial);
        // The target path comes first, then the reason on its own line. The caller gets the same
        // text that is logged.
        why = QStringLiteral("The Excel file could not be saved as \"%1\".").arg(QDir::toNativeSeparators(path)) +
              QLatin1Char('\n') + why;
        qCWarning(lcExcelExport).noquote() << why;
    }
    if (error)
        *error = ok ? QString() : why;
    return ok;
}

TExcelExportResult ExportModelToExcel(QAbstractItemModel *model, const QString &FileName,
                                      const TExcelExportHooks &hooks)
{
    if (!model)
        return TExcelExportResult::NothingToExport;
    // Fetches batches only until one row appears, which is enough to tell an empty model.
    // writeXlsx fetches the rest.
    while (model->rowCount() == 0 && model->canFetchMore(QModelIndex()))
        model->fetchMore(QModelIndex());
    if (model->rowCount() == 0 || model->columnCount() == 0)
        return TExcelExportResult::NothingToExport;

    // Without an askFileName hook the path stays empty and the export counts as cancelled.
    const QString path = hooks.askFileName ? hooks.askFileName(suggestedExcelFileName(FileName)) : QString();
    if (path.isEmpty())
        return TExcelExportResult::Cancelled;

    QString error;
    bool saved = false;
    {
        if (hooks.setBusy)
            hooks.setBusy(true);
        // Reports idle however the block is left, including through an exception.
        const auto idle = qScopeGuard([&hooks] {
            if (hooks.setBusy)
                hooks.setBusy(false);
        });
        // FileName also names the sheet; validExcelSheetName makes it acceptable.
        saved = writeXlsx(model, FileName, path, &error);
    }
    if (saved)
        return TExcelExportResult::Saved;
    if (hooks.showError)
        hooks.showError(error);
    else
        qCWarning(lcExcelExport).noquote() << error;
    return TExcelExportResult::Failed;
}
