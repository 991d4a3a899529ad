/*
 * Answers HTTP requests from fixture files, fixed replies and scripted actions, and keeps a record
 * of what came in. The constructor binds the port and starts a listening thread; httplib's workers
 * then call State::Handle, which records the request, applies delays and a scripted action, and
 * falls through to Normal for the ordinary answer. The worker threads and the public methods share
 * State, whose mutex guards the scripts, records, delay settings and stop flag. Waiting handlers
 * sleep on one condition variable, which ReleaseHeld and Stop notify.
 */
#include "tools/adserver/AdServer.h"

#include <httplib.h>
#include <sys/socket.h>

#include <condition_variable>
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "runtime/crypto/Crypto.h"

#ifndef WK_DATA_DIR
// Without a definition from the build, the fixtures are looked up relative to the working
// directory.
#define WK_DATA_DIR "data"
#endif

namespace wreckway::adserver {

std::filesystem::path DefaultFixtures() {
    return std::filesystem::path(WK_DATA_DIR) / "adserver";
}

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    // A file that cannot be opened gives the same empty string as an empty file, so callers that
    // care must check first.
    if (!in) return {};
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Exact types, no parameters: the client's cache takes the file extension from them.
std::string ContentTypeOf(const std::filesystem::path& p) {
    static const std::map<std::string, std::string> types = {
        {".png", "image/png"},  {".jpg", "image/jpeg"}, {".jpeg", "image/jpeg"},
        {".gif", "image/gif"},  {".mp4", "video/mp4"},  {".html", "text/html"},
        {".json", "application/json"}};
    // The lookup is case-sensitive: "a.png" gives image/png, while "a.PNG" falls back to
    // application/octet-stream.
    auto it = types.find(p.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// A creative's name is one plain segment: no separators, no dot files, no "..".
bool IsPlainName(const std::string& name) {
    // One to 128 characters, starting with a letter or digit. "a..b" matches this pattern and is
    // turned down by the separate search for "..".
    static const std::regex plain("[A-Za-z0-9][A-Za-z0-9._-]{0,127}");
    return std::regex_match(name, plain) && name.find("..") == std::string::npos;
}

// Copies the stretches between hits and puts `to` in place of each hit. Inserted text is not
// searched again, so `to` may contain `from`. `from` must not be empty, since the position
// advances by its length.
std::string ReplaceAll(const std::string& text, const std::string& from, const std::string& to) {
    std::string out;
    out.reserve(text.size());
    size_t at = 0;
    for (size_t hit = text.find(from); hit != std::string::npos; hit = text.find(from, at)) {
        out.append(text, at, hit - at);
        out += to;
        at = hit + from.size();
    }
    out.append(text, at, std::string::npos);
    return out;
}

// A JSON object whose members are all strings, as the subscription reporter
// writes its body; nothing when the text is anything else or repeats a key.
class FlatObjectReader {
public:
    // Keeps only a view, so the text must outlive the reader. The position is not rewound, so one
    // reader serves one Read.
    explicit FlatObjectReader(std::string_view text) : s_(text) {}

    std::optional<std::map<std::string, std::string>> Read() {
        std::map<std::string, std::string> members;
        if (!Eat('{')) return std::nullopt;
        if (!Eat('}')) {
            for (;;) {
                auto key = String();
                if (!key || !Eat(':')) return std::nullopt;
                auto value = String();
                // emplace reports false for a key already present, which is how a repeated key is
                // refused.
                if (!value || !members.emplace(*key, *value).second) return std::nullopt;
                // After a comma another key is required, so {"a":"b",} fails when String meets the
                // closing brace.
                if (Eat(',')) continue;
                if (Eat('}')) break;
                return std::nullopt;
            }
        }
        SkipWhite();
        // Anything but white space after the closing brace makes the whole text invalid.
        if (i_ != s_.size()) return std::nullopt;
        return members;
    }

private:
    void SkipWhite() {
        while (i_ < s_.size() && (s_[i_] == ' ' || s_[i_] == '\t' || s_[i_] == '\n' || s_[i_] == '\r'))
            ++i_;
    }
    // Consumes c after optional white space. On a mismatch c's place is left unread, which lets
    // Read try ',' and then '}' at the same spot.
    bool Eat(char c) {
        SkipWhite();
        if (i_ >= s_.size() || s_[i_] != c) return false;
        ++i_;
        return true;
    }
    // Reads one quoted string and resolves its escapes. White space is skipped only before the
    // opening quote; inside, it is part of the value. Text that ends before the closing quote
    // gives nothing.
    std::optional<std::string> String() {
        if (!Eat('"')) return std::nullopt;
        std::string out;
        while (i_ < s_.size()) {
            char c = s_[i_++];
            if (c == '"') return out;
            // The cast keeps bytes from 0x80 up, as in UTF-8 text, from counting as negative and
            // being taken for control characters.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (i_ >= s_.size()) return std::nullopt;
            switch (char e = s_[i_++]) {
                case '"': case '\\': case '/': out += e; break;
                case 'b': out += '\b'; break;
                case 'f': out += '\f'; break;
                case 'n': out += '\n'; break;
                case 'r': out += '\r'; break;
                case 't': out += '\t'; break;
                case 'u': {
                    auto code = Hex4();
                    // Surrogates stand for characters no report field holds.
                    if (!code || (*code >= 0xD800 && *code <= 0xDFFF)) return std::nullopt;
                    AppendUtf8(out, *code);
                    break;
                }
                default: return std::nullopt;
            }
        }
        return std::nullopt;
    }
    std::optional<unsigned> Hex4() {
        // i_ never passes the end, so the subtraction cannot wrap around.
        if (s_.size() - i_ < 4) return std::nullopt;
        unsigned v = 0;
        for (int k = 0; k < 4; ++k) {
            char h = s_[i_++];
            // Each digit shifts the earlier ones up by four bits: "00e9" ends as 0xE9.
            v <<= 4;
            if (h >= '0' && h <= '9') v |= unsigned(h - '0');
            else if (h >= 'a' && h <= 'f') v |= unsigned(h - 'a' + 10);
            else if (h >= 'A' && h <= 'F') v |= unsigned(h - 'A' + 10);
            else return std::nullopt;
        }
        return v;
    }
    // Four hex digits reach at most 0xFFFF, so three bytes are enough. For example, 0xE9 becomes
    // C3 A9, and 0x20AC becomes E2 82 AC.
    static void AppendUtf8(std::string& out, unsigned c) {
        if (c < 0x80) {
            out += char(c);
        } else if (c < 0x800) {
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        } else {
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    std::string_view s_;
    size_t i_ = 0;
};

bool IsSalt(const std::string& salt) {
    // The salt is handed to the CBC decryption as its initial vector, which has to be one 16-byte
    // AES block.
    if (salt.size() != 16) return false;
    for (char c : salt)
        if (c < 'a' || c > 'z') return false;
    return true;
}

// Checks a subscription report's form and, with the key, opens its record.
SubscriptionReport ReadSubscription(const httplib::Request& q, const std::string& key) {
    SubscriptionReport report;
    report.accept = q.get_header_value("Accept");
    // Set ahead of the checks so that each early return below already carries a refusal. Fields
    // read up to that point stay in the report.
    report.status = 400;
    // rfind from position 0 is a prefix test, so "application/json; charset=utf-8" passes too.
    if (q.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        report.status = 415;
        return report;
    }
    auto body = FlatObjectReader(q.body).Read();
    // Exactly these three members: a fourth one is refused just like a missing one.
    if (!body || body->size() != 3 || !body->count("app_id") || !body->count("data") ||
        !body->count("salt"))
        return report;
    report.appId = body->at("app_id");
    report.data = body->at("data");
    report.salt = body->at("salt");
    auto cipher = rt::Base64Decode(report.data);
    // CBC output comes in whole 16-byte blocks, so 32 bytes can be a record and 30 cannot.
    if (report.appId.empty() || !IsSalt(report.salt) || !cipher || cipher->empty() ||
        cipher->size() % 16 != 0)
        return report;
    if (!key.empty()) {
        auto plain = rt::Aes128CbcDecrypt(rt::AsBytes(key), rt::AsBytes(report.salt), *cipher);
        // A wrong key mostly breaks the padding; what gets past it is no record.
        std::string text = plain ? std::string(plain->begin(), plain->end()) : std::string();
        auto record = FlatObjectReader(text).Read();
        // The decrypted text counts as a record only if it is itself a flat object of strings with
        // a transaction_id. Otherwise the answer stays 400 and record stays empty.
        if (!record || !record->count("transaction_id")) return report;
        report.record = std::move(text);
    }
    report.status = 200;
    return report;
}

}  // namespace

// options and port are settled before the listening thread starts and are read without the lock
// afterwards. The mutex covers the members declared from `stopping` down to `random`.
struct AdServer::State {
    Options options;
    httplib::Server server;
    std::thread thread;
    int port = 0;
    int socket = -1;

    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    uint64_t releases = 0;
    std::map<std::string, std::deque<Action>> scripts;
    std::vector<RecordedRequest> requests;
    std::vector<SubscriptionReport> subscriptions;
    std::optional<std::string> queueBody;
    int delayMin = 0, delayMax = 0;
    std::mt19937 random{1};

    std::string Base() const { return "http://" + options.host + ":" + std::to_string(port); }

    // False when the server began stopping meanwhile.
    bool Sleep(int ms) {
        std::unique_lock lock(mutex);
        // wait_for returns the predicate's value: true at once when stopping is set, false when
        // the time simply ran out.
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }
    bool WaitRelease() {
        std::unique_lock lock(mutex);
        // Remembering the count means that only a later ReleaseHeld frees this request. If seen is
        // 2, the call that raises it to 3 wakes every request held so far, while one that arrives
        // afterwards waits for 4.
        uint64_t seen = releases;
        wake.wait(lock, [&] { return stopping || releases != seen; });
        return !stopping;
    }

    void Handle(const std::string& method, const httplib::Request& q, httplib::Response& r) {
        RecordedRequest rec{method, q.path, {}, q.get_header_value("Content-Type"), q.body,
                            std::chrono::steady_clock::now()};
        std::string query;
        // Put together from parsed parameters, so it need not match the sent text byte for byte: a
        // bare "a" is recorded as "a=".
        for (const auto& [k, v] : q.params) query += (query.empty() ? "" : "&") + k + "=" + v;
        rec.query = query;
        std::optional<Action> action;
        int randomDelay = 0;
        {
            // Recording, taking the action and drawing the delay share one lock, so parallel
            // requests to a path use up its actions in the order they are recorded. The waits come
            // later, outside the lock, so that other requests can go on.
            std::lock_guard lock(mutex);
            requests.push_back(rec);
            auto it = scripts.find(q.path);
            if (it != scripts.end() && !it->second.empty()) {
                action = it->second.front();
                it->second.pop_front();
            }
            if (delayMax > 0)
                randomDelay = std::uniform_int_distribution<int>(delayMin, delayMax)(random);
        }
        // Called without the lock, so the callback may use the server's own query methods. Several
        // worker threads can be in it at once.
        if (options.onRequest) options.onRequest(rec);
        if (randomDelay > 0 && !Sleep(randomDelay)) return Abort(r);
        if (action) {
            // The parts of an action apply in a fixed order: delay, hold, drop, status.
            // Action::Delay(200) leaves the status at 0, so it waits 200 ms and then gets the
            // normal answer; a body or location counts only with a status.
            if (action->delayMs > 0 && !Sleep(action->delayMs)) return Abort(r);
            if (action->hold && !WaitRelease()) return Abort(r);
            if (action->drop) return Abort(r);
            if (action->status != 0) {
                r.status = action->status;
                if (!action->location.empty()) r.set_header("Location", action->location);
                if (action->body)
                    r.set_content(*action->body, action->contentType.empty()
                                                     ? "text/plain"
                                                     : action->contentType.c_str());
                return;
            }
        }
        Normal(method, q, r);
    }

    // Headers go out, then the connection closes with the body owed.
    static void Abort(httplib::Response& r) {
        r.status = 200;
        // One byte is announced and the provider fails without writing it, so the client sees a
        // broken transfer and not a valid empty answer.
        r.set_content_provider(
            1, "application/octet-stream",
            [](size_t, size_t, httplib::DataSink&) { return false; });
    }

    void Normal(const std::string& method, const httplib::Request& q, httplib::Response& r) {
        static const std::regex cdn("/cdn/([^/]+)"), imp("/imp/([^/]+)"),
            click("/click/([^/]+)"), click200("/click200/([^/]+)"), landing("/landing/([^/]+)");
        std::smatch m;
        const std::string& path = q.path;
        if (method == "POST" && path == "/api/queue") {
            std::string body;
            {
                std::lock_guard lock(mutex);
                // The file is read anew for each request, so an edited queue.json takes effect
                // without a restart.
                body = queueBody ? *queueBody : ReadFile(options.fixtures / "queue.json");
            }
            // The address is filled in per request because a port picked by the system is known
            // only after binding.
            r.set_content(ReplaceAll(body, "{{BASE}}", Base()), "application/json");
            return;
        }
        if (method == "POST" && path == "/api/event") {
            r.status = 200;
            r.set_content("{}", "application/json");
            return;
        }
        if (method == "POST" && path == SubscriptionPath) {
            SubscriptionReport report = ReadSubscription(q, options.subscriptionKey);
            r.status = report.status;
            r.set_content(report.status == 200 ? "{}" : R"({"error":"not a subscription report"})",
                          "application/json");
            // Refused reports are kept as well, with their status. The report is stored before the
            // handler returns, so a client that has its answer will find it in Subscriptions().
            std::lock_guard lock(mutex);
            subscriptions.push_back(std::move(report));
            return;
        }
        if (method != "GET") {
            r.status = 404;
            return;
        }
        std::filesystem::path file;
        // A name that fails the check leaves `file` empty and ends in the 404 at the bottom.
        if (std::regex_match(path, m, cdn) && IsPlainName(m[1].str()))
            file = options.fixtures / "cdn" / m[1].str();
        else if (path == "/test/banner.html")
            file = options.fixtures / "test" / "banner.html";
        if (!file.empty()) {
            // With an error code, a lookup failure counts as "not a file" and does not throw.
            std::error_code ec;
            if (!std::filesystem::is_regular_file(file, ec)) {
                r.status = 404;
                return;
            }
            r.set_content(ReadFile(file), ContentTypeOf(file).c_str());
            return;
        }
        if (std::regex_match(path, m, imp)) {
            r.status = 200;
            return;
        }
        if (std::regex_match(path, m, click)) {
            r.status = 302;
            // "/click/com.example.app" redirects to the store page whose id is com.example.app.
            r.set_header("Location", "https://play.google.com/store/apps/details?id=" +
                                         m[1].str() + "&referrer=wreckway-adserver");
            return;
        }
        // These answer directly with a small page titled after the last path segment, so a
        // click200 address ends without a redirect.
        if (std::regex_match(path, m, click200) || std::regex_match(path, m, landing)) {
            r.set_content("<html><title>" + m[1].str() + "</title></html>", "text/html");
            return;
        }
        r.status = 404;
    }
};

AdServer::AdServer(Options options) : state_(std::make_shared<State>()) {
    auto& s = *state_;
    s.options = std::move(options);
    if (s.options.fixtures.empty()) s.options.fixtures = DefaultFixtures();
    size_t threads = s.options.threads;
    s.server.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
    // One request per connection, so no worker is tied up by an idle client.
    s.server.set_keep_alive_max_count(1);
    // The handlers live inside State's own server; a shared_ptr captured there would keep State
    // alive forever.
    State* raw = state_.get();
    s.server.Get(".*", [raw](const httplib::Request& q, httplib::Response& r) {
        raw->Handle("GET", q, r);
    });
    s.server.Post(".*", [raw](const httplib::Request& q, httplib::Response& r) {
        raw->Handle("POST", q, r);
    });
    s.server.set_socket_options([raw](socket_t sock) {
        // A custom callback replaces httplib's default one, so the defaults are applied by hand
        // before the socket is noted for the listen call below.
        httplib::default_socket_options(sock);
        raw->socket = sock;
    });
    // Both ways of binding end in one convention: a positive port on success, -1 on failure.
    if (s.options.port == 0)
        s.port = s.server.bind_to_any_port(s.options.host.c_str());
    else
        s.port = s.server.bind_to_port(s.options.host.c_str(), s.options.port) ? s.options.port : -1;
    if (s.port <= 0) throw std::runtime_error("cannot listen on " + s.options.host + ":" +
                                              std::to_string(s.options.port));
    // A deep backlog: stress tests open many connections at once.
    if (s.socket >= 0) ::listen(s.socket, 1024);
    s.thread = std::thread([raw] { raw->server.listen_after_bind(); });
    // Waits for the accept loop for about two seconds, 2000 naps of 1 ms, so that a Stop right
    // after construction meets a running server.
    for (int i = 0; i < 2000 && !s.server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AdServer::~AdServer() {
    Stop();
    // A std::thread destroyed while still joinable ends the program. After Wait it is already
    // joined, hence the test.
    if (state_->thread.joinable()) state_->thread.join();
}

int AdServer::Port() const { return state_->port; }
std::string AdServer::BaseUrl() const { return state_->Base(); }

void AdServer::Script(const std::string& path, std::vector<Action> actions) {
    std::lock_guard lock(state_->mutex);
    auto& q = state_->scripts[path];
    for (auto& a : actions) q.push_back(std::move(a));
}

void AdServer::SetRandomDelay(int minMs, int maxMs, uint32_t seed) {
    std::lock_guard lock(state_->mutex);
    // The distribution needs min <= max and no negative wait: (-5, 3) becomes 0 to 3, and (50, 10)
    // becomes 50 to 50. A maximum of 0 turns the delay off.
    state_->delayMin = std::max(0, minMs);
    state_->delayMax = std::max(state_->delayMin, maxMs);
    state_->random.seed(seed);
}

void AdServer::ReleaseHeld() {
    {
        std::lock_guard lock(state_->mutex);
        // Raised under the mutex so that a request between checking the count and falling asleep
        // cannot miss the wake-up.
        ++state_->releases;
    }
    state_->wake.notify_all();
}

void AdServer::SetQueueBody(std::string text) {
    std::lock_guard lock(state_->mutex);
    // An empty text also replaces the file, because the optional then holds a value.
    state_->queueBody = std::move(text);
}

std::vector<RecordedRequest> AdServer::Requests() const {
    std::lock_guard lock(state_->mutex);
    return state_->requests;
}

std::vector<RecordedRequest> AdServer::Requests(const std::string& path) const {
    std::vector<RecordedRequest> out;
    std::lock_guard lock(state_->mutex);
    for (const auto& r : state_->requests)
        if (r.path == path) out.push_back(r);
    return out;
}

size_t AdServer::Count(const std::string& path) const { return Requests(path).size(); }

void AdServer::ClearRequests() {
    std::lock_guard lock(state_->mutex);
    state_->requests.clear();
}

std::vector<SubscriptionReport> AdServer::Subscriptions() const {
    std::lock_guard lock(state_->mutex);
    return state_->subscriptions;
}

void AdServer::Wait() {
    if (state_->thread.joinable()) state_->thread.join();
}

void AdServer::Stop() {
    {
        std::lock_guard lock(state_->mutex);
        // Set and announced before the server is stopped: sleeping and held handlers must return
        // before the worker pool can wind down. The flag is never cleared, so a stopped server
        // does not start again.
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->server.stop();
}

}  // namespace wreckway::adserver
