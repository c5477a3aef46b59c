// The second screen controller: the slideshow settings, their check, the monitor watch and the worker that feeds the
// second screen window.
#pragma once

#include "core/Money.h"
#include "displays/DisplayClock.h"
#include "displays/SecondScreenUnit.h"

#include <QFileInfo>
#include <QList>
#include <QLoggingCategory>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <memory>

Q_DECLARE_LOGGING_CATEGORY(lcSecondScreen)

// One monitor of the desktop, in the desktop's coordinates.
struct TMonitorInfo {
    QRect Geometry;
    bool Primary = false;
    QPointer<QScreen> Screen; // null for a monitor that tests make up
};

// Where the second screen learns which monitors there are and when they change. The terminal's follows
// the application's screens; tests play monitors being plugged in and out.
class TScreenProvider : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QList<TMonitorInfo> monitors() const = 0;

Q_SIGNALS:
    // A monitor was added, removed or moved, or the primary one changed.
    void displayChanged();
};

// The application's screens (none without a GUI application).
class TGuiScreenProvider : public TScreenProvider
{
    Q_OBJECT
public:
    explicit TGuiScreenProvider(QObject *parent = nullptr);
    QList<TMonitorInfo> monitors() const override;

private:
    void watch(QScreen *screen);
};

// What Validate finds: the monitors, the folder, the interval and the images in show order, with the texts
// of the settings form.
struct TSecondScreenValidationResult {
    bool IsValid = false;
    bool HasSecondMonitor = false;
    bool CanRunShow = false;
    bool FolderExists = false;
    int MonitorCount = 0;
    int SecondMonitorLeft = 0;
    int SecondMonitorTop = 0;
    int SecondMonitorWidth = 0;
    int SecondMonitorHeight = 0;
    QString NormalizedFolder;
    int IntervalSec = 0;
    int ValidImageCount = 0;
    int SkippedFileCount = 0;
    QStringList ImageFiles; // full paths, in show order
    QString StatusSummary;
    QString DetailedReport;
};

// The second monitor as the controller chooses it.
struct TSecondMonitor {
    bool Found = false;
    int MonitorCount = 0; // monitors of at least 200 x 200 pixels
    TMonitorInfo Monitor;
};

// One image read by a worker, on its way to the window.
struct TSecondScreenSlide {
    int Index = 0; // from 1
    int Total = 0;
    bool First = false;
    QByteArray Bytes;
    QString Path;
    qint64 Revision = 0;
};

namespace SecondScreen {
class WakeEvent;
struct RunGate;
} // namespace SecondScreen

// How the second screen is set up; the defaults are the terminal's own.
struct TSecondScreenOptions {
    // The monitors; null: the application's screens.
    std::shared_ptr<TScreenProvider> screens;
    // The timers of the window and of the monitor watch; null: Qt's.
    std::shared_ptr<TDisplayClock> clock;
    // Creates the window at the first show; empty: TSecondScreenForm.
    std::function<std::unique_ptr<TSecondScreenForm>(const std::shared_ptr<TDisplayClock> &clock)> createWindow;
    // The restaurant's primary currency symbol, shown after the order total.
    std::function<QString()> currencySymbol;
    // An image file larger than this is skipped rather than read into memory.
    qint64 maxImageBytes = 48LL * 1024 * 1024;
    int debounceMs = 800;
    int pollMs = 1500;
    // How long to wait before trying again when no image could be read, or none of a whole cycle decoded;
    // negative: the slide interval.
    int retryWaitMs = -1;
    // Told on the worker's thread, with the run's revision, once a slide is on its way to the main thread: for a
    // test that acts while one is.
    std::function<void(qint64 revision)> slideQueued;
};

// Reads the images of one slideshow run, one at a time, and hands each to the controller. It belongs to
// the run of its revision: once the controller starts another run (or stops), it neither reads nor
// delivers any more. It never touches the window.
class TSecondScreenWorkerThread : public QThread
{
    Q_OBJECT
public:
    using TDeliver = std::function<void(TSecondScreenSlide slide)>;
    TSecondScreenWorkerThread(QStringList AImageFiles, int AIntervalSec, qint64 ARevision,
                              std::shared_ptr<SecondScreen::WakeEvent> AWakeEvent,
                              std::shared_ptr<SecondScreen::RunGate> gate, TDeliver deliver, qint64 maxImageBytes,
                              int retryWaitMs);
    ~TSecondScreenWorkerThread() override;

    qint64 Revision() const { return m_revision; }
    // Reads a whole file of at most maxBytes; false with the reason ("File not found", "File is empty (0 bytes)",
    // "File is too large", or the read error).
    static bool ReadImageFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error);

protected:
    void run() override;

private:
    bool isCurrent() const;

    const QStringList m_imageFiles;
    const int m_intervalSec;
    const qint64 m_revision;
    const std::shared_ptr<SecondScreen::WakeEvent> m_wakeEvent;
    const std::shared_ptr<SecondScreen::RunGate> m_gate;
    const TDeliver m_deliver;
    const qint64 m_maxImageBytes;
    const int m_retryWaitMs;
};

// The controller of the second screen: keeps the "Images Display" settings, checks them (the settings
// form's status texts), chooses the monitor, watches monitors come and go (800 ms after the last change,
// and a poll every 1500 ms), creates and places the window, feeds it slides through one worker per run
// and passes it the welcome, idle and order texts. Main thread only; after Shutdown every method is inert.
class TSecondScreenHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr int DefaultSecondsToSwitch = 5;

    // `settingsFileName`: the station's settings file (empty: the user's).
    explicit TSecondScreenHelper(const QString &settingsFileName = QString(), TSecondScreenOptions options = {},
                                 QObject *parent = nullptr);
    ~TSecondScreenHelper() override;

    // ---- Class functions
    // The trimmed folder with a trailing separator; empty stays empty.
    static QString NormalizeFolderPath(const QString &AFolder);
    // <= 0 gives 5, above 60 gives 60.
    static int ClampInterval(int AIntervalSec);
    static bool IsSupportedImageExtension(const QString &AFileName);
    // A regular, visible, non-empty file that opens for reading.
    static bool IsReadableImageFile(const QString &AFilePath, const QFileInfo &AFindData);
    // The trimmed description, or the kind's own name, or "Order".
    static QString ResolveOrderKindLabel(int AOrderKindId, const QString &AOrderKindDesc);
    // File names in logical order: runs of digits compared as numbers, letters without regard to case.
    static int CompareLogical(QStringView a, QStringView b);
    // Where the slides are looked for when nothing is set: "CorvaneSlides" in the user's pictures folder.
    static QString DefaultImagesFolder();
    // The second monitor among `monitors` (those under 200 pixels either way do not count).
    static TSecondMonitor FindSecondMonitor(const QList<TMonitorInfo> &monitors);

    // ---- Settings
    bool UseImagesDisplay() const { return m_useImagesDisplay; }
    QString ImagesFolder() const { return m_imagesFolder; }
    int SecondsToSwitch() const { return m_secondsToSwitch; }
    // The defaults, then whatever the "Images Display" key holds; errors leave the defaults.
    void LoadSettingsFromRegistry();
    // Keeps the three values (folder normalised, interval clamped) and writes them; false with `error` when
    // the settings file could not be written.
    bool SaveSettingsToRegistry(bool AUseImagesDisplay, const QString &AImagesFolder, int ASecondsToSwitch,
                                QString *error = nullptr);

    TSecondScreenValidationResult Validate(const QString &AFolder, int AIntervalSec) const;
    TSecondScreenValidationResult ValidateCurrentSettings() const;

    // ---- The show
    // (Re)starts the slideshow; true when it runs on a second monitor.
    bool StartOrRefresh();
    void StopShow(bool AHideWindow);
    void Shutdown();

    // ---- Texts
    void ShowWelcome(const QString &ARestaurantNamePL, const QString &AWaiterName);
    void ShowIdle();
    void ShowOrder(const QString &AOrderKind, TMoney AValueNet);
    void ShowOrder(int AOrderKindId, const QString &AOrderKindDesc, TMoney AValueNet);
    // "Welcome To <name>", with the waiter on a second line.
    QString HeaderText() const;
    // "Total: 1,234.50 SAR".
    QString OrderTotalText(TMoney AValueNet) const;

    // ---- State
    bool IsShowing() const { return m_isShowing; }
    bool IsShuttingDown() const { return m_shuttingDown; }
    QRect ActiveMonitorRect() const { return m_activeMonitorRect; }
    TSecondScreenForm *Window() const { return m_window.get(); }
    TSecondMonitor SecondMonitor() const;
    qint64 RunRevision() const;
    bool IsWorkerRunning() const;
    bool IsWatching() const;

private:
    void onDisplayChanged();
    void CheckTopology();
    void startRun(const QStringList &files, int intervalSec);
    void stopRun();
    void deliverSlide(const TSecondScreenSlide &slide);
    void wakeWorker();
    void refreshWindowTexts();
    int retryWaitMs() const;

    QString m_settingsFileName;
    TSecondScreenOptions m_options;
    std::shared_ptr<TScreenProvider> m_screens;
    std::shared_ptr<TDisplayClock> m_clock;

    bool m_useImagesDisplay = false;
    QString m_imagesFolder;
    int m_secondsToSwitch = DefaultSecondsToSwitch;

    std::shared_ptr<SecondScreen::RunGate> m_gate;
    std::shared_ptr<SecondScreen::WakeEvent> m_wakeEvent;
    TSecondScreenWorkerThread *m_workerThread = nullptr;
    QObject *m_runContext = nullptr; // queued slides die with it
    int m_runIntervalSec = DefaultSecondsToSwitch;
    int m_decodeFailures = 0;

    bool m_shuttingDown = false;
    std::unique_ptr<TDisplayTimer> m_debounceTimer;
    std::unique_ptr<TDisplayTimer> m_pollTimer;
    std::unique_ptr<TDisplayTimer> m_retryTimer;
    bool m_checkingTopology = false;
    bool m_isShowing = false;
    bool m_lastTopologyHasSecond = false;
    QRect m_activeMonitorRect;

    QString m_restaurantNamePL;
    QString m_waiterName;
    bool m_hasActiveOrder = false;
    QString m_activeOrderKind;
    TMoney m_activeOrderValueNet;

    std::unique_ptr<TSecondScreenForm> m_window;
};
