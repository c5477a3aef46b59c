// Renders a report template with sample rows to PDF and PNG, so that a template can be looked at without a
// printer:
//   report-render TEMPLATE.fr3 SAMPLE.json [--pdf FILE.pdf] [--png FILE.png] [--dpi 200] [--texts]
// A report of several pages gives FILE-2.png, FILE-3.png and so on after FILE.png. An existing PDF is not
// overwritten. Runs without a display.
#include "ReportSample.h"
#include "reporting/ReportOutputService.h"
#include "reporting/ReportPainter.h"
#include "reporting/ReportRenderer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTextStream>

// Exits with 0 on success, 1 when the template, the sample, preparation or any output fails, and 2
// when the positional arguments are wrong.
int main(int argc, char *argv[])
{
    // The platform plugin is chosen when QGuiApplication is built. Offscreen is therefore set
    // before that, and only when the caller chose no platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Renders a report template with sample rows to PDF and PNG."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("template"), QStringLiteral("the .fr3 template"));
    parser.addPositionalArgument(QStringLiteral("sample"), QStringLiteral("the sample rows (JSON)"));
    const QCommandLineOption pdf(QStringLiteral("pdf"), QStringLiteral("write a PDF (never overwritten)"),
                                 QStringLiteral("file"));
    const QCommandLineOption png(QStringLiteral("png"), QStringLiteral("write each page as a PNG"),
                                 QStringLiteral("file"));
    const QCommandLineOption dpi(QStringLiteral("dpi"), QStringLiteral("resolution of the PNG (default 200)"),
                                 QStringLiteral("dots"), QStringLiteral("200"));
    const QCommandLineOption texts(QStringLiteral("texts"), QStringLiteral("list the printed texts"));
    parser.addOptions({pdf, png, dpi, texts});
    parser.process(app);
    const QStringList arguments = parser.positionalArguments();
    // showHelp prints the usage and exits the process with code 2; it does not return.
    if (arguments.size() != 2)
        parser.showHelp(2);

    TReportRenderer report;
    if (!report.load(arguments.at(0))) {
        err << report.errorString() << '\n';
        return 1;
    }
    QString error;
    if (!ApplyReportSample(report, arguments.at(1), error)) {
        err << error << '\n';
        return 1;
    }
    // prepare() lays out the pages. When it fails, every message in errors() is printed, not only
    // the first.
    if (!report.prepare()) {
        for (const QString &e : report.errors())
            err << e << '\n';
        return 1;
    }
    const TPreparedReport &prepared = report.prepared();
    // Page sizes are in millimetres. Only the first page's size is printed.
    out << prepared.pages.size() << (prepared.pages.size() == 1 ? " page" : " pages") << ", first "
        << prepared.pages.first().size.width() << " x " << prepared.pages.first().size.height() << " mm\n";
    if (parser.isSet(texts)) {
        for (const QString &text : prepared.texts())
            out << text << '\n';
    }
    if (parser.isSet(pdf)) {
        // A failed result carries its reason in Desc. The path printed is the result's FilePath.
        const TReportOutputResult written = TReportOutputService(nullptr).exportPdfTo(prepared, parser.value(pdf));
        if (!written.isDone()) {
            err << written.Desc << '\n';
            return 1;
        }
        out << "wrote " << written.FilePath << '\n';
    }
    if (parser.isSet(png)) {
        const QFileInfo target(parser.value(png));
        // Worked example: --png out/r.png with three pages writes out/r.png, out/r-2.png and
        // out/r-3.png. completeBaseName keeps every part but the last suffix, so "a.b.png" gives
        // "a.b-2.png".
        for (qsizetype i = 0; i < prepared.pages.size(); ++i) {
            const QString path =
                i == 0 ? target.filePath()
                       : target.dir().filePath(
                             QStringLiteral("%1-%2.%3").arg(target.completeBaseName()).arg(i + 1).arg(target.suffix()));
            // The --dpi text is converted for each page, and a non-numeric value reaches
            // RenderPreparedPage as 0. The first page that cannot be saved ends the run with 1,
            // and pages already written stay on disk.
            if (!RenderPreparedPage(prepared.pages.at(i), parser.value(dpi).toInt()).save(path)) {
                err << "could not write " << path << '\n';
                return 1;
            }
            out << "wrote " << path << '\n';
        }
    }
    return 0;
}
