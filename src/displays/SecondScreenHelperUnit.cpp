/*
 * Runs an image slideshow on a second monitor. The controller validates the folder, picks a
 * non-primary monitor, shows the window and starts one worker thread per run. The worker reads the
 * files in turn and posts each slide's bytes to the main thread. Runs are numbered through a
 * shared RunGate; stopRun() raises the number and stops the WakeEvent, so the old worker quits and
 * its posted slides are dropped. The window requests slides by setting the WakeEvent, and
 * CheckTopology(), debounced and polled, starts, moves or stops the show as the second monitor
 * comes and goes.
 */
#include "displays/SecondScreenHelperUnit.h"

#include "core/FormatSettingsUnit.h"
#include "core/RegistrySettingsUnit.h"
#include "core/TerminalConstants.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMutexLocker>
#include <QStandardPaths>
#include <QWaitCondition>
#include <algorithm>

Q_LOGGING_CATEGORY(lcSecondScreen, "pelvoro.displays.secondscreen")

namespace SecondScreen {

// The wake event of one run (manual reset): set by the window's request for the next slide, by a failed
// decode and by stopping; reset by the worker before it hands over a slide. Stopping also marks it
// stopped for good, so a worker never sleeps through its end.
class WakeEvent
{
public:
    // stop() sets both flags, and Stopped takes precedence over Signaled.
    enum class Result { Signaled, TimedOut, Stopped };

    void set()
    {
        QMutexLocker lock(&m_mutex);
        m_signaled = true;
        m_changed.wakeAll();
    }
    void reset()
    {
        QMutexLocker lock(&m_mutex);
        m_signaled = false;
    }
    void stop()
    {
        QMutexLocker lock(&m_mutex);
        m_stopped = true;
        m_signaled = true;
        m_changed.wakeAll();
    }
    // Waits until set or stopped; timeoutMs < 0 waits without limit.
    Result wait(int timeoutMs)
    {
        QMutexLocker lock(&m_mutex);
        // The deadline is fixed once, so spurious wakeups do not restart the timeout.
        QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
        while (!m_signaled && !m_stopped) {
            // wait() returns false on timeout; the loop ends and the flags decide the result.
            if (!m_changed.wait(&m_mutex, deadline))
                break;
        }
        if (m_stopped)
            return Result::Stopped;
        return m_signaled ? Result::Signaled : Result::TimedOut;
    }

private:
    QMutex m_mutex;
    QWaitCondition m_changed;
    bool m_signaled = false;
    bool m_stopped = false;
};

// Which run is current; a worker checks it before every step, the controller raises it to end a run.
struct RunGate {
    // Mutable so that the const isCurrent() can lock it.
    mutable QMutex lock;
    // Raised by both startRun() and stopRun(), so a worker's revision stops matching as soon as
    // its run ends.
    qint64 revision = 0;
    bool shuttingDown = false;

    bool isCurrent(qint64 r) const
    {
        QMutexLocker locker(&lock);
        return !shuttingDown && revision == r;
    }
};

} // namespace SecondScreen

using SecondScreen::WakeEvent;

namespace {

// Monitors narrower or shorter than this many pixels are not counted.
constexpr int MinimumMonitorSide = 200;
// How many image names the report lists under its show order.
constexpr int ReportedImageNames = 10;

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

std::unique_ptr<TSettingsTree> openTree(const QString &fileName)
{
    // An empty file name uses TSettingsTree's default constructor.
    return fileName.isEmpty() ? std::make_unique<TSettingsTree>() : std::make_unique<TSettingsTree>(fileName);
}

} // namespace

// ---- The application's screens -----------------------------------------------------------------------

TGuiScreenProvider::TGuiScreenProvider(QObject *parent) : TScreenProvider(parent)
{
    // Without a QGuiApplication, no screens are watched, and monitors() returns an empty list.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen *screen) {
        // Screens added later get their geometry watched too.
        watch(screen);
        Q_EMIT displayChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, &TScreenProvider::displayChanged);
    connect(app, &QGuiApplication::primaryScreenChanged, this, &TScreenProvider::displayChanged);
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watch(screen);
}

void TGuiScreenProvider::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, this, &TScreenProvider::displayChanged);
}

QList<TMonitorInfo> TGuiScreenProvider::monitors() const
{
    QList<TMonitorInfo> result;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return result;
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The QScreen pointer is kept so the window can be moved onto that screen.
    for (QScreen *screen : screens)
        result.append({screen->geometry(), screen == primary, screen});
    return result;
}

// ---- The worker --------------------------------------------------------------------------------------

TSecondScreenWorkerThread::TSecondScreenWorkerThread(QStringList AImageFiles, int AIntervalSec, qint64 ARevision,
                                                     std::shared_ptr<WakeEvent> AWakeEvent,
                                                     std::shared_ptr<SecondScreen::RunGate> gate, TDeliver deliver,
                                                     qint64 maxImageBytes, int retryWaitMs)
    : m_imageFiles(std::move(AImageFiles)), m_intervalSec(TSecondScreenHelper::ClampInterval(AIntervalSec)),
      m_revision(ARevision), m_wakeEvent(std::move(AWakeEvent)), m_gate(std::move(gate)), m_deliver(std::move(deliver)),
      m_maxImageBytes(maxImageBytes), m_retryWaitMs(retryWaitMs)
{
    setObjectName(QStringLiteral("second screen worker"));
}

TSecondScreenWorkerThread::~TSecondScreenWorkerThread()
{
    // The interruption fails the worker's next isCurrent() check, and stop() ends any wait(). The
    // final wait() joins the thread before the members go away.
    requestInterruption();
    m_wakeEvent->stop();
    wait();
}

bool TSecondScreenWorkerThread::isCurrent() const
{
    // Both the thread's own interruption flag and the shared gate must still allow this run.
    return !isInterruptionRequested() && m_gate->isCurrent(m_revision);
}

bool TSecondScreenWorkerThread::ReadImageFile(const QString &path, qint64 maxBytes, QByteArray *bytes, QString *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        *error = QStringLiteral("File not found");
        return false;
    }
    // Checking the size first avoids opening a file already known to be too big.
    if (info.size() > maxBytes) {
        *error = QStringLiteral("File is too large");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    // The file may have grown since it was looked at: never more than the cap.
    *bytes = file.read(maxBytes + 1);
    // Reading one byte past the cap reveals a file that grew beyond maxBytes after the size check.
    if (bytes->size() > maxBytes) {
        bytes->clear();
        *error = QStringLiteral("File is too large");
        return false;
    }
    if (bytes->isEmpty()) {
        *error = file.error() == QFileDevice::NoError ? QStringLiteral("File is empty (0 bytes)") : file.errorString();
        return false;
    }
    return true;
}

void TSecondScreenWorkerThread::run()
{
    const int n = int(m_imageFiles.size());
    if (n == 0)
        return;
    // next is the index tried first in the following pass. first marks the slide that goes
    // straight to the foreground.
    int next = 0;
    bool first = true;
    for (;;) {
        if (!isCurrent())
            return;
        bool queued = false;
        // One pass tries each file at most once, from next onward with wrap-around: with n = 3 and
        // next = 2 the order is 2, 0, 1.
        for (int tries = 0; tries < n; ++tries) {
            if (!isCurrent())
                return;
            const int i = (next + tries) % n;
            const QString &path = m_imageFiles.at(i);
            QByteArray bytes;
            QString error;
            if (!ReadImageFile(path, m_maxImageBytes, &bytes, &error)) {
                qCDebug(lcSecondScreen).noquote() << "skipped" << path << ":" << error;
                continue;
            }
            // The next pass starts after the delivered file, not after any skipped ones.
            next = (i + 1) % n;
            if (isCurrent()) {
                // The reset comes before the hand-over, so a request made after this slide wakes
                // the next wait, while older requests are dropped.
                m_wakeEvent->reset();
                // Index is 1-based. The slide carries the run's revision so the main thread can
                // tell stale slides apart.
                m_deliver({i + 1, n, first, std::move(bytes), path, m_revision});
            }
            // first turns false even if the run ended before delivery; the loop then returns at
            // its next check.
            first = false;
            queued = true;
            break;
        }
        if (queued) {
            // A single image stays on screen.
            if (n < 2)
                return;
            // An unlimited wait cannot time out, so any result but Signaled means the run was
            // stopped.
            if (m_wakeEvent->wait(-1) != WakeEvent::Result::Signaled || !isCurrent())
                return;
        } else {
            // Nothing could be read: try the same images again after the interval. A request for a slide
            // meanwhile is answered by that next pass, so it does not cut the wait short.
            m_wakeEvent->reset();
            // A non-negative retryWaitMs from the options replaces the interval.
            const int waitMs = m_retryWaitMs >= 0 ? m_retryWaitMs : m_intervalSec * 1000;
            // Both a timeout and a signal lead to a new pass over the files.
            if (m_wakeEvent->wait(waitMs) == WakeEvent::Result::Stopped)
                return;
        }
    }
}

// ---- The controller ----------------------------------------------------------------------------------

TSecondScreenHelper::TSecondScreenHelper(const QString &settingsFileName, TSecondScreenOptions options, QObject *parent)
    : QObject(parent), m_settingsFileName(settingsFileName), m_options(std::move(options)),
      m_gate(std::make_shared<SecondScreen::RunGate>())
{
    setObjectName(QStringLiteral("TSecondScreenHelper"));
    // Injected providers and clocks replace the GUI screens and Qt's timers, for example for
    // offscreen runs.
    m_screens = m_options.screens ? m_options.screens : std::make_shared<TGuiScreenProvider>();
    m_clock = m_options.clock ? m_options.clock : TDisplayClock::system();
    m_imagesFolder = DefaultImagesFolder();

    // All three timers come from the same clock, so a manual clock drives debounce, polling and
    // retries alike.
    m_debounceTimer = m_clock->createTimer();
    m_debounceTimer->setSingleShot(true);
    // Single-shot: each display change restarts it, and only the last change in a burst leads to a
    // check.
    m_debounceTimer->setCallback([this] { CheckTopology(); });
    m_pollTimer = m_clock->createTimer();
    // Repeating, so the topology is also checked when no change signal arrives.
    m_pollTimer->setCallback([this] { CheckTopology(); });
    m_retryTimer = m_clock->createTimer();
    m_retryTimer->setSingleShot(true);
    // Wakes the worker once a whole cycle of images has failed to decode.
    m_retryTimer->setCallback([this] { wakeWorker(); });
    connect(m_screens.get(), &TScreenProvider::displayChanged, this, &TSecondScreenHelper::onDisplayChanged);
}

TSecondScreenHelper::~TSecondScreenHelper()
{
    // Shutdown() stops the worker and hides the window first. Clearing the callbacks then keeps
    // any timer from reaching this object during teardown. The window goes before the remaining
    // members.
    Shutdown();
    m_debounceTimer->setCallback(nullptr);
    m_pollTimer->setCallback(nullptr);
    m_retryTimer->setCallback(nullptr);
    m_window.reset();
}

QString TSecondScreenHelper::NormalizeFolderPath(const QString &AFolder)
{
    // A whitespace-only folder becomes empty, which Validate() reports as not specified.
    QString folder = AFolder.trimmed();
    if (folder.isEmpty())
        return folder;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

int TSecondScreenHelper::ClampInterval(int AIntervalSec)
{
    // Zero or less gives the default, and more than 60 is capped: 90 becomes 60, while 30 stays
    // 30.
    if (AIntervalSec <= 0)
        return DefaultSecondsToSwitch;
    return std::min(AIntervalSec, 60);
}

bool TSecondScreenHelper::IsSupportedImageExtension(const QString &AFileName)
{
    // The suffix is lowered, so "Photo.JPG" counts.
    const QString suffix = QFileInfo(AFileName).suffix().toLower();
    return suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") || suffix == QLatin1String("png") ||
           suffix == QLatin1String("bmp");
}

bool TSecondScreenHelper::IsReadableImageFile(const QString &AFilePath, const QFileInfo &AFindData)
{
    // Devices, pipes and sockets count as system entries: opening a pipe could block for ever.
    if (AFindData.isHidden() || AFindData.isDir() || !AFindData.isFile() || AFindData.size() == 0)
        return false;
    QFile file(AFilePath);
    // Readability is checked only by opening the file, not by decoding it.
    return file.open(QIODevice::ReadOnly);
}

QString TSecondScreenHelper::ResolveOrderKindLabel(int AOrderKindId, const QString &AOrderKindDesc)
{
    // A non-blank description wins over the id.
    const QString desc = AOrderKindDesc.trimmed();
    if (!desc.isEmpty())
        return desc;
    switch (AOrderKindId) {
    case TOrderKind::DineIn:
        return QStringLiteral("Dine-In");
    case TOrderKind::Takeaway:
        return QStringLiteral("Takeaway");
    case TOrderKind::DirectDelivery:
        return QStringLiteral("Direct Delivery");
    case TOrderKind::DeliveryCompany:
        return QStringLiteral("Delivery Companies");
    default:
        return QStringLiteral("Order");
    }
}

int TSecondScreenHelper::CompareLogical(QStringView a, QStringView b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        // Runs of ASCII digits compare by value; all other characters compare one UTF-16 unit at a
        // time after case folding.
        if (isAsciiDigit(a[i]) && isAsciiDigit(b[j])) {
            qsizetype si = i;
            while (i < a.size() && isAsciiDigit(a[i]))
                ++i;
            qsizetype sj = j;
            while (j < b.size() && isAsciiDigit(b[j]))
                ++j;
            // Compared as numbers of any length: leading zeros dropped, then the longer is the larger.
            QStringView ra = a.mid(si, i - si);
            QStringView rb = b.mid(sj, j - sj);
            while (ra.size() > 1 && ra.front() == u'0')
                ra = ra.mid(1);
            while (rb.size() > 1 && rb.front() == u'0')
                rb = rb.mid(1);
            // Example: "img2" vs "img10" gives the runs "2" and "10". The shorter one is smaller,
            // so the result is -1. The runs of "img007" and "img7" are equal here, so the loop
            // goes on.
            if (ra.size() != rb.size())
                return ra.size() < rb.size() ? -1 : 1;
            if (const int c = ra.compare(rb); c != 0)
                return c < 0 ? -1 : 1;
            continue;
        }
        const char16_t ca = a[i].toCaseFolded().unicode();
        const char16_t cb = b[j].toCaseFolded().unicode();
        if (ca != cb)
            return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    // When one string runs out first, it is the smaller; "img007" and "img7" compare as 0.
    const bool aDone = i >= a.size();
    const bool bDone = j >= b.size();
    if (aDone && bDone)
        return 0;
    return aDone ? -1 : 1;
}

QString TSecondScreenHelper::DefaultImagesFolder()
{
    // Falls back to ~/Pictures when Qt knows no pictures location; the slides sit in a fixed
    // subfolder below it.
    QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (pictures.isEmpty())
        pictures = QDir::homePath() + QStringLiteral("/Pictures");
    return NormalizeFolderPath(pictures + QStringLiteral("/CorvaneSlides"));
}

TSecondMonitor TSecondScreenHelper::FindSecondMonitor(const QList<TMonitorInfo> &monitors)
{
    QList<TMonitorInfo> counted;
    for (const TMonitorInfo &m : monitors) {
        if (m.Geometry.width() >= MinimumMonitorSide && m.Geometry.height() >= MinimumMonitorSide)
            counted.append(m);
    }
    TSecondMonitor result;
    result.MonitorCount = int(counted.size());
    // With fewer than two counted monitors, Found stays false, but MonitorCount still holds the
    // count.
    if (counted.size() < 2)
        return result;
    result.Found = true;
    const auto nonPrimary =
        std::find_if(counted.cbegin(), counted.cend(), [](const TMonitorInfo &m) { return !m.Primary; });
    // The first non-primary monitor wins; if every counted monitor is primary, the second counted
    // one is used.
    result.Monitor = nonPrimary != counted.cend() ? *nonPrimary : counted.at(1);
    return result;
}

TSecondMonitor TSecondScreenHelper::SecondMonitor() const
{
    return FindSecondMonitor(m_screens->monitors());
}

// ---- Settings ----------------------------------------------------------------------------------------

void TSecondScreenHelper::LoadSettingsFromRegistry()
{
    // Defaults are set first, so a missing group or key leaves them in place.
    m_useImagesDisplay = false;
    m_imagesFolder = DefaultImagesFolder();
    m_secondsToSwitch = DefaultSecondsToSwitch;
    const std::unique_ptr<TSettingsTree> tree = openTree(m_settingsFileName);
    if (!tree->hasKey(TSettingGroup::ImagesDisplay))
        return;
    m_useImagesDisplay = tree->isOn(TSetting::UseImagesDisplay);
    bool ok = false;
    const int seconds = tree->number(TSetting::SecondsToSwitch, &ok);
    // A value that is not a number still goes through ClampInterval(); ok only decides the
    // warning.
    m_secondsToSwitch = ClampInterval(seconds);
    if (!ok)
        qCWarning(lcSecondScreen) << "SecondsToSwitch is not a number of seconds; 5 is used";
    if (tree->has(TSetting::ImagesFolder))
        m_imagesFolder = NormalizeFolderPath(tree->text(TSetting::ImagesFolder));
}

bool TSecondScreenHelper::SaveSettingsToRegistry(bool AUseImagesDisplay, const QString &AImagesFolder,
                                                 int ASecondsToSwitch, QString *error)
{
    // The members take the new values even if writing fails.
    m_useImagesDisplay = AUseImagesDisplay;
    m_imagesFolder = NormalizeFolderPath(AImagesFolder);
    m_secondsToSwitch = ClampInterval(ASecondsToSwitch);
    const std::unique_ptr<TSettingsTree> tree = openTree(m_settingsFileName);
    QString why;
    // && stops at the first failed write. why then holds that failure, and earlier writes stay
    // written.
    const bool written = tree->set(TSetting::UseImagesDisplay, m_useImagesDisplay ? 1 : 0, &why) &&
                         tree->set(TSetting::SecondsToSwitch, m_secondsToSwitch, &why) &&
                         tree->set(TSetting::ImagesFolder, m_imagesFolder, &why);
    if (!written)
        qCWarning(lcSecondScreen).noquote() << "the images display settings were not written:" << why;
    if (error)
        *error = written ? QString() : why;
    return written;
}

TSecondScreenValidationResult TSecondScreenHelper::Validate(const QString &AFolder, int AIntervalSec) const
{
    TSecondScreenValidationResult r;
    // Monitor details are filled in even when the folder check fails, so the report can show both.
    const TSecondMonitor second = SecondMonitor();
    r.MonitorCount = second.MonitorCount;
    r.HasSecondMonitor = second.Found;
    if (second.Found) {
        r.SecondMonitorLeft = second.Monitor.Geometry.left();
        r.SecondMonitorTop = second.Monitor.Geometry.top();
        r.SecondMonitorWidth = second.Monitor.Geometry.width();
        r.SecondMonitorHeight = second.Monitor.Geometry.height();
    }
    r.NormalizedFolder = NormalizeFolderPath(AFolder);
    r.IntervalSec = AIntervalSec;
    r.FolderExists = !r.NormalizedFolder.isEmpty() && QFileInfo(r.NormalizedFolder).isDir();

    if (r.FolderExists) {
        struct TFound {
            QString name;
            QString path;
        };
        QList<TFound> found;
        // Hidden and system entries are listed too, so they count among the skipped files.
        const QFileInfoList entries =
            QDir(r.NormalizedFolder)
                .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &entry : entries) {
            if (entry.isDir())
                continue;
            const QString path = r.NormalizedFolder + entry.fileName();
            // Every entry that is not a directory counts either as an image or as skipped.
            if (!IsSupportedImageExtension(entry.fileName()) || !IsReadableImageFile(path, entry)) {
                ++r.SkippedFileCount;
                continue;
            }
            found.append({entry.fileName(), path});
        }
        // Logical name order comes first. Case-insensitive paths, then exact paths, break ties, so
        // names like "a01" and "a1" that compare equal still sort the same way each time.
        std::sort(found.begin(), found.end(), [](const TFound &x, const TFound &y) {
            if (const int c = CompareLogical(x.name, y.name); c != 0)
                return c < 0;
            if (const int c = x.path.compare(y.path, Qt::CaseInsensitive); c != 0)
                return c < 0;
            return x.path < y.path;
        });
        for (const TFound &f : found)
            r.ImageFiles.append(f.path);
    }
    r.ValidImageCount = int(r.ImageFiles.size());
    // IntervalSec is not clamped here, so a value of 0 or less fails validation.
    r.IsValid = r.FolderExists && r.IntervalSec > 0 && r.ValidImageCount > 0;
    // CanRunShow also needs a second monitor; IsValid does not.
    r.CanRunShow = r.IsValid && r.HasSecondMonitor;

    // The summary names the first failing check, in this order.
    if (!r.FolderExists)
        r.StatusSummary = QStringLiteral("Folder not found");
    else if (r.IntervalSec <= 0)
        r.StatusSummary = QStringLiteral("Invalid interval");
    else if (r.ValidImageCount == 0)
        r.StatusSummary = QStringLiteral("0 images found");
    else if (r.HasSecondMonitor)
        r.StatusSummary = QStringLiteral("OK: %1 img(s), Mon 2").arg(r.ValidImageCount);
    else
        r.StatusSummary = QStringLiteral("OK: %1 img(s) (1 Mon)").arg(r.ValidImageCount);

    QStringList lines;
    if (r.CanRunShow)
        lines << QStringLiteral("Verdict: READY TO RUN");
    else if (r.IsValid)
        lines << QStringLiteral("Verdict: VALID IMAGES, WAITING FOR 2ND MONITOR");
    else
        lines << QStringLiteral("Verdict: VALIDATION FAILED");
    lines << QString();
    if (r.HasSecondMonitor) {
        lines << QStringLiteral("Monitors: %1 detected - Monitor 2 at (%2, %3), %4x%5")
                     .arg(r.MonitorCount)
                     .arg(r.SecondMonitorLeft)
                     .arg(r.SecondMonitorTop)
                     .arg(r.SecondMonitorWidth)
                     .arg(r.SecondMonitorHeight);
    } else {
        lines << QStringLiteral("Monitors: %1 detected (Second screen requires MonitorCount > 1)").arg(r.MonitorCount);
    }
    if (r.NormalizedFolder.isEmpty())
        lines << QStringLiteral("Folder: (Not specified)");
    else if (r.FolderExists)
        lines << QStringLiteral("Folder: OK (") + r.NormalizedFolder + QLatin1Char(')');
    else
        lines << QStringLiteral("Folder: NOT FOUND (") + r.NormalizedFolder + QLatin1Char(')');
    if (r.IntervalSec > 0)
        lines << QStringLiteral("Interval: %1 second(s)").arg(r.IntervalSec);
    else
        lines << QStringLiteral("Interval: INVALID (%1 second(s); must be >= 1)").arg(r.IntervalSec);
    lines << QStringLiteral("Images: %1 valid (.jpg/.jpeg/.png/.bmp), %2 skipped")
                 .arg(r.ValidImageCount)
                 .arg(r.SkippedFileCount);
    if (r.ValidImageCount > 0) {
        lines << QString() << QStringLiteral("Show Order:");
        // Only the first ReportedImageNames names are listed; the rest are only counted.
        for (int i = 0; i < std::min<int>(ReportedImageNames, r.ValidImageCount); ++i)
            lines << QStringLiteral("  %1. %2").arg(i + 1).arg(QFileInfo(r.ImageFiles.at(i)).fileName());
        if (r.ValidImageCount > ReportedImageNames)
            lines << QStringLiteral("  ... and %1 more").arg(r.ValidImageCount - ReportedImageNames);
    }
    QString report = lines.join(QLatin1Char('\n'));
    // Trailing whitespace, including any blank last lines, is removed.
    while (!report.isEmpty() && report.back().isSpace())
        report.chop(1);
    r.DetailedReport = report;
    return r;
}

TSecondScreenValidationResult TSecondScreenHelper::ValidateCurrentSettings() const
{
    return Validate(m_imagesFolder, m_secondsToSwitch);
}

// ---- The show ----------------------------------------------------------------------------------------

bool TSecondScreenHelper::StartOrRefresh()
{
    // Nothing starts during shutdown or while Qt is closing down.
    if (m_shuttingDown || QCoreApplication::closingDown())
        return false;
    // Any running show stops first, so each call starts a fresh run.
    StopShow(true);
    // With the display turned off, watching stops too and the remembered topology is cleared.
    if (!m_useImagesDisplay) {
        m_debounceTimer->stop();
        m_pollTimer->stop();
        m_lastTopologyHasSecond = false;
        return false;
    }
    // Polling runs whenever the display is on, even if no show can start yet, so a second monitor
    // that appears later is noticed.
    if (!m_pollTimer->isActive())
        m_pollTimer->start(m_options.pollMs);
    const TSecondScreenValidationResult v = ValidateCurrentSettings();
    // Recorded before the checks below, so CheckTopology() compares against this state even when
    // no show starts.
    m_lastTopologyHasSecond = v.HasSecondMonitor;
    if (!v.HasSecondMonitor || !v.CanRunShow)
        return false;
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return false;

    // The window is created once and reused across runs. A createWindow option replaces the
    // default form, and a null result ends the start.
    if (!m_window) {
        m_window =
            m_options.createWindow ? m_options.createWindow(m_clock) : std::make_unique<TSecondScreenForm>(m_clock);
        if (!m_window)
            return false;
    }
    m_activeMonitorRect = QRect(v.SecondMonitorLeft, v.SecondMonitorTop, v.SecondMonitorWidth, v.SecondMonitorHeight);
    if (QScreen *screen = SecondMonitor().Monitor.Screen)
        m_window->setScreen(screen);
    m_window->PlaceOnMonitor(v.SecondMonitorLeft, v.SecondMonitorTop, v.SecondMonitorWidth, v.SecondMonitorHeight);
    m_window->SetSlideIntervalSeconds(m_secondsToSwitch);
    // The window's request for the next slide wakes the worker.
    m_window->OnNeedBackSlide = [this] { wakeWorker(); };
    refreshWindowTexts();
    m_window->ShowWithoutFocus();
    m_isShowing = true;
    // The worker starts last, once the window is visible, because deliverSlide() drops slides
    // while the window is hidden or not showing.
    startRun(v.ImageFiles, m_secondsToSwitch);
    return true;
}

void TSecondScreenHelper::StopShow(bool AHideWindow)
{
    // m_isShowing turns false before the worker stops, so wakeWorker() and deliverSlide() ignore
    // the ending run.
    m_isShowing = false;
    m_activeMonitorRect = QRect();
    stopRun();
    if (AHideWindow && m_window) {
        m_window->OnNeedBackSlide = nullptr;
        if (m_window->isVisible())
            m_window->hide();
        // The slide is cleared only when hiding; StopShow(false) keeps the window and its slide.
        m_window->ClearSlide();
    }
}

void TSecondScreenHelper::Shutdown()
{
    // Repeat calls do nothing; the destructor calls this as well.
    if (m_shuttingDown)
        return;
    m_shuttingDown = true;
    {
        QMutexLocker lock(&m_gate->lock);
        // Set under the gate lock, so the worker sees it at its next isCurrent() check, whatever
        // its revision.
        m_gate->shuttingDown = true;
    }
    m_debounceTimer->stop();
    m_pollTimer->stop();
    StopShow(true);
}

void TSecondScreenHelper::startRun(const QStringList &files, int intervalSec)
{
    // An empty list returns before stopRun(), so any current run goes on.
    if (m_shuttingDown || files.isEmpty())
        return;
    stopRun();
    qint64 revision = 0;
    {
        QMutexLocker lock(&m_gate->lock);
        // The new revision is the one the worker and its slides carry.
        revision = ++m_gate->revision;
    }
    m_wakeEvent = std::make_shared<WakeEvent>();
    // Parented to this helper, so it is deleted with the helper at the latest.
    m_runContext = new QObject(this);
    m_runIntervalSec = ClampInterval(intervalSec);
    m_decodeFailures = 0;
    // The worker hands slides to the main thread through the run's own object: its calls still queued
    // when the run stops are dropped with it.
    QObject *context = m_runContext;
    auto deliver = [this, context, queued = m_options.slideQueued](TSecondScreenSlide slide) {
        const qint64 revision = slide.Revision;
        // Posted to the context object's thread, the main thread, with the slide moved into the
        // call.
        QMetaObject::invokeMethod(
            context, [this, slide = std::move(slide)] { deliverSlide(slide); }, Qt::QueuedConnection);
        if (queued)
            queued(revision);
    };
    m_workerThread = new TSecondScreenWorkerThread(files, m_runIntervalSec, revision, m_wakeEvent, m_gate,
                                                   std::move(deliver), m_options.maxImageBytes, m_options.retryWaitMs);
    m_workerThread->start();
}

void TSecondScreenHelper::stopRun()
{
    TSecondScreenWorkerThread *worker = nullptr;
    {
        QMutexLocker lock(&m_gate->lock);
        // Raising the revision fails the old run's isCurrent() checks; the pointer is taken under
        // the same lock.
        ++m_gate->revision;
        worker = std::exchange(m_workerThread, nullptr);
    }
    m_retryTimer->stop();
    // Stopping the wake event releases a worker blocked in wait(), so deleting it does not hang.
    if (m_wakeEvent)
        m_wakeEvent->stop();
    // The worker never blocks on the main thread, so waiting for it is short (one file read at most).
    delete worker;
    delete std::exchange(m_runContext, nullptr);
    m_wakeEvent.reset();
    // Each run starts with no decode failures.
    m_decodeFailures = 0;
}

qint64 TSecondScreenHelper::RunRevision() const
{
    QMutexLocker lock(&m_gate->lock);
    return m_gate->revision;
}

bool TSecondScreenHelper::IsWorkerRunning() const
{
    return m_workerThread && m_workerThread->isRunning();
}

bool TSecondScreenHelper::IsWatching() const
{
    return m_pollTimer->isActive();
}

int TSecondScreenHelper::retryWaitMs() const
{
    // Same rule as the worker's retry wait, but with the run's clamped interval.
    return m_options.retryWaitMs >= 0 ? m_options.retryWaitMs : m_runIntervalSec * 1000;
}

void TSecondScreenHelper::wakeWorker()
{
    // Outside a show, or with no run, nothing is set.
    if (m_isShowing && m_wakeEvent)
        m_wakeEvent->set();
}

void TSecondScreenHelper::deliverSlide(const TSecondScreenSlide &slide)
{
    // Slides of an ended run, or slides arriving while the window is hidden or missing, are
    // dropped.
    if (m_shuttingDown || QCoreApplication::closingDown() || !m_gate->isCurrent(slide.Revision) || !m_isShowing ||
        !m_window || !m_window->isVisible())
        return;
    // The first slide of a run goes straight to the foreground; later ones are preloaded behind
    // it.
    const bool shown = slide.First
                           ? m_window->LoadInitialForegroundSlide(slide.Bytes, slide.Path, slide.Index, slide.Total)
                           : m_window->PreloadBackSlide(slide.Bytes, slide.Path, slide.Index, slide.Total);
    if (shown) {
        m_decodeFailures = 0;
        return;
    }
    qCDebug(lcSecondScreen).noquote() << "could not decode" << slide.Path;
    // The next image at once, until a whole cycle failed to decode: then the interval passes first, so a
    // folder of broken images never keeps the worker and the main thread busy.
    if (++m_decodeFailures < slide.Total) {
        // Example: Total 3. Failures 1 and 2 wake the worker at once; the third resets the count
        // and starts the retry timer.
        wakeWorker();
    } else {
        m_decodeFailures = 0;
        m_retryTimer->start(retryWaitMs());
    }
}

// ---- The monitor watch -------------------------------------------------------------------------------

void TSecondScreenHelper::onDisplayChanged()
{
    // Each change restarts the single-shot debounce; changes are ignored while the display is off.
    if (m_useImagesDisplay && !m_shuttingDown)
        m_debounceTimer->start(m_options.debounceMs);
}

void TSecondScreenHelper::CheckTopology()
{
    // m_checkingTopology stops a nested call from running while a check is in progress.
    if (m_shuttingDown || m_checkingTopology || QCoreApplication::closingDown() || !m_useImagesDisplay)
        return;
    m_checkingTopology = true;
    const TSecondMonitor second = SecondMonitor();
    // Losing the monitor while showing stops the show. A newly found monitor starts it. While the
    // show goes on, the window moves when the monitor's rectangle changed.
    if (m_isShowing && !second.Found) {
        StopShow(true);
    } else if (!m_isShowing && second.Found && !m_lastTopologyHasSecond) {
        StartOrRefresh();
    } else if (m_isShowing && second.Found && m_window) {
        const QRect rect = second.Monitor.Geometry;
        // On Wayland, the window's own geometry is not compared; only a change of the monitor
        // rectangle moves it.
        const bool wayland = QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
        const bool elsewhere = !wayland && m_window->isVisible() && m_window->geometry() != rect;
        if (rect != m_activeMonitorRect || elsewhere) {
            m_activeMonitorRect = rect;
            if (second.Monitor.Screen)
                m_window->setScreen(second.Monitor.Screen);
            m_window->PlaceOnMonitor(rect.left(), rect.top(), rect.width(), rect.height());
        }
    }
    // Remembered for the next check's comparison.
    m_lastTopologyHasSecond = second.Found;
    m_checkingTopology = false;
}

// ---- Texts -------------------------------------------------------------------------------------------

QString TSecondScreenHelper::HeaderText() const
{
    QString name = m_restaurantNamePL.trimmed();
    // A fixed default name is used when none was given.
    if (name.isEmpty())
        name = QStringLiteral("Corvane RMS");
    const QString waiter = m_waiterName.trimmed();
    if (waiter.isEmpty())
        return QStringLiteral("Welcome To ") + name;
    // The waiter line follows after a CRLF.
    return QStringLiteral("Welcome To ") + name + QStringLiteral("\r\nYou're being served by ") + waiter;
}

QString TSecondScreenHelper::OrderTotalText(TMoney AValueNet) const
{
    QString pattern = FormatSettings::Current().CurrencyFormat.trimmed();
    // A default pattern is used when no currency format is configured.
    if (pattern.isEmpty())
        pattern = QStringLiteral("#,##0.00#");
    QString text = QStringLiteral("Total: ") + FormatMoneyMask(AValueNet, pattern);
    // The symbol comes from an optional callback and is appended after a space when it is not
    // blank.
    const QString symbol = m_options.currencySymbol ? m_options.currencySymbol().trimmed() : QString();
    if (!symbol.isEmpty())
        text += QLatin1Char(' ') + symbol;
    return text;
}

void TSecondScreenHelper::refreshWindowTexts()
{
    if (!m_window)
        return;
    m_window->SetHeaderText(HeaderText());
    // Reapplies the stored order or idle state to a new or reused window.
    if (m_hasActiveOrder)
        m_window->ShowOrderState(m_activeOrderKind, OrderTotalText(m_activeOrderValueNet));
    else
        m_window->ShowIdleState();
}

void TSecondScreenHelper::ShowWelcome(const QString &ARestaurantNamePL, const QString &AWaiterName)
{
    if (m_shuttingDown)
        return;
    // Stored even without a window, so refreshWindowTexts() shows them once a show starts.
    m_restaurantNamePL = ARestaurantNamePL;
    m_waiterName = AWaiterName;
    if (m_window)
        m_window->SetHeaderText(HeaderText());
}

void TSecondScreenHelper::ShowIdle()
{
    if (m_shuttingDown)
        return;
    m_hasActiveOrder = false;
    m_activeOrderKind.clear();
    m_activeOrderValueNet = TMoney();
    if (m_window)
        m_window->ShowIdleState();
}

void TSecondScreenHelper::ShowOrder(const QString &AOrderKind, TMoney AValueNet)
{
    if (m_shuttingDown)
        return;
    m_hasActiveOrder = true;
    // A blank kind becomes "Order".
    m_activeOrderKind = AOrderKind.trimmed().isEmpty() ? QStringLiteral("Order") : AOrderKind.trimmed();
    m_activeOrderValueNet = AValueNet;
    if (m_window)
        m_window->ShowOrderState(m_activeOrderKind, OrderTotalText(m_activeOrderValueNet));
}

void TSecondScreenHelper::ShowOrder(int AOrderKindId, const QString &AOrderKindDesc, TMoney AValueNet)
{
    // The label is the trimmed description if there is one, otherwise a name chosen by the id.
    ShowOrder(ResolveOrderKindLabel(AOrderKindId, AOrderKindDesc), AValueNet);
}
