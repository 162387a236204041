/*
 * Prepares an installation for the rights tests by writing registry values and files below its
 * test directory. UseScriptedRights points both rights classes at the scripted library and passes
 * the script and a log path through one registry key; ScriptedCalls later reads that same log.
 * Call the setup functions before the program looks the values up.
 */
#include "support/rights_setup.h"

#include "interfaces/dexrights_backup.h"
#include "interfaces/dexrights_restore.h"
#include "components/rights_store/rights_backup_file.h"

#include <QProgressBar>

#include <fstream>
#include <stdexcept>

namespace guitest {

namespace {

constexpr const char* kBrowserKey =
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe";
constexpr const char* kScriptKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvale Tests\\ScriptedRights";

std::filesystem::path ScriptLog(Installation& installation)
{
    // Shared by UseScriptedRights and ScriptedCalls, so the path registered and the path read
    // cannot differ.
    return installation.Dir().Root() / "scripted_rights.log";
}

}  // namespace

void UseAuthServer(Installation& installation, const std::string& url)
{
    installation.Dir().SetRegistry(rights_store::kSettingsKey, "AuthServer", url);
}

void UseBrowser(Installation& installation, const std::filesystem::path& program)
{
    // "@" stands for the default value of a key, where App Paths entries hold the program's path.
    installation.Dir().SetRegistry(kBrowserKey, "@", program.string());
}

void WriteRightsBackup(const Installation& installation, const std::string& relative,
                       const std::vector<rights_store::Licence>& licences)
{
    std::string text;
    // Throws before anything is written, so no partial backup file is left.
    if (!rights_backup::ToText(licences, text))
        throw std::runtime_error("licences a store cannot hold");
    installation.WriteUserFile(relative, text);
}

void UseScriptedRights(Installation& installation, const ScriptedRights& script)
{
    testsupport::TestDir& dir = installation.Dir();
    for (const CLSID* rights : {&CLSID_DexRightsBackup, &CLSID_DexRightsRestore})
        dir.SetRegistry("HKEY_CLASSES_ROOT\\CLSID\\" + GuidToString(*rights) + "\\InprocServer32", "@",
                        KVTEST_SCRIPTED_RIGHTS_LIBRARY);
    dir.SetRegistry(kScriptKey, "Progress", script.progress);
    dir.SetRegistry(kScriptKey, "Result", script.result);
    // An empty url or hold writes nothing and leaves the registry as it was, while the other
    // values are set on each call.
    if (!script.url.empty())
        dir.SetRegistry(kScriptKey, "Url", script.url);
    if (!script.hold.empty())
        dir.SetRegistry(kScriptKey, "Hold", script.hold);
    dir.SetRegistry(kScriptKey, "Log", ScriptLog(installation).string());
}

QStringList ScriptedCalls(Installation& installation)
{
    QStringList calls;
    std::ifstream log(ScriptLog(installation));
    // A log that was never created gives an empty list, the same as no calls.
    for (std::string line; std::getline(log, line);)
        calls << QString::fromStdString(line);
    return calls;
}

ProgressPositions::ProgressPositions(QProgressBar* bar)
{
    // valueChanged fires only on a real change: a bar at 0 that is set to 40, 40 and 60 records
    // 40, 60. The starting value is not recorded.
    connect(bar, &QProgressBar::valueChanged, this, [this](int value) { m_positions << value; });
}

}  // namespace guitest
