#include "messages/KeyDerivation.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

using namespace std::chrono_literals;

namespace quillo {

namespace {

// How often the waiting load looks whether it was interrupted.
constexpr auto interruptionCheck = 50ms;

// Shared by the deriving thread and the load that waits for it, whichever lets go last.
struct Derivation
{
    std::mutex lock;
    std::condition_variable ended;
    std::optional<Unlocked> result;
};

std::atomic<int> deriving { 0 };

void derive(const std::shared_ptr<Derivation>& derivation, const QString& backupFolder, backup::SecretBytes password)
{
    Unlocked unlocked = backup::unlock(backupFolder, password.view());
    password = backup::SecretBytes();  // wiped: only the keys, or the refusal, go on
    const std::lock_guard guard(derivation->lock);
    derivation->result = std::move(unlocked);
    derivation->ended.notify_all();
}

}  // namespace

std::optional<Unlocked> unlockAbandonably(
    const QString& backupFolder, backup::SecretBytes password, const database::Interrupter& interrupter)
{
    if (interrupter.interrupted()) {
        return std::nullopt;
    }
    auto derivation = std::make_shared<Derivation>();
    ++deriving;
    std::thread([derivation, backupFolder, password = std::move(password)]() mutable {
        {
            const std::shared_ptr<Derivation> held = std::move(derivation);
            const QString folder = std::move(backupFolder);
            derive(held, folder, std::move(password));
        }  // an abandoned derivation's keys are wiped here
        --deriving;
    }).detach();
    std::unique_lock waiting(derivation->lock);
    while (!derivation->result) {
        if (interrupter.interrupted()) {
            return std::nullopt;
        }
        derivation->ended.wait_for(waiting, interruptionCheck);
    }
    return std::move(derivation->result);
}

bool derivationsRunning()
{
    return deriving.load() > 0;
}

}  // namespace quillo
