#include "app/TerminalWiring.h"

#include "api/ApiHttp.h"
#include "app/SplashUnit.h"
#include "backoffice/OrderJsonHelper.h"
#include "backoffice/UploadOrdersRestUnit.h"
#include "controls/DialogFactory.h"
#include "controls/UPosTouchKeyboard.h"
#include "settings/OutletSettingsUnits.h"
#include "settings/POSSettingsUnit.h"

#include <QLoggingCategory>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <exception>

Q_LOGGING_CATEGORY(lcWiring, "pelvoro.app.wiring")

namespace {

// The order engine as a module of the program: it lives as long as the program and is reachable
// through SharedOrderFunctionsHelper while it does.
class TSharedOrderFunctionsModule : public QObject
{
public:
    explicit TSharedOrderFunctionsModule(TDataModule1 *dataModule)
    {
        setObjectName(QStringLiteral("TSharedOrderFunctionsHelper"));
        m_helper.setConnection(dataModule->ADOConnection1());
        m_helper.setContextProvider([dm = QPointer<TDataModule1>(dataModule)] {
            return dm ? TOrderEngineContext::fromScope(dm->Scope()) : TOrderEngineContext();
        });
        SharedOrderFunctionsHelper = &m_helper;
    }
    ~TSharedOrderFunctionsModule() override
    {
        if (SharedOrderFunctionsHelper == &m_helper)
            SharedOrderFunctionsHelper = nullptr;
    }

private:
    TSharedOrderFunctionsHelper m_helper;
};

void showDatabaseSettingsMessage(TDataModule1 &, const QString &statusText)
{
    QMessageBox::critical(nullptr, QStringLiteral("Database Connection Settings"), statusText);
}

void showWarningBox(const QString &text)
{
    QMessageBox::warning(nullptr, TerminalStartup::ApplicationTitle, text);
}

// A settings form of the program's data module, run modally; a screen registered already (a test's) stays.
template <typename TForm>
void registerSettingsScreen(QHash<QString, std::function<void(QWidget *)>> &screens, const QString &name)
{
    if (screens.value(name))
        return;
    screens.insert(name, [](QWidget *parent) {
        if (!DataModule1)
            return;
        const std::unique_ptr<TForm> form = TForm::create(*DataModule1, parent);
        Dialogs().exec(*form);
    });
}

} // namespace

namespace TerminalWiring {

TStartupHooks MakeStartupHooks(TTerminalWiringOptions options)
{
    if (!options.openDatabaseSettings)
        options.openDatabaseSettings = showDatabaseSettingsMessage;
    registerSettingsScreen<TPOSSettingsForm>(options.mainForm.screens, QStringLiteral("TPOSSettingsForm"));
    registerSettingsScreen<TOutletStoreSettingsForm>(options.mainForm.screens,
                                                     QStringLiteral("TOutletStoreSettingsForm"));
    registerSettingsScreen<TKitchenOrdersSettingsForm>(options.mainForm.screens,
                                                       QStringLiteral("TKitchenOrdersSettingsForm"));
    if (!options.mainForm.openDayClose)
        options.mainForm.openDayClose = [](QWidget *parent) { TUploadOrdersRestForm::execDayClose(parent); };
    if (!options.createMainWindow) {
        options.createMainWindow = [mainForm = options.mainForm](TStartupContext &,
                                                                 TDataModule1 &dataModule) -> std::unique_ptr<QWidget> {
            return std::make_unique<TMainForm>(&dataModule, mainForm);
        };
    }

    TStartupHooks hooks;
    hooks.initialiseUnits = [] { TApiHttp::InitialiseUnit(); };

    hooks.createDataModules = [options](TStartupContext &context) {
        TDataModule1 *dataModule = context.adopt(std::make_unique<TDataModule1>(options.dataModule));
        if (!dataModule->Connect()) {
            qCWarning(lcWiring).noquote() << "the start-up connect failed:" << dataModule->LastConnectError();
            if (TSplashForm *splash = context.splash())
                splash->hide();
            try {
                options.openDatabaseSettings(*dataModule, StartupConnectFailedText);
            } catch (const std::exception &e) {
                qCWarning(lcWiring) << "the database connection settings failed:" << e.what();
            } catch (...) {
                qCWarning(lcWiring) << "the database connection settings failed";
            }
            if (!dataModule->isConnected()) {
                qCInfo(lcWiring) << "no database connection: the terminal ends";
                return false;
            }
            if (TSplashForm *splash = context.splash())
                splash->showNow();
        }

        context.adopt(std::make_unique<TSharedOrderFunctionsModule>(dataModule));
        context.adopt(CreateTouchKeyboard1());

        OrderJsonHelper::setScopeProvider(
            [dm = QPointer<TDataModule1>(dataModule)] { return dm ? dm->Scope() : TTerminalScope(); });
        QObject::connect(dataModule, &QObject::destroyed,
                         [] { OrderJsonHelper::setScopeProvider(OrderJsonHelper::TScopeProvider()); });
        return true;
    };

    hooks.createMainWindow = [options](TStartupContext &context) -> std::unique_ptr<QWidget> {
        TDataModule1 *dataModule = DataModule1;
        if (!dataModule)
            return nullptr;
        std::unique_ptr<QWidget> window = options.createMainWindow(context, *dataModule);
        if (window) {
            // Runs once the event loop does, which is after the splash has gone.
            QTimer::singleShot(
                0, window.get(),
                [dm = QPointer<TDataModule1>(dataModule), show = options.showWarnings, w = window.get()] {
                    if (!dm)
                        return;
                    const QStringList warnings = dm->TakeSettingsWarnings();
                    if (warnings.isEmpty())
                        return;
                    const QString text = warnings.join(QStringLiteral("\n\n"));
                    if (show)
                        show(text);
                    else if (auto *mainForm = qobject_cast<TMainForm *>(w))
                        mainForm->ShowWarningBanner(text);
                    else
                        showWarningBox(text);
                });
        }
        return window;
    };

    // Requests still running are cancelled; a pool thread that does not end in time is not waited for.
    hooks.finaliseUnits = [] { TApiHttp::ShutDown(3000); };
    return hooks;
}

} // namespace TerminalWiring
