// Rights-backup and rights-restore components for the wizard's tests, which
// do what the registry of the test installation tells them:
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\Korvale Tests\ScriptedRights]
//   Progress=0,40,102,60,101,90     values reported in turn; a non-zero answer stops with E_ABORT
//   Result=80040F10                 the result when the script has run (hex; default 0)
//   Url=https://...                 an address Restore hands back (none when not set)
//   Log=/host/path/calls.log        one line appended for each call
//   Hold=/host/path/fifo            a named pipe opened for reading once the progress is reported:
//                                   the call waits there until a writer opens it (a component that
//                                   does not answer, whatever its caller does)
//
// Log lines:
//   Backup <path> <sink iid> answers <a,b,...>
//   Restore <path or (null)> <caller> <reserved> <*authUrl on entry: null|set> <sink iid> answers <a,b,...>
#include "platform/com_object.h"
#include "interfaces/dexrights_backup.h"
#include "interfaces/dexrights_restore.h"
#include "platform/eintr.h"
#include "platform/registry.h"
#include "platform/utf16.h"
#include "interfaces/dex_progress_sink.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr const char* kKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvale Tests\\ScriptedRights";

bool Setting(const char* name, std::string& value)
{
    return platform::RegQueryString(kKey, name, value, 4096);
}

std::vector<std::int32_t> ProgressScript()
{
    std::string text;
    std::vector<std::int32_t> values;
    if (!Setting("Progress", text))
        return values;
    std::istringstream in(text);
    for (std::string value; std::getline(in, value, ',');)
        values.push_back(std::int32_t(std::strtol(value.c_str(), nullptr, 10)));
    return values;
}

void Log(const std::string& line)
{
    std::string path;
    if (!Setting("Log", path))
        return;
    if (FILE* file = std::fopen(path.c_str(), "a")) {
        std::fputs((line + "\n").c_str(), file);
        std::fclose(file);
    }
}

void Hold()
{
    std::string fifo;
    if (!Setting("Hold", fifo))
        return;
    const int fd = platform::RetryOnInterrupt([&] { return open(fifo.c_str(), O_RDONLY | O_CLOEXEC); });
    if (fd >= 0)
        close(fd);
}

std::string Text(const char16_t* text)
{
    return text ? platform::Utf16ToUtf8(text) : "(null)";
}

// Reports the script to the sink as the interface iid; E_ABORT at the first
// non-zero answer, else the scripted result. The answers join the log line.
HRESULT RunScript(const IID* iid, IDexProgressSink* sink, std::string& line)
{
    line.append(" ").append(iid ? GuidToString(*iid) : "(null)").append(" answers ");
    void* object = nullptr;
    if (!sink || !iid || FAILED(sink->QueryInterface(*iid, &object))) {
        line += "(no sink)";
        return E_NOINTERFACE;
    }
    auto* progress = static_cast<IDexProgressSink*>(object);
    HRESULT hr = S_OK;
    std::string result;
    if (Setting("Result", result))
        hr = HRESULT(std::strtoul(result.c_str(), nullptr, 16));
    std::string answers;
    for (std::int32_t value : ProgressScript()) {
        const std::int32_t answer = progress->OnProgress(value);
        answers.append(answers.empty() ? "" : ",").append(std::to_string(answer));
        if (answer != 0) {
            hr = E_ABORT;
            break;
        }
    }
    Hold();
    progress->Release();
    line += answers;
    return hr;
}

class ScriptedBackup final : public ComObject<IDexRightsBackup> {
public:
    ScriptedBackup() : ComObject(IID_IDexRightsBackup) {}

    HRESULT Backup(const char16_t* path, const IID* sinkIid, IDexProgressSink* sink) override
    {
        std::string line = "Backup " + Text(path);
        const HRESULT hr = RunScript(sinkIid, sink, line);
        Log(line);
        return hr;
    }
};

class ScriptedRestore final : public ComObject<IDexRightsRestore> {
public:
    ScriptedRestore() : ComObject(IID_IDexRightsRestore) {}

    HRESULT CheckBackup(const char16_t*, std::int32_t*) override { return E_FAIL; }

    HRESULT Restore(const char16_t* path, const char16_t* caller, std::int32_t reserved, char16_t** authUrl,
                    const IID* sinkIid, IDexProgressSink* sink) override
    {
        std::string line = "Restore " + Text(path) + " " + Text(caller) + " " + std::to_string(reserved) + " " +
                           (!authUrl ? "(none)" : *authUrl ? "set" : "null");
        const HRESULT hr = RunScript(sinkIid, sink, line);
        Log(line);
        std::string url;
        if (authUrl && Setting("Url", url)) {
            const std::u16string wide = platform::Utf8ToUtf16(url);
            *authUrl = static_cast<char16_t*>(platform::CoTaskMemAlloc((wide.size() + 1) * sizeof(char16_t)));
            std::copy(wide.c_str(), wide.c_str() + wide.size() + 1, *authUrl);
        }
        return hr;
    }
};

template <class Object>
HRESULT Create(const IID& iid, void** object)
{
    return HandOut(new (std::nothrow) Object, iid, object);
}

const ServedClass kServedClasses[] = {
    {CLSID_DexRightsBackup, &Create<ScriptedBackup>},
    {CLSID_DexRightsRestore, &Create<ScriptedRestore>},
};

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(const CLSID& clsid, const IID& iid,
                                                                            void** object)
{
    return GetClassObject(kServedClasses, clsid, iid, object);
}
