// Holds a progress page's worker at a known point. Every call a worker makes
// to the user-interface thread (a label, the bar, a question, pressing Next)
// arrives at its page as a queued call, and the worker waits until the call
// has run. A hook of the test runs before each call, while the worker waits
// for it, and may press Cancel there; after each call a probe of the test is
// noted, so that a test can wait for the worker's last call to have run.
#pragma once

#include <QObject>
#include <QStringList>

#include <functional>

namespace guitest {

class WorkerCalls : public QObject {
    Q_OBJECT

public:
    WorkerCalls(QObject* page, std::function<void()> before, std::function<QString()> probe);
    ~WorkerCalls() override;

    // What the probe said after each call, in order.
    const QStringList& Probes() const { return m_probes; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QObject* m_page;
    std::function<void()> m_before;
    std::function<QString()> m_probe;
    QStringList m_probes;
};

}  // namespace guitest
