// Next of the drive pages first mounts a medium just put into a removable
// device (platform::MountInsertedMedium). The disk service may take up to
// platform::kDiskServiceWait to answer, so the call runs on a thread of its
// own while the window stays live in a local event loop, as it does under a
// message box: the busy cursor is shown, the page and the sheet's Back and
// Next are disabled, and the sheet's Cancel ends the wait, leaving the medium
// as it is.
#pragma once

#include <string>

class QWidget;
class IWizardHost;

namespace platform {
class CancelToken;
}

class CMediumMountWait {
public:
    // User-interface thread. False when Cancel ended the wait; true when
    // there was nothing to mount or the call has ended by itself (the
    // medium mounted or not).
    bool Run(QWidget& page, IWizardHost& host, const std::string& root);
    // User-interface thread, for the page's Cancel: ends the wait and is
    // true while Run waits; false otherwise.
    bool Cancel();

private:
    platform::CancelToken* m_pCancel = nullptr;
};
