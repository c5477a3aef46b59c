// Renders the station and outlet settings forms and the second screen window to PNG files, at 1024 x 768 and at
// 1920 x 1080, with sample values, for the README and for review; or makes the demo outlet's slides:
//   QT_QPA_PLATFORM=offscreen settings-gallery [folder]                  (default: docs/images)
//   QT_QPA_PLATFORM=offscreen settings-gallery --demo-slides demo/slides
#include "controls/DialogFactory.h"
#include "core/RegistrySettingsUnit.h"
#include "displays/SecondScreenUnit.h"
#include "reporting/PrintSpooler.h"
#include "reporting/ReportOutputService.h"
#include "settingsforms/OutletSettingsUnits.h"
#include "settingsforms/POSSettingsUnit.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextStream>

namespace {

// The output folder, set in main before any image is saved; saveImage puts every file in it.
QString g_folder;

// Nothing the forms would ask or tell is shown while they are drawn.
class TSilentDialogs : public TDialogFactory
{
public:
    // Any dialog a form would open counts as cancelled without being shown, and every confirmation
    // is declined.
    int exec(QDialog &) override { return QDialog::Rejected; }
    void message(QWidget *, const QString &, QMessageBox::Icon) override {}
    bool confirm(QWidget *, const QString &) override { return false; }
};

// The printers of a station with a receipt printer and a kitchen printer installed.
class TSamplePrinters : public TReportOutputSink
{
public:
    // The forms see two printers. print and preview both return Cancelled, so nothing is ever
    // printed.
    QStringList printerNames(TPrintBatch &) override
    {
        return {QStringLiteral("Front-Counter-TM-T88"), QStringLiteral("Kitchen-TM-U220")};
    }
    QString defaultPrinterName(TPrintBatch &) override { return QStringLiteral("Front-Counter-TM-T88"); }
    TReportOutputResult print(const TPreparedReport &, const TReportPrintJob &, TPrintBatch &) override
    {
        return TReportOutputResult::Cancelled();
    }
    TReportOutputResult preview(const TPreparedReport &, const TReportPrintJob &, TPrintSpooler *) override
    {
        return TReportOutputResult::Cancelled();
    }
    bool openDocument(const QString &) override { return false; }
};

// Two monitors side by side: the first at the origin and flagged true, the second starting at x
// 1920.
class TSampleMonitors : public TScreenProvider
{
public:
    QList<TMonitorInfo> monitors() const override
    {
        return {{QRect(0, 0, 1920, 1080), true, nullptr}, {QRect(1920, 0, 1280, 800), false, nullptr}};
    }
};

// Prints the outcome for each file and returns it, so main can combine the results with &=.
bool saveImage(const QImage &image, const QString &name)
{
    const QString path = QDir(g_folder).filePath(name + QStringLiteral(".png"));
    const bool ok = image.save(path);
    QTextStream(stdout) << (ok ? "wrote " : "FAILED ") << path << '\n';
    return ok;
}

// The form as it looks on a screen of `screen`: at its own size when that fits, centred on the desktop colour.
bool saveOnScreen(QWidget &form, const QSize &screen, const QString &name)
{
    // The form is shown first so that its layout gives a real size. boundedTo clips that size to
    // the screen: a 1200 x 900 form on 1024 x 768 is drawn at 1024 x 768 from the corner, while an
    // 800 x 600 form on 1920 x 1080 lands at offset (560, 240).
    form.show();
    const QSize size = form.size().boundedTo(screen);
    form.resize(size);
    // Lets the resize and layout take effect before grab() takes the picture.
    QCoreApplication::processEvents();
    QImage image(screen, QImage::Format_RGB32);
    image.fill(QColor(0x33, 0x41, 0x55));
    QPainter p(&image);
    p.drawPixmap((screen.width() - size.width()) / 2, (screen.height() - size.height()) / 2, form.grab());
    p.end();
    // Hidden again, so the next form's picture shows only that form.
    form.hide();
    return saveImage(image, name);
}

// Builds a PNG in memory from a diagonal gradient that runs from `hue` to hue + 40 modulo 360 (hue
// 340 ends at 20). The text is one eighth of the image height: 900 / 8 = 112 px.
QByteArray slide(const QSize &size, int hue, const QString &text)
{
    QImage image(size, QImage::Format_RGB32);
    QPainter p(&image);
    QLinearGradient g(0, 0, size.width(), size.height());
    g.setColorAt(0, QColor::fromHsv(hue, 150, 235));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 210, 130));
    p.fillRect(image.rect(), g);
    p.setPen(Qt::white);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(size.height() / 8);
    font.setBold(true);
    p.setFont(font);
    p.drawText(image.rect(), Qt::AlignCenter, text);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The demo outlet's slideshow: three dishes with their names in both languages, named so that the show order
// is the natural one ("2" before "10").
bool demoSlides(const QString &folder)
{
    // One slide: the file name, the base hue, and the name in each of the two languages.
    struct TDish {
        const char *file;
        int hue;
        const char *name;
        const char *arabic;
    };
    // The numeric prefixes give the show order 1, 2, 10, which is the natural order rather than
    // the text order.
    const TDish dishes[] = {{"1-mixed-grill.jpg", 18, "Mixed Grill", "مشاوي مشكلة"},
                            {"2-fresh-juices.jpg", 95, "Fresh Juices", "عصائر طازجة"},
                            {"10-kunafa.jpg", 38, "Kunafa", "كنافة"}};
    bool ok = true;
    for (const TDish &d : dishes) {
        QImage image(1280, 800, QImage::Format_RGB32);
        QPainter p(&image);
        // The centre and radius are fixed for the 1280 x 800 image drawn here.
        QRadialGradient g(QPointF(420, 300), 1100);
        g.setColorAt(0, QColor::fromHsv(d.hue, 120, 250));
        g.setColorAt(1, QColor::fromHsv((d.hue + 20) % 360, 230, 110));
        p.fillRect(image.rect(), g);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 40));
        p.drawEllipse(QPointF(980, 560), 300, 300);
        p.drawEllipse(QPointF(220, 160), 140, 140);
        p.setPen(Qt::white);
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(120);
        font.setBold(true);
        p.setFont(font);
        p.drawText(QRect(0, 180, 1280, 200), Qt::AlignCenter, QString::fromUtf8(d.name));
        // The Arabic font family comes first, with DejaVu Sans as fallback, so the second line has
        // glyphs even where the first family is missing.
        font.setFamilies({QStringLiteral("Noto Sans Arabic"), QStringLiteral("DejaVu Sans")});
        font.setPixelSize(96);
        p.setFont(font);
        p.drawText(QRect(0, 420, 1280, 200), Qt::AlignCenter, QString::fromUtf8(d.arabic));
        p.end();
        const QString path = QDir(folder).filePath(QString::fromLatin1(d.file));
        // JPEG quality 85. A failed save does not stop the loop; it only makes the result false.
        const bool saved = image.save(path, "JPEG", 85);
        QTextStream(stdout) << (saved ? "wrote " : "FAILED ") << path << '\n';
        ok &= saved;
    }
    return ok;
}

// Renders the second screen window to a PNG. `order` adds an order state and moves the clock on,
// and `arabic` picks the header text.
bool secondScreen(const QSize &size, const QString &name, bool order, bool arabic)
{
    // A manual clock shared with the window, so the slide animation is at a set position when
    // rendered, whatever the time taken.
    auto clock = std::make_shared<TManualDisplayClock>();
    TSecondScreenForm window(clock);
    window.resize(size);
    window.show();
    window.SetHeaderText(arabic
                             ? QString::fromUtf8("أهلاً بكم في مطعم الزيتون والجمر\r\nيخدمكم اليوم ليلى حداد")
                             : QStringLiteral("Welcome To Olive & Ember Grill\r\nYou're being served by Layla Haddad"));
    if (order)
        window.ShowOrderState(QStringLiteral("Dine-In"), QStringLiteral("Total: 24.750 BHD"));
    // Two slides of different shapes, 1600 x 900 and 1200 x 1200, one loaded as the foreground and
    // one preloaded behind it.
    window.LoadInitialForegroundSlide(slide({1600, 900}, 20, QStringLiteral("Mixed Grill")), QStringLiteral("1.png"), 1,
                                      2);
    window.PreloadBackSlide(slide({1200, 1200}, 200, QStringLiteral("Kunafa")), QStringLiteral("2.png"), 2, 2);
    if (order) {
        // Half way through the push of the next slide.
        clock->advance(5000 + 5 * TSecondScreenForm::AnimationIntervalMs);
    }
    return saveImage(window.Render(), name);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Slide mode needs a folder after the flag. Given alone, "--demo-slides" falls through to
    // gallery mode and is taken as the output folder name.
    if (argc > 2 && QByteArray(argv[1]) == "--demo-slides") {
        const QString folder = QString::fromLocal8Bit(argv[2]);
        QDir().mkpath(folder);
        return demoSlides(folder) ? 0 : 1;
    }
    // The default folder is relative to the working directory. mkpath creates any missing parents.
    g_folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("docs/images");
    QDir().mkpath(g_folder);
    TSilentDialogs dialogs;
    // The silent dialogs are installed for every form made below and removed again before
    // `dialogs` goes out of scope.
    TDialogFactory::install(&dialogs);
    bool ok = true;

    // station.ini and the slides live in a temporary folder, removed when `dir` is destroyed, so
    // the user's own settings are never touched.
    QTemporaryDir dir;
    const QString slides = dir.filePath(QStringLiteral("slides"));
    QDir().mkpath(slides);
    // Three 320 x 200 slides with hues 50, 100 and 150, named 1.png to 3.png, give the slideshow
    // settings a real folder to show.
    for (int i = 1; i <= 3; ++i) {
        QImage image = QImage::fromData(slide({320, 200}, i * 50, QString::number(i)));
        image.save(slides + QStringLiteral("/%1.png").arg(i));
    }
    TSecondScreenOptions options;
    options.screens = std::make_shared<TSampleMonitors>();
    options.clock = std::make_shared<TManualDisplayClock>();
    // The helper writes the second screen's settings into the temporary station.ini before any
    // form reads that file.
    TSecondScreenHelper helper(dir.filePath(QStringLiteral("station.ini")), options);
    helper.SaveSettingsToRegistry(true, slides, 8);
    {
        // The tree sits in its own block, so it is gone before the forms open the same file.
        TSettingsTree tree(dir.filePath(QStringLiteral("station.ini")));
        tree.set(TSetting::This_Station_Printer, QStringLiteral("Front-Counter-TM-T88"));
        tree.set(TSetting::Use2LinesDisplay, 1);
        tree.set(TSetting::ComPort, QStringLiteral("/dev/ttyUSB0"));
    }

    TPOSSettingsContext context;
    context.SettingsFileName = dir.filePath(QStringLiteral("station.ini"));
    context.SecondScreen = &helper;
    // This matches the first row that CashBoxes returns, so the form shows a chosen cash box.
    context.Scope.ThisStationCashBox = QStringLiteral("10102001");
    // The printers are listed at once (a spooler that asks on the calling thread).
    TPrintSpooler spooler(std::make_shared<TSamplePrinters>(), TPrintSpooler::TLimits(), TPrintSpooler::TMode::Inline);
    context.Spooler = &spooler;
    context.SerialPorts = [] { return QStringList{QStringLiteral("/dev/ttyS0"), QStringLiteral("/dev/ttyUSB0")}; };
    context.CashBoxes = [] {
        return TAccountRows{{10102001, QStringLiteral("Cash Box - Counter 1")},
                            {10102002, QStringLiteral("Cash Box - Counter 2")}};
    };
    // Fresh forms are built for each screen size, so no form keeps the size it had for the
    // previous one.
    for (const QSize &screen : {QSize(1024, 768), QSize(1920, 1080)}) {
        const QString suffix = QStringLiteral("-%1x%2").arg(screen.width()).arg(screen.height());
        TPOSSettingsForm station(context);
        ok &= saveOnScreen(station, screen, QStringLiteral("station-settings") + suffix);

        // The loader hands back two stores and reports success; index 0 then selects the first
        // one.
        TOutletStoreSettingsForm store(TTerminalScope(), nullptr,
                                       [](TOutletStoresDataSet *stores, const QString &, const QString &, QString &) {
                                           *stores = {{11, QStringLiteral("Marina Walk - Main Store"), 14010011},
                                                      {22, QStringLiteral("Marina Walk - Bar Store"), 14010022}};
                                           return true;
                                       });
        store.cb_DefaultStore->setCurrentIndex(0);
        ok &= saveOnScreen(store, screen, QStringLiteral("store-settings") + suffix);

        // Shown before row 2 (the third option) is selected, then captured with that row current.
        TKitchenOrdersSettingsForm kitchen{TTerminalScope()};
        kitchen.show();
        kitchen.lst_PrintingOptions->setCurrentRow(2);
        ok &= saveOnScreen(kitchen, screen, QStringLiteral("kitchen-orders-settings") + suffix);
    }
    // 800 x 480 without an order, 1024 x 768 with one, and 1920 x 1080 with an order and the
    // Arabic header.
    ok &= secondScreen({800, 480}, QStringLiteral("second-screen-800x480"), false, false);
    ok &= secondScreen({1024, 768}, QStringLiteral("second-screen-1024x768"), true, false);
    ok &= secondScreen({1920, 1080}, QStringLiteral("second-screen-1920x1080"), true, true);
    TDialogFactory::install(nullptr);
    // Exits with 1 when any image failed to save, after all of them were tried.
    return ok ? 0 : 1;
}
