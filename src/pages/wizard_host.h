// What a page needs of the sheet that holds it, beside the wizard context:
// the sheet's buttons, closing it and pressing Next.
#pragma once

class QAbstractButton;

// Ids of the sheet's buttons, as GetButton takes them (Cancel is IDCANCEL, 2).
constexpr int ID_WIZBACK = 12323;
constexpr int ID_WIZNEXT = 12324;
constexpr int ID_WIZFINISH = 12325;

class IWizardHost {
public:
    // The button of a sheet id (ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH,
    // IDCANCEL); null for any other id.
    virtual QAbstractButton* GetButton(int id) const = 0;
    // Asks the sheet to close as the close button does, once the handler
    // that asks has returned. Safe to call from any thread.
    virtual void PostClose() = 0;
    // Presses Next as the button does, also while it is disabled: how a
    // progress page's worker moves the wizard on once it has succeeded.
    virtual void PressNextButton() = 0;

protected:
    ~IWizardHost() = default;
};
