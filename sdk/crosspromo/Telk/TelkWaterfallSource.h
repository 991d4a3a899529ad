#pragma once
// The waterfall source of the publisher's ad server: once per start it
// settles the advertising identifier under the user's consent, asks the
// server for this application's ad queue (up to 3 attempts, 3 s apart) and
// hands each unit's ads to its controller.

#include <atomic>
#include <memory>

#include "runtime/http/HttpClient.h"
#include "sdk/crosspromo/AdQueue.h"
#include "sdk/crosspromo/Telk/TelkTypes.h"

namespace Quorvane::CrossPromo::Telk {

// How the run's queue request ended, for the run's figures.
enum class QueueOutcome { None, Pending, Ok, Empty, Failed };
const char* QueueOutcomeText(QueueOutcome outcome);

class TelkWaterfallSource : public IWaterfallsSource {
public:
    TelkWaterfallSource();
    ~TelkWaterfallSource() override;

    void Initialize(AdControllerLookup getAdController) override;
    void Deinitialize() override;
    rt::Task<std::shared_ptr<IAdSignature>> GetSkAdNetworkSignatureAsync(
        const std::string& promotedAppId, AdUnit adUnit, uint16_t fidelityType) override;

    // The node to use instead of the document's (tests and the program's
    // --ad-server); kept for later starts.
    static void UseConfigNode(std::shared_ptr<TelkConfigNode> node);
    static std::shared_ptr<TelkConfigNode> ReadConfigNode();

    static QueueOutcome LastQueueOutcome();
    static void ResetQueueOutcome();
    // Waits until the run's query has ended (or the time has passed).
    static bool WaitForQueue(std::chrono::milliseconds timeout);

    // Maps one answer into the units' entries and hands them over; public for
    // the fuzz target and tests.
    struct State;
    static void ProcessQueueResponse(State& state, const std::string& text);

private:
    std::shared_ptr<State> state_;
};

}  // namespace Quorvane::CrossPromo::Telk
