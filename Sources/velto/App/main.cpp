// velto's entry point: builds the system in a fixed order, loads the plug-in
// bundles, and runs the event loop on the main thread.

#include "App/ApplicationWiring.h"
#include "App/CommandLineOptions.h"
#include "App/Console.h"
#include "App/ReadingsCommand.h"
#include "App/ReopenDelegate.h"
#include "App/SmokeTest.h"
#include "Plugins/PluginGuard.h"
#include "Plugins/PluginLoader.h"
#include "Plugins/ThirdPartyConsent.h"

#include <QApplication>
#include <QCoreApplication>
#include <Session/Application.h>
#include <Session/MainBundle.h>
#include <Storage/StandardPaths.h>
#include <Storage/UserDefaults.h>
#include <memory>
#include <optional>

#ifndef VELTO_BUNDLE_IDENTIFIER
#define VELTO_BUNDLE_IDENTIFIER "org.velto.velto"
#endif

using namespace velto;

namespace {

QStringList commandLine(int argc, char** argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

void printSmokeTestSummary(const QStringList& arguments, const WidgetList& widgets,
                           const PluginLoader& loader) {
    const std::optional<double> seconds = SmokeTest::exitAfterSeconds(arguments);
    if (!seconds)
        return;
    QStringList ids;
    // A widget whose plug-in failed while it was presented is out of the bar
    // and has its diagnostic below instead.
    for (const auto& widget : widgets)
        if (!GuardedWidget::hasFailed(widget.get()))
            ids.append(widget->id());
    Console::printLine(SmokeTest::loadedWidgetsLine(ids));
    for (const QString& message : loader.diagnosticMessages())
        Console::printLine(SmokeTest::diagnosticLine(message));
    platform::Application::runOnMainQueue(*seconds, [] { platform::Application::terminate(0); });
}

} // namespace

int main(int argc, char** argv) {
    // Qt takes its own options out of argv; the smoke-test option is looked for
    // in the whole command line as it was given.
    const QStringList arguments = commandLine(argc, argv);

    // --help, --version and a mistyped option are answered before anything
    // starts: no display, no settings, no hand-over to a running copy.
    const CommandLineOptions::Request request = CommandLineOptions::parse(arguments);
    switch (request.action) {
    case CommandLineOptions::Action::Help:
        Console::printLine(CommandLineOptions::usage());
        return 0;
    case CommandLineOptions::Action::Version:
        Console::printLine(CommandLineOptions::versionLine(platform::MainBundle::infoDictionary()));
        return 0;
    case CommandLineOptions::Action::UnknownOption:
        Console::printError(CommandLineOptions::unknownOptionLine(request.unknownOption));
        return CommandLineOptions::kUsageErrorStatus;
    case CommandLineOptions::Action::Readings: {
        // A client of the running copy: no display, no settings, no plug-ins.
        QCoreApplication client(argc, argv);
        return ReadingsCommand::run(request.follow);
    }
    case CommandLineOptions::Action::Run:
        break;
    }

    // 1. The application, as an accessory: no main window, no taskbar entry.
    platform::Application::quietQtMessages();
    // A display that does not answer is said in one line, not in Qt's abort.
    if (const QString failure = platform::Application::chooseDisplayPlatform();
        !failure.isEmpty()) {
        Console::printError(failure);
        return 1;
    }
    platform::GuardedApplication app(argc, argv);
    platform::Application::makeAccessory();
    // What a plug-in's view throws while Qt draws it or hands it input ends
    // at that plug-in's widget; velto's own faults still end the process.
    app.setFaultHandler(&GuardedWidget::absorbEventFault);

    // 2. Smoke-test mode.
    StartupContext context;
    context.isSmokeTest = SmokeTest::isRequested(arguments);
    if (context.isSmokeTest)
        Console::makeOutputUnbuffered();

    // velto launched again while it runs: the running copy opens its settings
    // window and this launch ends here. A smoke-test run is never handed over.
    const QString bundleIdentifier =
        platform::MainBundle::bundleIdentifier(QStringLiteral(VELTO_BUNDLE_IDENTIFIER));
    if (ReopenDelegate::handOverToRunningInstance(arguments, bundleIdentifier))
        return 0;

    // 3. and 4. The settings domain; the smoke test's suite is wiped first.
    const QString smokeTestDefaultsDomain = SmokeTest::defaultsDomain(bundleIdentifier);
    if (context.isSmokeTest)
        platform::UserDefaults::removePersistentDomain(smokeTestDefaultsDomain);
    platform::UserDefaults defaults(context.isSmokeTest ? smokeTestDefaultsDomain
                                                        : bundleIdentifier);
    context.defaults = &defaults;

    // 5. First place of the application wiring: migration, then the settings store.
    ApplicationWiring::prepareSettings(context);

    // 6. to 8. The loader and the two plug-in folders.
    PluginLoader loader(defaults);
    context.loader = &loader;
    context.builtInDirectory = platform::MainBundle::builtInPluginsPath();
    context.userDirectory = platform::StandardPaths::userPluginFolder();

    // 9. The first load.
    const bool isSmokeTest = context.isSmokeTest;
    context.widgets =
        loader.loadAll(context.builtInDirectory, context.userDirectory,
                       [isSmokeTest](const QString& identity, const QString& fingerprint) {
                           return warnBeforeFirstThirdPartyLoad(identity, fingerprint, isSmokeTest);
                       });

    // 10. Say so when nothing loaded: usually a build that was not packaged.
    if (context.widgets.empty())
        Console::printError(
            QStringLiteral(
                "velto: loaded zero widgets \u2014 no plug-in bundle was found in %1. A plain "
                "build of the velto target leaves the plug-ins out of the application "
                "bundle; build and package it with scripts/package (or run scripts/run).")
                .arg(context.builtInDirectory));

    // 11. Second place of the application wiring: updater, status bar, delegate, folder watcher.
    ApplicationWiring::presentApplication(context);

    // 12. The smoke-test summary and its exit.
    printSmokeTestSummary(arguments, context.widgets, loader);

    // 13. The event loop.
    return app.exec();
}
