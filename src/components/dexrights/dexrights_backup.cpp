#include "platform/com_object.h"
#include "interfaces/dexrights_backup.h"
#include "components/dexrights/dexrights_classes.h"
#include "components/dexrights/dexrights_progress.h"
#include "interfaces/dexrights_results.h"
#include "components/rights_store/rights_backup_file.h"
#include "components/rights_store/rights_store.h"
#include "platform/file.h"
#include "platform/file_system.h"
#include "platform/utf16.h"

#include <string>
#include <string_view>
#include <vector>

namespace {

// The lines of text, each with its line feed.
std::vector<std::string_view> Lines(std::string_view text)
{
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::size_t length = end == std::string_view::npos ? text.size() : end + 1;
        lines.push_back(text.substr(0, length));
        text.remove_prefix(length);
    }
    return lines;
}

void WriteLine(platform::File& file, std::string_view line)
{
    file.Write(line.data(), std::uint32_t(line.size()));
}

class RightsBackup final : public ComObject<IDexRightsBackup> {
public:
    RightsBackup() : ComObject(IID_IDexRightsBackup) {}

    HRESULT Backup(const char16_t* path, const IID* sinkIid, IDexProgressSink* sink) override
    {
        if (!path)
            return E_POINTER;
        ProgressReport progress(sinkIid, sink);
        if (!progress.Usable())
            return E_NOINTERFACE;
        std::vector<rights_store::Licence> licences;
        std::string text;
        if (!rights_store::Load(rights_store::StorePath(), licences) || !rights_backup::ToText(licences, text))
            return DEXRIGHTS_E_STORE;

        const std::string target = platform::Utf16ToUtf8(path);
        platform::File file;
        if (!file.Open(target, platform::File::Mode::CreateWrite))
            return DEXRIGHTS_E_WRITE;
        HRESULT hr;
        try {
            hr = Write(file, text, licences.size(), progress);
        } catch (const platform::FileException&) {
            hr = DEXRIGHTS_E_WRITE;
        }
        // A part of a backup file is no backup file.
        if (FAILED(hr))
            platform::DeleteFile(target);
        return hr;
    }

private:
    // The first step once the file is open, so that a stop at any step
    // leaves no file; the backup file's header and store header lines, one
    // step after each licence line, the CRC line; the last step once the
    // file is on its medium.
    static HRESULT Write(platform::File& file, std::string_view text, std::size_t licenceCount,
                         ProgressReport& progress)
    {
        if (!progress.Step(0)) {
            file.Close();
            return E_ABORT;
        }
        const std::vector<std::string_view> lines = Lines(text);
        constexpr std::size_t kHeaderLines = 2;
        for (std::size_t i = 0; i < kHeaderLines; ++i)
            WriteLine(file, lines[i]);
        for (std::size_t i = 0; i < licenceCount; ++i) {
            WriteLine(file, lines[kHeaderLines + i]);
            if (!progress.Step(std::int32_t(100 * (i + 1) / (licenceCount + 1)))) {
                file.Close();
                return E_ABORT;
            }
        }
        WriteLine(file, lines.back());
        file.Flush();
        file.Close();
        return progress.Step(100) ? S_OK : E_ABORT;
    }
};

}  // namespace

HRESULT CreateRightsBackup(const IID& iid, void** object)
{
    return HandOut(new (std::nothrow) RightsBackup, iid, object);
}
