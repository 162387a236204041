// Drives the wizard sheet the way the user does.
#pragma once

#include <QString>

#include <functional>
#include <string>

class CKvBackupWiz;

namespace guitest {

// How long a test waits for a worker page to finish its run.
inline constexpr int kRunTimeoutMs = 60000;

// Clicks the sheet's button of that id (ID_WIZBACK ... IDCANCEL). False,
// without a click, when the button is hidden or disabled.
bool Click(CKvBackupWiz& sheet, int id);

// The state of the four buttons, e.g. "Back:off Next:on Finish:hidden Cancel:on".
QString ButtonStates(const CKvBackupWiz& sheet);

// Called with the (drive) path of the volume written, before it is read.
using ChangeSet = std::function<void(const std::string& volume)>;

// Shows the sheet and goes the way of a restore to the restore complete page
// (dialog 117): in normal mode by choosing to restore on the mode page,
// putting a backup set of the restored state the test gave the sheet (rights
// file, database copy, disc-information copies in the Backup folder, source
// directory, rights-only) on the drive the source page selects, letting
// changeSet change it, and letting the restore run read it back; in recovery
// mode it is the first page. False when the sheet is elsewhere.
bool GoToRestoreComplete(CKvBackupWiz& sheet, const ChangeSet& changeSet = {});

// Shows the sheet starting on the page of that id, which is activated as
// the first page is; for a page whose state before it the test sets itself.
void StartOn(CKvBackupWiz& sheet, int pageId);

// Checks the radio button or check box of that control id on the current page.
bool Check(CKvBackupWiz& sheet, int controlId);

}  // namespace guitest
