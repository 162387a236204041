// What the tests of the rights pages add to an installation: the rights
// server, the browser, a rights backup file, the scripted rights components
// (tests/components/scripted_rights_component.cpp); and a record of the
// positions a progress bar takes.
#pragma once

#include "components/rights_store/rights_store.h"
#include "support/installation.h"

#include <QObject>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

class QProgressBar;

namespace guitest {

// The rights-restore component authenticates with the server at url.
void UseAuthServer(Installation& installation, const std::string& url);
// The registry names program as the browser.
void UseBrowser(Installation& installation, const std::filesystem::path& program);
// Writes a rights backup file with these licences under the user data
// directory ('\' separated path).
void WriteRightsBackup(const Installation& installation, const std::string& relative,
                       const std::vector<rights_store::Licence>& licences);

// The scripted components serve both rights classes, reporting progress
// (e.g. "0,40,102,60") and ending with result; each call is logged.
struct ScriptedRights {
    std::string progress;
    std::string result = "0";  // hex HRESULT
    std::string url;           // handed back by Restore when not empty
    std::string hold;          // a named pipe (host path): once the progress is reported, each call
                               // waits until a writer opens it
};
void UseScriptedRights(Installation& installation, const ScriptedRights& script);
// The log lines of the scripted components' calls.
QStringList ScriptedCalls(Installation& installation);

// Every position the bar takes from now on, in order.
class ProgressPositions : public QObject {
    Q_OBJECT

public:
    explicit ProgressPositions(QProgressBar* bar);
    const QList<int>& Positions() const { return m_positions; }

private:
    QList<int> m_positions;
};

}  // namespace guitest
