// The rights operations of the wizard: the Korvale application's rights
// components asked whether there is rights information, made to back it up
// into a rights backup file and to restore it. Each component is created for
// one call and released right after it.
#pragma once

#include "platform/com.h"

#include <string>

class IDexProgressSink;

class RightsOperations {
public:
    // The sink the backup and restore components report their progress to,
    // on the thread that calls them.
    void SetSink(IDexProgressSink* sink) { m_pSink = sink; }

    // Whether the rights-information query component reports rights
    // information to back up; a component that cannot be created reports none.
    static bool HasRightsInfo();

    // The rights-backup component writes the rights information into
    // rightsFile: 0, E_FAIL when rightsFile is empty, or the failure of the
    // component or of its creation.
    HRESULT Backup(const std::string& rightsFile) const;

    // The rights-restore component gives back the rights information of
    // rightsFile, or, when it is empty, authenticates what the Korvale
    // application holds: 0 or the failure (see IsAuthenticationFailure). An
    // address it hands back, also on failure, replaces AuthUrl.
    HRESULT Restore(const std::string& rightsFile);
    const std::string& AuthUrl() const { return m_strAuthUrl; }

private:
    IDexProgressSink* m_pSink = nullptr;
    std::string m_strAuthUrl;
};
