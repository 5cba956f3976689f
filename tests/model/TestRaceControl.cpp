#include <memory>

#include <QObject>
#include <QTest>

#include "model/Background.h"

// The negative control of the ThreadSanitizer pass, built and run only there: a race of ours that
// the pass must report, between a background task and the step it posts to the main thread. The
// test passes only when the report names this file; suppressions wide enough to hide a race in a
// queued step fail it.
class TestRaceControl : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void taskAndPostedStepRace();

private:
    int m_seen = 0;
};

void TestRaceControl::taskAndPostedStepRace()
{
    auto target = std::make_shared<QObject>();
    int unguarded = 0;  // written by the task after it posts, read by the step: nothing orders the two
    bool ran = false;
    quillo::runInBackground([this, target = std::move(target), &unguarded, &ran]() mutable {
        quillo::postTo(std::move(target), [this, &unguarded, &ran](QObject&) {
            m_seen = unguarded;
            ran = true;
        });
        unguarded = 1;
    });
    QTRY_VERIFY(ran);
    quillo::finishBackgroundWork();
}

QTEST_GUILESS_MAIN(TestRaceControl)
#include "TestRaceControl.moc"
