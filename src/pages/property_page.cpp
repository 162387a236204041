/*
 * Builds the common frame of the wizard pages and relays between a page and its sheet. Activate
 * prepares a page once and then runs OnSetActive on each visit; QueryClose may refuse a close
 * before OnQueryCancel is asked. In the other direction the page reaches the sheet's buttons and
 * posts its close through m_host. CloseAfterError, QueryClose and QueryCancelUnlessQuitting work
 * together through m_bQuitting.
 */
#include "pages/property_page.h"

#include "context/wizard_context.h"
#include "pages/message_box.h"
#include "pages/dialog_units.h"

#include <QAbstractButton>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>

namespace {

constexpr int kPageWidth = 300;
constexpr int kPageHeight = 220;
constexpr const char* kBitmap130 = ":/res/bitmap130.png";

}  // namespace

CPropertyPage::CPropertyPage(int templateId, CWizardContext& context, IWizardHost& host)
    : m_nTemplateId(templateId), m_context(context), m_host(host), m_picture(QString::fromLatin1(kBitmap130))
{
    // The font comes first: the page's size, and later the place of each control, is computed from
    // it.
    setFont(DialogFont());
    setFixedSize(DialogUnits(font()).ToPixels(kPageWidth, kPageHeight));
}

// The picture is decoration: drawn by the page, it is no control that a
// screen reader would name.
void CPropertyPage::paintEvent(QPaintEvent* event)
{
    QWizardPage::paintEvent(event);
    QPainter(this).drawPixmap(0, 0, m_picture);
}

// While a page prepares itself behind a wait dialog or a message, the sheet
// offers no way back or on: the page's own buttons come with OnSetActive.
void CPropertyPage::Activate()
{
    if (!m_bInitialized) {
        // Set before the call, so that an Activate arriving while OnInitDialog shows a dialog does
        // not prepare the page twice.
        m_bInitialized = true;
        QAbstractButton* const back = m_host.GetButton(ID_WIZBACK);
        QAbstractButton* const next = m_host.GetButton(ID_WIZNEXT);
        const bool backEnabled = back->isEnabled();
        const bool nextEnabled = next->isEnabled();
        back->setEnabled(false);
        next->setEnabled(false);
        OnInitDialog();
        // The states found are put back, because the default OnSetActive sets no button.
        back->setEnabled(backEnabled);
        next->setEnabled(nextEnabled);
    }
    OnSetActive();
}

void CPropertyPage::OnInitDialog()
{
    // An override that skips this base call leaves the title without its font; a page that never
    // called AddTitle has none.
    if (m_stcTitle)
        m_stcTitle->setFont(TitleFont());
}

void CPropertyPage::EnableSheetButton(int id, bool enable) const
{
    if (QAbstractButton* button = m_host.GetButton(id))
        button->setEnabled(enable);
}

void CPropertyPage::ShowSheetButton(int id, bool show) const
{
    if (QAbstractButton* button = m_host.GetButton(id))
        button->setVisible(show);
}

void CPropertyPage::ShowFinishOnly() const
{
    EnableSheetButton(ID_WIZBACK, false);
    ShowSheetButton(ID_WIZNEXT, false);
    ShowSheetButton(ID_WIZFINISH, true);
    EnableSheetButton(ID_WIZFINISH, true);
    EnableSheetButton(IDCANCEL, false);
}

bool CPropertyPage::QueryClose()
{
    const QAbstractButton* cancel = m_host.GetButton(IDCANCEL);
    // A disabled Cancel, as ShowFinishOnly leaves it, refuses Esc and the close button too. A
    // quitting page passes even so, and a missing button refuses nothing.
    if (!m_bQuitting && cancel && !cancel->isEnabled())
        return false;
    return OnQueryCancel();
}

bool CPropertyPage::QueryCancelUnlessQuitting()
{
    return m_bQuitting || QuestionBox(this, Message(207)) == IDYES;
}

void CPropertyPage::CloseAfterError(const MessageText& message)
{
    ErrorBox(this, message);
    // Set before the close is posted, so that the request gets through QueryClose and
    // QueryCancelUnlessQuitting does not ask 207.
    m_bQuitting = true;
    m_host.PostClose();
}

QLabel* CPropertyPage::AddTitle(const QString& text)
{
    m_stcTitle = AddStatic(kTitleId, text, 75, 15, 210, 25);
    return m_stcTitle;
}

QLabel* CPropertyPage::AddStatic(int id, const QString& text, int x, int y, int width, int height)
{
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    Place(label, id, x, y, width, height);
    return label;
}

QRadioButton* CPropertyPage::AddRadioButton(int id, const QString& text, int x, int y, int width, int height)
{
    auto* button = new QRadioButton(text, this);
    Place(button, id, x, y, width, height);
    return button;
}

void CPropertyPage::Place(QWidget* control, int id, int x, int y, int width, int height)
{
    if (id)
        control->setObjectName(QString::number(id));
    control->setGeometry(DialogUnits(font()).ToPixels(x, y, width, height));
}
