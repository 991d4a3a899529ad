#pragma once
// The publisher's ad server on loopback: the queue and event endpoints, the
// creatives with exact content types, the impression and click-tracking
// addresses, and the maker's subscription-report endpoint. Every request is recorded; any path can be scripted with a
// sequence of answers (a status, a dropped connection, a delay, a held answer)
// that is used up before the path's normal answer comes back.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace wreckway::adserver {

struct Action {
    int status = 0;             // 0: the path's normal answer
    bool drop = false;          // break the connection off before any body
    int delayMs = 0;            // wait this long first
    bool hold = false;          // wait until ReleaseHeld (or the server stops)
    std::optional<std::string> body;
    std::string contentType;    // with body; default text/plain
    std::string location;       // a Location header

    static Action Status(int s, std::string b = {}) {
        Action a;
        a.status = s;
        a.body = std::move(b);
        return a;
    }
    static Action Drop() {
        Action a;
        a.drop = true;
        return a;
    }
    static Action Delay(int ms) {
        Action a;
        a.delayMs = ms;
        return a;
    }
    static Action Hold() {
        Action a;
        a.hold = true;
        return a;
    }
};

struct RecordedRequest {
    std::string method;
    std::string path;
    std::string query;  // without the question mark
    std::string contentType;
    std::string body;
    std::chrono::steady_clock::time_point at;
};

// One post to the subscription-report endpoint, as the server took it.
struct SubscriptionReport {
    std::string accept;  // the request's Accept header
    std::string appId, data, salt;
    // The decrypted record, when the server holds the reporter's key and the
    // report opened with it.
    std::string record;
    int status = 0;  // the answer: 200, or 4xx for a post that is not a report
};

struct Options {
    // Holds queue.json ("{{BASE}}" stands for the server's own address), the
    // creatives under cdn/ and the banner page under test/.
    std::filesystem::path fixtures;
    std::string host = "127.0.0.1";
    int port = 0;  // 0: the system picks one
    size_t threads = 16;
    // The key the subscription reporter encrypts with (16 characters). Empty:
    // reports are checked for their form and kept encrypted.
    std::string subscriptionKey;
    // Called for every request once recorded (the program prints them).
    std::function<void(const RecordedRequest&)> onRequest;
};

// The fixtures folder built with the project.
std::filesystem::path DefaultFixtures();

class AdServer {
public:
    static constexpr const char* SubscriptionPath = "/subscription_tracking/android/initialize_event";

    explicit AdServer(Options options);
    ~AdServer();
    AdServer(const AdServer&) = delete;
    AdServer& operator=(const AdServer&) = delete;

    int Port() const;
    std::string BaseUrl() const;  // http://127.0.0.1:P

    // Appends answers for one exact path ("/api/queue").
    void Script(const std::string& path, std::vector<Action> actions);
    // Every request waits a random time in [minMs, maxMs] first.
    void SetRandomDelay(int minMs, int maxMs, uint32_t seed = 1);
    void ReleaseHeld();
    // Replaces the queue answer's text ("{{BASE}}" is still filled in).
    void SetQueueBody(std::string text);

    std::vector<RecordedRequest> Requests() const;
    std::vector<RecordedRequest> Requests(const std::string& path) const;  // exact path
    size_t Count(const std::string& path) const;
    void ClearRequests();
    std::vector<SubscriptionReport> Subscriptions() const;

    // Blocks until the server stops; Stop may come from another thread.
    void Wait();
    void Stop();

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace wreckway::adserver
