// Watches the program's wait dialogs (dialog 133: a window with the static
// text 1017) from outside: records each time one comes up and each time it
// goes, with what a probe of the test reports at that moment. A page does its
// work between the two without returning to the event loop, so the probe
// tells what was done before the dialog came up and before it went. Lines
// the test adds with Note fall into the same order.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

class QDialog;

namespace guitest {

class WaitDialogWatch : public QObject {
    Q_OBJECT

public:
    explicit WaitDialogWatch(std::function<QString()> probe);
    ~WaitDialogWatch() override;

    // One line for each event, in order:
    //   shown: <probe>
    //   gone, saying "<text>" captioned "<caption>": <probe>
    QString Log() const { return m_log.join(QLatin1Char('\n')); }
    void Note(const QString& line) { m_log << line; }

    // The wait dialogs that exist now, shown or not.
    static QList<QDialog*> Existing();
    // Whether one of them is on the screen.
    static bool AnyVisible();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<QString()> m_probe;
    QStringList m_log;
};

}  // namespace guitest
