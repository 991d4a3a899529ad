// wreckway-adserver: the publisher's ad server on loopback, for offline runs
// of the game (`wreckway --ad-server http://127.0.0.1:P`).

#include <pthread.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "tools/adserver/AdServer.h"

namespace {
// Printed to standard output for --help and to standard error after a usage mistake. The default
// port named here has to match the one set in main.
const char* kUsage = R"(usage: wreckway-adserver [--port P] [--fixtures DIR]
  --port P         the port on 127.0.0.1 (default 8765; 0 lets the system pick)
  --fixtures DIR   the folder with queue.json, cdn/ and test/ (default: data/adserver)
  --quiet          do not print each request
  --help           show this text

Subscription reports (POST /subscription_tracking/android/initialize_event) are
checked and recorded; with the reporter's key in WRECKWAY_SUBSCRIPTION_KEY, or in
the file WRECKWAY_SUBSCRIPTION_KEY_FILE names, their records are opened too.
)";

// The reporter's own setting, so that both ends hold the same key.
std::string SubscriptionKey() {
    // The variable wins over the file, and an empty variable counts as unset.
    if (const char* key = std::getenv("WRECKWAY_SUBSCRIPTION_KEY"); key && *key) return key;
    std::string key;
    if (const char* file = std::getenv("WRECKWAY_SUBSCRIPTION_KEY_FILE"); file && *file) {
        std::ifstream in(file);
        // Only the first line is the key. getline drops the newline, and a carriage return from a
        // CRLF file is cut off next. An unreadable file gives an empty key, so reports are checked
        // for form only.
        std::getline(in, key);
        if (!key.empty() && key.back() == '\r') key.pop_back();
    }
    return key;
}

}  // namespace

// Exit codes: 0 after --help or a normal stop, 2 for bad arguments, 1 when the server throws, for
// instance because the port is taken.
int main(int argc, char** argv) {
    wreckway::adserver::Options options;
    options.port = 8765;
    bool quiet = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves i on, so that the loop does not
        // read the value as an option. Without one it ends the program.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                std::cerr << "wreckway-adserver: " << a << " needs a value\n" << kUsage;
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            std::cout << kUsage;
            return 0;
        } else if (a == "--port") {
            std::string v = value();
            char* end = nullptr;
            long p = std::strtol(v.c_str(), &end, 10);
            // *end catches trailing text such as "80x". An empty value needs its own test because
            // strtol would return 0 with nothing left over. Numbers too large for long come back
            // clamped and fail the range test.
            if (v.empty() || *end || p < 0 || p > 65535) {
                std::cerr << "wreckway-adserver: --port must be between 0 and 65535\n";
                return 2;
            }
            options.port = int(p);
        } else if (a == "--fixtures") {
            options.fixtures = value();
        } else if (a == "--quiet") {
            quiet = true;
        } else {
            std::cerr << "wreckway-adserver: unknown option " << a << "\n" << kUsage;
            return 2;
        }
    }
    // Only a folder given on the command line is checked; an empty path is left for AdServer to
    // replace with its default.
    if (!options.fixtures.empty() && !std::filesystem::is_regular_file(options.fixtures / "queue.json")) {
        std::cerr << "wreckway-adserver: " << options.fixtures << " has no queue.json\n";
        return 2;
    }
    options.subscriptionKey = SubscriptionKey();
    // With --quiet the callback stays empty, and the server skips it.
    if (!quiet)
        options.onRequest = [](const wreckway::adserver::RecordedRequest& r) {
            std::cout << r.method << " " << r.path << (r.query.empty() ? "" : "?" + r.query)
                      << std::endl;
        };
    // The signals are taken by sigwait below, never by a handler, so the
    // server's threads (which inherit the mask) are never interrupted.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Must come before the AdServer is built, since its threads copy the mask when they are
    // created. sigwait also needs the signals blocked.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        wreckway::adserver::AdServer server(options);
        std::cout << "wreckway-adserver: listening on " << server.BaseUrl() << std::endl;
        int sig = 0;
        // The main thread rests here while the server's threads do the work.
        sigwait(&signals, &sig);
        server.Stop();
    } catch (const std::exception& e) {
        std::cerr << "wreckway-adserver: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
