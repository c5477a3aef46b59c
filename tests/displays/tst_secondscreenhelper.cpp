// The second screen controller: settings, the check and its texts, the monitor watch, the runs and the texts given
// to the window; monitors come from a made-up provider and the timers from a manual clock.

#include "core/FormatSettingsUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "displays/SecondScreenHelperUnit.h"
#include "support/LateEvents.h"

#include <QSet>
#include <QTemporaryDir>
#include <QtTest>
#include <condition_variable>
#include <mutex>
#include <sys/stat.h>

namespace {

// Builds a monitor description with no screen object attached.
TMonitorInfo monitor(int x, int y, int w, int h, bool primary = false)
{
    return {QRect(x, y, w, h), primary, nullptr};
}

// Main is a 1920x1080 primary monitor; Second is an 800x480 monitor to its right and is the usual
// second screen here.
const TMonitorInfo Main = monitor(0, 0, 1920, 1080, true);
const TMonitorInfo Second = monitor(1920, 0, 800, 480);

class TFakeScreens : public TScreenProvider
{
public:
    // Starts with the main monitor only, so each fixture begins with one monitor.
    QList<TMonitorInfo> list{Main};
    QList<TMonitorInfo> monitors() const override { return list; }
    // With notify false the list changes without displayChanged, so the helper can only find it by
    // polling or at its next start.
    void set(const QList<TMonitorInfo> &monitors, bool notify = true)
    {
        list = monitors;
        if (notify)
            Q_EMIT displayChanged();
    }
};

// The window, recording every slide the controller hands it.
class TRecordingWindow : public TSecondScreenForm
{
public:
    using TSecondScreenForm::TSecondScreenForm;
    QStringList delivered;
    bool LoadInitialForegroundSlide(const QByteArray &b, const QString &p, int i, int t) override
    {
        // Records only the file name, so expected lists need no temporary folder path.
        delivered << QFileInfo(p).fileName();
        // Then the real window takes the slide, so its slide state still changes.
        return TSecondScreenForm::LoadInitialForegroundSlide(b, p, i, t);
    }
    bool PreloadBackSlide(const QByteArray &b, const QString &p, int i, int t) override
    {
        delivered << QFileInfo(p).fileName();
        return TSecondScreenForm::PreloadBackSlide(b, p, i, t);
    }
};

// The runs whose worker has queued a slide for the main thread.
struct TQueuedSlides {
    // Guards revisions, which the worker thread adds to through slideQueued while the test thread
    // waits.
    std::mutex lock;
    std::condition_variable changed;
    QSet<qint64> revisions;

    void add(qint64 revision)
    {
        {
            std::lock_guard guard(lock);
            revisions << revision;
        }
        // Notifies after the guard is released, so a woken waiter can take the lock at once.
        changed.notify_all();
    }
    // Waits for the run of `revision` to queue a slide, without running the event loop, which would take it.
    bool waitFor(qint64 revision)
    {
        std::unique_lock guard(lock);
        // Gives up after 30 s and returns false, so QVERIFY fails instead of hanging.
        return changed.wait_for(guard, std::chrono::seconds(30), [&] { return revisions.contains(revision); });
    }
};

struct TFixture {
    QTemporaryDir dir;
    std::shared_ptr<TFakeScreens> screens = std::make_shared<TFakeScreens>();
    std::shared_ptr<TManualDisplayClock> clock = std::make_shared<TManualDisplayClock>();
    // The window the helper made through createWindow; null until one is made, and owned by
    // whoever received the unique_ptr.
    TRecordingWindow *window = nullptr;
    // Declared last, so it is destroyed first, before the clock, screens and folder it was given.
    std::unique_ptr<TSecondScreenHelper> helper;

    explicit TFixture(std::function<void(TSecondScreenOptions &)> adjust = {})
    {
        TSecondScreenOptions options;
        options.screens = screens;
        options.clock = clock;
        // Makes a recording window and keeps its address, then hands ownership back as the base
        // type.
        options.createWindow = [this](const std::shared_ptr<TDisplayClock> &c) {
            auto w = std::make_unique<TRecordingWindow>(c);
            window = w.get();
            return std::unique_ptr<TSecondScreenForm>(std::move(w));
        };
        // The symbol is padded with spaces, yet the texts test expects the total with no trailing
        // space.
        options.currencySymbol = [] { return QStringLiteral(" SAR "); };
        // adjust runs after the defaults, so a test can replace any of them, such as slideQueued
        // or maxImageBytes.
        if (adjust)
            adjust(options);
        helper = std::make_unique<TSecondScreenHelper>(settingsFile(), options);
    }
    QString settingsFile() const { return dir.filePath(QStringLiteral("station.ini")); }
    QString folder(const QString &name)
    {
        // mkpath also succeeds when the folder already exists.
        QDir(dir.path()).mkpath(name);
        return dir.filePath(name);
    }
    static void addImage(const QString &folder, const QString &name, const QColor &color = Qt::darkCyan)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        // The image is always saved as PNG, even under a .bmp or .jpg name.
        QVERIFY(image.save(folder + QLatin1Char('/') + name, "PNG"));
    }
    static void addFile(const QString &folder, const QString &name, const QByteArray &bytes)
    {
        QFile f(folder + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // A failed open records a test failure and returns from this helper only.
        f.write(bytes);
    }
    // The show switched on for `folder`, with two monitors.
    bool startShow(const QString &folder, int seconds = 1)
    {
        // Two monitors without a signal; StartOrRefresh reads the monitor list itself.
        screens->set({Main, Second}, false);
        // Saving also updates the helper's own values, so StartOrRefresh uses the folder and
        // interval given here.
        helper->SaveSettingsToRegistry(true, folder, seconds);
        return helper->StartOrRefresh();
    }
};

} // namespace

class tst_SecondScreenHelper : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void classFunctions();
    void compareLogical_data();
    void compareLogical();
    void findSecondMonitor_data();
    void findSecondMonitor();
    void loadSettings_data();
    void loadSettings();
    void saveSettings();
    void validateFolder_data();
    void validateFolder();
    void validateReport();
    void monitorComesAndGoes();
    void pollFindsAMonitorWithoutNotice();
    void slidesInNaturalOrder();
    void slidesOfAnEarlierRunNeverReachTheWindow();
    void undecodableImagesWaitTheInterval();
    void oversizedImagesAreSkipped();
    void readImageFile_data();
    void readImageFile();
    void singleImageEndsTheWorker();
    void texts();
    void refusesToStart();
    void inertAfterShutdown();
};

void tst_SecondScreenHelper::classFunctions()
{
    // Trims and adds one trailing slash; an already-slashed path is unchanged, and blanks give an
    // empty string.
    QCOMPARE(TSecondScreenHelper::NormalizeFolderPath(QStringLiteral("  /srv/slides ")),
             QStringLiteral("/srv/slides/"));
    QCOMPARE(TSecondScreenHelper::NormalizeFolderPath(QStringLiteral("/srv/slides/")), QStringLiteral("/srv/slides/"));
    QCOMPARE(TSecondScreenHelper::NormalizeFolderPath(QStringLiteral("   ")), QString());
    // 0 or less becomes 5 and above 60 becomes 60; the window's own rule turns 0 into 1 second
    // instead.
    QCOMPARE(TSecondScreenHelper::ClampInterval(0), 5);
    QCOMPARE(TSecondScreenHelper::ClampInterval(-3), 5);
    QCOMPARE(TSecondScreenHelper::ClampInterval(15), 15);
    QCOMPARE(TSecondScreenHelper::ClampInterval(90), 60);
    // The extension test ignores case and looks only at the last suffix, so c.png.bak fails, and a
    // bare "png" has no suffix at all.
    for (const char *name : {"a.jpg", "b.JPEG", "c.Png", "d.bmp"})
        QVERIFY2(TSecondScreenHelper::IsSupportedImageExtension(QString::fromLatin1(name)), name);
    for (const char *name : {"a.gif", "b.txt", "png", "c.png.bak"})
        QVERIFY2(!TSecondScreenHelper::IsSupportedImageExtension(QString::fromLatin1(name)), name);
    // Kinds 1, 2, 3 and 6 have fixed labels and other kinds fall back to Order; a custom label is
    // trimmed and wins unless it is blank.
    QCOMPARE(TSecondScreenHelper::ResolveOrderKindLabel(6, QString()), QStringLiteral("Delivery Companies"));
    QCOMPARE(TSecondScreenHelper::ResolveOrderKindLabel(1, QStringLiteral("  ")), QStringLiteral("Dine-In"));
    QCOMPARE(TSecondScreenHelper::ResolveOrderKindLabel(2, QString()), QStringLiteral("Takeaway"));
    QCOMPARE(TSecondScreenHelper::ResolveOrderKindLabel(3, QString()), QStringLiteral("Direct Delivery"));
    QCOMPARE(TSecondScreenHelper::ResolveOrderKindLabel(5, QString()), QStringLiteral("Order"));
    QCOMPARE(TSecondScreenHelper::ResolveOrderKindLabel(1, QStringLiteral(" Terrace ")), QStringLiteral("Terrace"));
}

void tst_SecondScreenHelper::compareLogical_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    // Digit runs compare as numbers, so 2 comes before 10.
    QTest::newRow("2 before 10") << "img2.jpg"
                                 << "img10.jpg" << -1;
    QTest::newRow("letters without case") << "IMG1.png"
                                          << "img2.jpg" << -1;
    QTest::newRow("same but case") << "Slide.png"
                                   << "slide.png" << 0;
    // Leading zeros do not count, so 007 equals 7.
    QTest::newRow("leading zeros") << "file007.png"
                                   << "file7.png" << 0;
    // A digit sorts before a letter, and a prefix sorts before the longer string.
    QTest::newRow("digits before letters") << "9.png"
                                           << "a.png" << -1;
    QTest::newRow("longer after") << "a"
                                  << "a1" << -1;
    // Digit runs are never converted to 64-bit integers: the 21-digit number is larger than the
    // 20-digit one, which decides before the letters b and a are reached.
    QTest::newRow("numbers past 64 bits") << "99999999999999999999b"
                                          << "100000000000000000000a" << -1;
}

void tst_SecondScreenHelper::compareLogical()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(TSecondScreenHelper::CompareLogical(a, b), order);
    // Swapping the arguments must flip the sign, and equal pairs must give 0 both ways.
    QCOMPARE(TSecondScreenHelper::CompareLogical(b, a), -order);
}

void tst_SecondScreenHelper::findSecondMonitor_data()
{
    QTest::addColumn<QList<TMonitorInfo>>("monitors");
    QTest::addColumn<int>("count");
    QTest::addColumn<QRect>("chosen");
    QTest::newRow("one") << QList<TMonitorInfo>{Main} << 1 << QRect();
    // A null expected rectangle marks rows where no second monitor should be found.
    QTest::newRow("two") << QList<TMonitorInfo>{Main, Second} << 2 << Second.Geometry;
    QTest::newRow("primary listed second")
        << QList<TMonitorInfo>{monitor(-800, 0, 800, 600), Main} << 2 << QRect(-800, 0, 800, 600);
    QTest::newRow("a 150 px strip does not count")
        << QList<TMonitorInfo>{Main, monitor(1920, 0, 150, 800)} << 1 << QRect();
    QTest::newRow("no primary: the second one")
        << QList<TMonitorInfo>{monitor(0, 0, 1024, 768, true), monitor(1024, 0, 1024, 768, true)} << 2
        << QRect(1024, 0, 1024, 768);
    QTest::newRow("three: the first that is not primary")
        << QList<TMonitorInfo>{Main, Second, monitor(2720, 0, 1280, 1024)} << 3 << Second.Geometry;
}

void tst_SecondScreenHelper::findSecondMonitor()
{
    QFETCH(QList<TMonitorInfo>, monitors);
    QFETCH(int, count);
    QFETCH(QRect, chosen);
    const TSecondMonitor m = TSecondScreenHelper::FindSecondMonitor(monitors);
    QCOMPARE(m.MonitorCount, count);
    // Found must be false exactly when the expected rectangle is invalid.
    QCOMPARE(m.Found, chosen.isValid());
    if (m.Found)
        QCOMPARE(m.Monitor.Geometry, chosen);
}

using TEntries = QList<QPair<QString, QString>>;

void tst_SecondScreenHelper::loadSettings_data()
{
    QTest::addColumn<TEntries>("entries");
    QTest::addColumn<bool>("use");
    QTest::addColumn<QString>("folder"); // empty: the default one
    QTest::addColumn<int>("seconds");
    QTest::newRow("no key: defaults") << TEntries{} << false << QString() << 5;
    QTest::newRow("all three") << TEntries{{"UseImagesDisplay", "1"},
                                           {"SecondsToSwitch", "9"},
                                           {"ImagesFolder", " /srv/slides "}}
                               << true << "/srv/slides/" << 9;
    // Out-of-range intervals are clamped on load by the same rule as ClampInterval.
    QTest::newRow("interval 0 loads as 5") << TEntries{{"SecondsToSwitch", "0"}} << false << QString() << 5;
    QTest::newRow("interval 90 loads as 60") << TEntries{{"SecondsToSwitch", "90"}} << false << QString() << 60;
    QTest::newRow("interval not a number")
        << TEntries{{"UseImagesDisplay", "true"}, {"SecondsToSwitch", "soon"}} << true << QString() << 5;
    QTest::newRow("switched off") << TEntries{{"UseImagesDisplay", "0"}} << false << QString() << 5;
}

void tst_SecondScreenHelper::loadSettings()
{
    QFETCH(TEntries, entries);
    QFETCH(bool, use);
    QFETCH(QString, folder);
    QFETCH(int, seconds);
    TFixture f;
    // Values of an earlier load do not survive a key that lost them.
    QVERIFY(f.helper->SaveSettingsToRegistry(true, QStringLiteral("/elsewhere"), 30));
    {
        // Written as a station's file holds them, by their names in the file.
        QSettings file(f.settingsFile(), QSettings::IniFormat);
        for (const QString &name :
             {QStringLiteral("UseImagesDisplay"), QStringLiteral("SecondsToSwitch"), QStringLiteral("ImagesFolder")}) {
            const auto it =
                std::find_if(entries.cbegin(), entries.cend(), [&](const auto &e) { return e.first == name; });
            // Each key sits under this group path in the INI file; a key missing from the row is
            // removed, so only the row's values remain.
            const QString path = QStringLiteral("Vantrel Edition/Images Display/") + name;
            if (it == entries.cend())
                file.remove(path);
            else
                file.setValue(path, it->second);
        }
    }
    // Reloading must reset every missing key to its default rather than keep /elsewhere or 30.
    f.helper->LoadSettingsFromRegistry();
    QCOMPARE(f.helper->UseImagesDisplay(), use);
    // An empty expected folder stands for the helper's default folder.
    QCOMPARE(f.helper->ImagesFolder(), folder.isEmpty() ? TSecondScreenHelper::DefaultImagesFolder() : folder);
    QCOMPARE(f.helper->SecondsToSwitch(), seconds);
}

void tst_SecondScreenHelper::saveSettings()
{
    TFixture f;
    // Saving trims and normalizes the folder and clamps 0 to 5, both in the helper and in what it
    // writes to the file.
    QVERIFY(f.helper->SaveSettingsToRegistry(true, QStringLiteral(" /srv/slides"), 0));
    QCOMPARE(f.helper->ImagesFolder(), QStringLiteral("/srv/slides/"));
    QCOMPARE(f.helper->SecondsToSwitch(), 5);
    TSettingsTree tree(f.settingsFile());
    QCOMPARE(tree.text(TSetting::UseImagesDisplay), QStringLiteral("1"));
    QCOMPARE(tree.text(TSetting::SecondsToSwitch), QStringLiteral("5"));
    QCOMPARE(tree.text(TSetting::ImagesFolder), QStringLiteral("/srv/slides/"));
    struct stat st {
    };
    QCOMPARE(::stat(QFile::encodeName(f.settingsFile()).constData(), &st), 0);
    // The settings file is readable and writable by its owner only.
    QCOMPARE(int(st.st_mode & 0777), 0600);

    // A settings file that cannot be written is reported.
    QTemporaryDir dir;
    // A regular file sits where a folder is needed, so the settings file cannot be created inside
    // it.
    TFixture::addFile(dir.path(), QStringLiteral("not-a-folder"), "x");
    TSecondScreenOptions options;
    options.screens = std::make_shared<TFakeScreens>();
    options.clock = std::make_shared<TManualDisplayClock>();
    TSecondScreenHelper broken(dir.filePath(QStringLiteral("not-a-folder/station.ini")), options);
    QString error;
    // The reason comes back through the optional last argument.
    QVERIFY(!broken.SaveSettingsToRegistry(true, QStringLiteral("/srv/slides"), 5, &error));
    QVERIFY(!error.isEmpty());
}

void tst_SecondScreenHelper::validateFolder_data()
{
    QTest::addColumn<QStringList>("images"); // PNG files made
    QTest::addColumn<QStringList>("others"); // other entries: "hidden", "empty", "text", "pipe", "folder", "link"
    QTest::addColumn<int>("interval");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<int>("skipped");
    QTest::addColumn<QString>("summary");
    QTest::newRow("natural order") << QStringList{"img2.jpg", "img10.jpg", "IMG1.png"} << QStringList{} << 5
                                   << QStringList{"IMG1.png", "img2.jpg", "img10.jpg"} << 0 << "OK: 3 img(s) (1 Mon)";
    QTest::newRow("hidden, empty and text are skipped")
        << QStringList{} << QStringList{"hidden", "empty", "text"} << 5 << QStringList{} << 3 << "0 images found";
    QTest::newRow("unreadable entries: a pipe, a broken link; a folder is not counted")
        << QStringList{"ok.bmp"} << QStringList{"pipe", "link", "folder"} << 5 << QStringList{"ok.bmp"} << 2
        << "OK: 1 img(s) (1 Mon)";
    QTest::newRow("empty folder") << QStringList{} << QStringList{} << 5 << QStringList{} << 0 << "0 images found";
    QTest::newRow("interval 0 is not clamped here")
        << QStringList{"a.png"} << QStringList{} << 0 << QStringList{"a.png"} << 0 << "Invalid interval";
}

void tst_SecondScreenHelper::validateFolder()
{
    QFETCH(QStringList, images);
    QFETCH(QStringList, others);
    QFETCH(int, interval);
    QFETCH(QStringList, order);
    QFETCH(int, skipped);
    QFETCH(QString, summary);
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    for (const QString &name : images)
        TFixture::addImage(folder, name);
    for (const QString &kind : others) {
        if (kind == QLatin1String("hidden"))
            TFixture::addImage(folder, QStringLiteral(".secret.jpg"));
        else if (kind == QLatin1String("empty"))
            TFixture::addFile(folder, QStringLiteral("empty.png"), QByteArray());
        else if (kind == QLatin1String("text"))
            TFixture::addFile(folder, QStringLiteral("notes.txt"), "menu of the day");
        else if (kind == QLatin1String("pipe"))
            QCOMPARE(::mkfifo(QFile::encodeName(folder + QStringLiteral("/pipe.jpg")).constData(), 0600), 0);
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(folder + QStringLiteral("/gone.png"), folder + QStringLiteral("/broken.png")));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir(folder).mkdir(QStringLiteral("album.png")));
    }
    // Validate takes the folder and interval directly, not the saved settings.
    const TSecondScreenValidationResult r = f.helper->Validate(folder, interval);
    QStringList names;
    for (const QString &path : r.ImageFiles) {
        // Each path is a full path inside the folder as given.
        QCOMPARE(QFileInfo(path).path(), folder);
        names << QFileInfo(path).fileName();
    }
    QCOMPARE(names, order);
    QCOMPARE(r.ValidImageCount, int(order.size()));
    QCOMPARE(r.SkippedFileCount, skipped);
    QCOMPARE(r.StatusSummary, summary);
    // The normalized folder ends with a slash.
    QCOMPARE(r.NormalizedFolder, folder + QLatin1Char('/'));
    QVERIFY(r.FolderExists);
    QCOMPARE(r.IsValid, interval > 0 && !order.isEmpty());
    // With the fixture's one monitor a show can never run, whatever the folder holds.
    QVERIFY(!r.CanRunShow);
}

void tst_SecondScreenHelper::validateReport()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    for (const char *name : {"b.png", "a.png", "c.jpg"})
        TFixture::addImage(folder, QString::fromLatin1(name));

    TSecondScreenValidationResult r = f.helper->Validate(folder, 5);
    // With one monitor the images are valid but the verdict waits for a second one; the show order
    // follows natural order, not creation order.
    QCOMPARE(r.DetailedReport, QStringLiteral("Verdict: VALID IMAGES, WAITING FOR 2ND MONITOR\n"
                                              "\n"
                                              "Monitors: 1 detected (Second screen requires MonitorCount > 1)\n"
                                              "Folder: OK (%1/)\n"
                                              "Interval: 5 second(s)\n"
                                              "Images: 3 valid (.jpg/.jpeg/.png/.bmp), 0 skipped\n"
                                              "\n"
                                              "Show Order:\n"
                                              "  1. a.png\n"
                                              "  2. b.png\n"
                                              "  3. c.jpg")
                                   .arg(folder));

    // Validate reads the monitor list at each call, so the next report sees the second monitor.
    f.screens->set({Main, Second});
    // Trailing blanks on the folder are trimmed before it is checked.
    r = f.helper->Validate(folder + QStringLiteral("  "), 5);
    QVERIFY(r.CanRunShow);
    // Once a show can run, the summary puts the monitor count after the image count.
    QCOMPARE(r.StatusSummary, QStringLiteral("OK: 3 img(s), Mon 2"));
    QVERIFY(r.DetailedReport.startsWith(QStringLiteral("Verdict: READY TO RUN\n\n"
                                                       "Monitors: 2 detected - Monitor 2 at (1920, 0), 800x480\n")));

    // Twelve images: ten names, then how many more.
    for (int i = 4; i <= 12; ++i)
        TFixture::addImage(folder, QStringLiteral("z%1.png").arg(i));
    r = f.helper->Validate(folder, 5);
    // Files sort as a, b, c, z4 ... z12, so the tenth name is z10 and z11 and z12 remain as "2
    // more".
    QVERIFY(r.DetailedReport.endsWith(QStringLiteral("  9. z9.png\n  10. z10.png\n  ... and 2 more")));

    // A folder that is missing, one not given, and an interval of 0.
    r = f.helper->Validate(folder + QStringLiteral("/missing"), 0);
    QCOMPARE(r.StatusSummary, QStringLiteral("Folder not found"));
    QCOMPARE(r.DetailedReport, QStringLiteral("Verdict: VALIDATION FAILED\n"
                                              "\n"
                                              "Monitors: 2 detected - Monitor 2 at (1920, 0), 800x480\n"
                                              "Folder: NOT FOUND (%1/missing/)\n"
                                              "Interval: INVALID (0 second(s); must be >= 1)\n"
                                              "Images: 0 valid (.jpg/.jpeg/.png/.bmp), 0 skipped")
                                   .arg(folder));
    // A blank folder normalizes to empty and is reported as not specified, with the same summary
    // as a missing folder.
    r = f.helper->Validate(QStringLiteral("  "), 5);
    QVERIFY(r.DetailedReport.contains(QStringLiteral("\nFolder: (Not specified)\n")));
    QCOMPARE(r.StatusSummary, QStringLiteral("Folder not found"));
}

void tst_SecondScreenHelper::monitorComesAndGoes()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    TFixture::addImage(folder, QStringLiteral("1.png"));
    TFixture::addImage(folder, QStringLiteral("2.png"));
    // Switched on with two images while only one monitor is attached.
    f.helper->SaveSettingsToRegistry(true, folder, 5);

    // One monitor: nothing is shown, but the watch runs.
    QVERIFY(!f.helper->StartOrRefresh());
    QVERIFY(!f.window);
    QVERIFY(f.helper->IsWatching());

    // A second monitor: the window appears on it 800 ms after the last change.
    f.screens->set({Main, monitor(1920, 0, 1024, 600)});
    f.clock->advance(400);
    f.screens->set({Main, Second});
    f.clock->advance(799);
    QVERIFY(!f.window);
    f.clock->advance(1);
    QVERIFY(f.window);
    QVERIFY(f.window->isVisible());
    QVERIFY(f.helper->IsShowing());
    QCOMPARE(f.helper->ActiveMonitorRect(), Second.Geometry);
    // The window covers the whole monitor rectangle.
    QCOMPARE(f.window->geometry(), Second.Geometry);
    // Slides come from the worker thread, so this waits with the event loop running.
    QTRY_VERIFY(f.window->HasFrontSlide());

    // Moved: placed again.
    const TMonitorInfo moved = monitor(1920, 100, 1280, 720);
    // A moved or resized monitor is picked up after the same 800 ms wait.
    f.screens->set({Main, moved});
    f.clock->advance(800);
    QCOMPARE(f.helper->ActiveMonitorRect(), moved.Geometry);
    QCOMPARE(f.window->geometry(), moved.Geometry);

    // Unplugged: the show stops, the window hides and forgets its slides.
    f.screens->set({Main});
    f.clock->advance(800);
    QVERIFY(!f.helper->IsShowing());
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.window->HasFrontSlide());
    // The worker stops, but the watch keeps running for the next monitor.
    QVERIFY(!f.helper->IsWorkerRunning());
    QVERIFY(f.helper->IsWatching());
}

void tst_SecondScreenHelper::pollFindsAMonitorWithoutNotice()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    TFixture::addImage(folder, QStringLiteral("1.png"));
    f.helper->SaveSettingsToRegistry(true, folder, 5);
    QVERIFY(!f.helper->StartOrRefresh());
    // With no signal, only the helper's periodic check can see the new monitor, and it runs at
    // 1500 ms on the manual clock.
    f.screens->set({Main, Second}, false);
    f.clock->advance(1499);
    QVERIFY(!f.helper->IsShowing());
    f.clock->advance(1);
    QVERIFY(f.helper->IsShowing());
    QCOMPARE(f.window->geometry(), Second.Geometry);
}

void tst_SecondScreenHelper::slidesInNaturalOrder()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    TFixture::addImage(folder, QStringLiteral("10.png"), Qt::blue);
    TFixture::addImage(folder, QStringLiteral("2.png"), Qt::green);
    TFixture::addImage(folder, QStringLiteral("1.png"), Qt::red);
    // The files were created out of order, and 10 sorts after 2.
    QVERIFY(f.startShow(folder, 1));
    // The first slide, then at once the next one is read and held back.
    QTRY_COMPARE(f.window->delivered, (QStringList{"1.png", "2.png"}));
    QCOMPARE(f.window->FrontSlideInfo(), QStringLiteral("[1/3]: 1.png"));
    QVERIFY(f.window->HasBackSlide());

    // One hold of 1 s plus the 19 animation ticks of the push brings the second slide to the
    // front.
    f.clock->advance(1000 + 19 * TSecondScreenForm::AnimationIntervalMs);
    QCOMPARE(f.window->FrontSlideInfo(), QStringLiteral("[2/3]: 2.png"));
    // After each swap the window asks and the worker delivers the next file.
    QTRY_COMPARE(f.window->delivered, (QStringList{"1.png", "2.png", "10.png"}));
    f.clock->advance(1000 + 19 * TSecondScreenForm::AnimationIntervalMs);
    QCOMPARE(f.window->FrontSlideInfo(), QStringLiteral("[3/3]: 10.png"));
    // After the last file the run wraps around to the first one.
    QTRY_COMPARE(f.window->delivered, (QStringList{"1.png", "2.png", "10.png", "1.png"}));
}

void tst_SecondScreenHelper::slidesOfAnEarlierRunNeverReachTheWindow()
{
    TQueuedSlides queued;
    // The worker calls slideQueued with its run revision when it queues a slide, so the test can
    // wait for that without running the event loop.
    TFixture f([&queued](TSecondScreenOptions &o) { o.slideQueued = [&queued](qint64 r) { queued.add(r); }; });
    const QString before = f.folder(QStringLiteral("before"));
    const QString after = f.folder(QStringLiteral("after"));
    for (int i = 1; i <= 3; ++i) {
        TFixture::addImage(before, QStringLiteral("old%1.png").arg(i), Qt::red);
        TFixture::addImage(after, QStringLiteral("new%1.png").arg(i), Qt::green);
    }
    // Repeated so the old run's queued slide gets several chances to slip through.
    for (int round = 0; round < 5; ++round) {
        QVERIFY(f.startShow(before));
        // RunRevision names the current run; a new start gives a larger number.
        const qint64 oldRevision = f.helper->RunRevision();
        // The old run's worker has read its first slide and queued it; the main thread has not taken it yet.
        QVERIFY(queued.waitFor(oldRevision));
        // Cleared so that only deliveries after the restart are checked.
        f.window->delivered.clear();
        f.helper->SaveSettingsToRegistry(true, after, 1);
        QVERIFY(f.helper->StartOrRefresh());
        QVERIFY(f.helper->RunRevision() > oldRevision);
        // The new run delivers its front slide and the preloaded back one, and neither may be the
        // old run's queued slide.
        QTRY_COMPARE(f.window->delivered.size(), 2);
        for (const QString &name : std::as_const(f.window->delivered))
            QVERIFY2(name.startsWith(QLatin1String("new")), qPrintable(name));
        QCOMPARE(f.window->FrontSlideInfo(), QStringLiteral("[1/3]: new1.png"));
    }
}

void tst_SecondScreenHelper::undecodableImagesWaitTheInterval()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("broken"));
    for (const char *name : {"a.png", "b.jpg", "c.bmp"})
        TFixture::addFile(folder, QString::fromLatin1(name), QByteArray("not an image, just text"));
    QVERIFY(f.startShow(folder, 2));
    // One whole cycle is tried at once...
    QTRY_COMPARE(f.window->delivered.size(), 3);
    // ...then nothing until the interval has passed: no busy loop between the worker and the window.
    letLateEventsArrive(300);
    QCOMPARE(f.window->delivered.size(), 3);
    // The retry waits for the 2 s interval on the manual clock; 1999 ms is one short.
    f.clock->advance(1999);
    letLateEventsArrive(100);
    QCOMPARE(f.window->delivered.size(), 3);
    f.clock->advance(1);
    // At 2000 ms the whole cycle of three is tried again, and then it waits again.
    QTRY_COMPARE(f.window->delivered.size(), 6);
    letLateEventsArrive(200);
    QCOMPARE(f.window->delivered.size(), 6);
    // No file ever decoded, so the window has no front slide.
    QVERIFY(!f.window->HasFrontSlide());
}

void tst_SecondScreenHelper::oversizedImagesAreSkipped()
{
    // Caps each image read at 4096 bytes.
    TFixture f([](TSecondScreenOptions &o) { o.maxImageBytes = 4096; });
    const QString folder = f.folder(QStringLiteral("slides"));
    QImage noise(300, 300, QImage::Format_RGB32);
    // Noise keeps the PNG from compressing below the cap, which the size check after the save
    // confirms.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgb((x * 7919 + y * 104729) & 255, (x * y) & 255, (x ^ y) & 255));
    QVERIFY(noise.save(folder + QStringLiteral("/1-large.png")));
    QVERIFY(QFileInfo(folder + QStringLiteral("/1-large.png")).size() > 4096);
    TFixture::addImage(folder, QStringLiteral("2-small.png"));
    QVERIFY(f.startShow(folder, 1));
    // The window asks for the next slide at once: the large one is passed over again, and only ever.
    QTRY_VERIFY(f.window->delivered.size() >= 2);
    for (const QString &name : std::as_const(f.window->delivered))
        QCOMPARE(name, QStringLiteral("2-small.png"));
    // The small slide keeps its place in the folder, 2 of 2, though the first one was never shown.
    QCOMPARE(f.window->FrontSlideInfo(), QStringLiteral("[2/2]: 2-small.png"));
}

void tst_SecondScreenHelper::readImageFile_data()
{
    QTest::addColumn<QByteArray>("content"); // "<missing>" for no file
    QTest::addColumn<qint64>("cap");
    QTest::addColumn<QString>("error");
    // The cap is inclusive: 10 bytes under a cap of 10 are read, and 11 are refused.
    QTest::newRow("read whole") << QByteArray("0123456789") << qint64(10) << QString();
    QTest::newRow("missing") << QByteArray("<missing>") << qint64(10) << "File not found";
    QTest::newRow("empty") << QByteArray() << qint64(10) << "File is empty (0 bytes)";
    QTest::newRow("over the cap") << QByteArray("0123456789A") << qint64(10) << "File is too large";
}

void tst_SecondScreenHelper::readImageFile()
{
    QFETCH(QByteArray, content);
    QFETCH(qint64, cap);
    QFETCH(QString, error);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("slide.png"));
    if (content != "<missing>")
        TFixture::addFile(dir.path(), QStringLiteral("slide.png"), content);
    QByteArray bytes;
    QString why;
    // Returns true only on success, with the bytes filled in; on failure it gives the reason and
    // leaves the bytes empty.
    QCOMPARE(TSecondScreenWorkerThread::ReadImageFile(path, cap, &bytes, &why), error.isEmpty());
    QCOMPARE(why, error);
    QCOMPARE(bytes, error.isEmpty() ? content : QByteArray());
}

void tst_SecondScreenHelper::singleImageEndsTheWorker()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    TFixture::addImage(folder, QStringLiteral("only.png"));
    QVERIFY(f.startShow(folder, 1));
    // The single image is delivered once.
    QTRY_COMPARE(f.window->delivered, QStringList{"only.png"});
    // With one image the worker ends by itself after delivering it.
    QTRY_VERIFY(!f.helper->IsWorkerRunning());
    QVERIFY(!f.window->IsHoldTimerActive());
    // Ten seconds later nothing more has come, and the front is unchanged.
    f.clock->advance(10000);
    QCOMPARE(f.window->delivered, QStringList{"only.png"});
    QCOMPARE(f.window->FrontSlideInfo(), QStringLiteral("[1/1]: only.png"));
}

void tst_SecondScreenHelper::texts()
{
    // Formatting is applied before the fixture; the totals below expect two decimals and a comma
    // thousands separator.
    FormatSettings::ApplyFormatSettings(2);
    TFixture f;
    // With no name and no waiter, only the default header is shown.
    f.helper->ShowWelcome(QString(), QString());
    QCOMPARE(f.helper->HeaderText(), QStringLiteral("Welcome To Corvane RMS"));
    f.helper->ShowWelcome(QStringLiteral(" Olive & Ember "), QStringLiteral(" Layla "));
    // Both parts are trimmed, and the waiter line follows after CR LF.
    QCOMPARE(f.helper->HeaderText(), QStringLiteral("Welcome To Olive & Ember\r\nYou're being served by Layla"));
    // The texts are given before any window exists, and the helper keeps them.
    f.helper->ShowOrder(6, QString(), *TMoney::parse(QStringLiteral("12.5")));

    const QString folder = f.folder(QStringLiteral("slides"));
    TFixture::addImage(folder, QStringLiteral("1.png"));
    QVERIFY(f.startShow(folder));
    // A window made after the texts were given shows them.
    QCOMPARE(f.window->lbl_Header().Caption,
             QStringLiteral("Welcome To Olive & Ember\r\nYou're being served by Layla"));
    QCOMPARE(f.window->lbl_OrderKind().Caption, QStringLiteral("Delivery Companies"));
    // 12.5 prints as 12.50, followed by the trimmed currency symbol after one space.
    QCOMPARE(f.window->lbl_OrderTotal().Caption, QStringLiteral("Total: 12.50 SAR"));
    QVERIFY(!f.window->lbl_IdleFooter().Visible);

    // Kind 5 with a blank label falls back to Order, as in ResolveOrderKindLabel.
    f.helper->ShowOrder(5, QStringLiteral("  "), *TMoney::parse(QStringLiteral("1234.5")));
    QCOMPARE(f.window->lbl_OrderKind().Caption, QStringLiteral("Order"));
    QCOMPARE(f.window->lbl_OrderTotal().Caption, QStringLiteral("Total: 1,234.50 SAR"));
    f.helper->ShowIdle();
    QVERIFY(f.window->lbl_IdleFooter().Visible);
    QVERIFY(!f.window->lbl_OrderTotal().Visible);
    // Without a waiter the second header line is dropped.
    f.helper->ShowWelcome(QStringLiteral("Olive & Ember"), QString());
    QCOMPARE(f.window->lbl_Header().Caption, QStringLiteral("Welcome To Olive & Ember"));
}

void tst_SecondScreenHelper::refusesToStart()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    const QString empty = f.folder(QStringLiteral("empty"));
    TFixture::addImage(folder, QStringLiteral("1.png"));

    // Switched off: nothing, and no watch.
    f.screens->set({Main, Second});
    f.helper->SaveSettingsToRegistry(false, folder, 5);
    QVERIFY(!f.helper->StartOrRefresh());
    // When switched off, not even the monitor watch starts.
    QVERIFY(!f.helper->IsWatching());
    // No images.
    f.helper->SaveSettingsToRegistry(true, empty, 5);
    // Switched on, but with no images in the folder no window is made.
    QVERIFY(!f.helper->StartOrRefresh());
    QVERIFY(!f.window);
    // Adding images later is picked up by the next start.
    QVERIFY(f.startShow(folder));
    QVERIFY(f.window->isVisible());
    // Switched off again: the window goes.
    f.helper->SaveSettingsToRegistry(false, folder, 5);
    // The window object stays but is hidden.
    QVERIFY(!f.helper->StartOrRefresh());
    QVERIFY(!f.window->isVisible());
}

void tst_SecondScreenHelper::inertAfterShutdown()
{
    TFixture f;
    const QString folder = f.folder(QStringLiteral("slides"));
    TFixture::addImage(folder, QStringLiteral("1.png"));
    TFixture::addImage(folder, QStringLiteral("2.png"));
    QVERIFY(f.startShow(folder));
    QTRY_VERIFY(f.window->HasFrontSlide());
    // Shutdown hides the window and stops the worker, and from then on the helper does nothing.
    f.helper->Shutdown();
    QVERIFY(f.helper->IsShuttingDown());
    QVERIFY(!f.window->isVisible());
    QVERIFY(!f.helper->IsWorkerRunning());
    QVERIFY(!f.helper->StartOrRefresh());
    // Order texts after shutdown do not reach the window, which still shows the idle footer.
    f.helper->ShowOrder(1, QString(), *TMoney::parse(QStringLiteral("5")));
    QVERIFY(f.window->lbl_IdleFooter().Visible);
    // A second monitor after shutdown starts nothing and leaves no timer running.
    f.screens->set({Main, Second});
    f.clock->advance(5000);
    QVERIFY(!f.helper->IsShowing());
    QCOMPARE(f.clock->activeTimers(), 0);
}

QTEST_MAIN(tst_SecondScreenHelper)
#include "tst_secondscreenhelper.moc"
