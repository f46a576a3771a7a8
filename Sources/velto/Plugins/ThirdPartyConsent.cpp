/*
 * Answers the loader's consent question: in a smoke test it logs the identity and approves without
 * asking; otherwise it brings the application forward and lets a modal alert decide.
 */
#include "Plugins/ThirdPartyConsent.h"

#include "App/Console.h"
#include "App/SmokeTest.h"

#include <Dialogs/ConsentAlert.h>
#include <Session/Application.h>

namespace velto {

bool warnBeforeFirstThirdPartyLoad(const QString& identity, const QString& fingerprint,
                                   bool isSmokeTest) {
    if (isSmokeTest) {
        Console::printLine(SmokeTest::autoApprovedLine(identity));
        return true;
    }
    platform::Application::activateIgnoringOtherApps();
    return platform::ConsentAlert::run(identity, fingerprint);
}

} // namespace velto
