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

#ifndef WK_DATA_DIR
#define WK_DATA_DIR "data"
#endif

namespace wreckway::adserver {

std::filesystem::path DefaultFixtures() {
    return std::filesystem::path(WK_DATA_DIR) / "adserver";
}

namespace {

std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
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
    auto it = types.find(p.extension().string());
    return it == types.end() ? "application/octet-stream" : it->second;
}

// A creative's name is one plain segment: no separators, no dot files, no "..".
bool IsPlainName(const std::string& name) {
    static const std::regex plain("[A-Za-z0-9][A-Za-z0-9._-]{0,127}");
    return std::regex_match(name, plain) && name.find("..") == std::string::npos;
}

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

}  // namespace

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
    std::optional<std::string> queueBody;
    int delayMin = 0, delayMax = 0;
    std::mt19937 random{1};

    std::string Base() const { return "http://" + options.host + ":" + std::to_string(port); }

    // False when the server began stopping meanwhile.
    bool Sleep(int ms) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping; });
    }
    bool WaitRelease() {
        std::unique_lock lock(mutex);
        uint64_t seen = releases;
        wake.wait(lock, [&] { return stopping || releases != seen; });
        return !stopping;
    }

    void Handle(const std::string& method, const httplib::Request& q, httplib::Response& r) {
        RecordedRequest rec{method, q.path, {}, q.get_header_value("Content-Type"), q.body,
                            std::chrono::steady_clock::now()};
        std::string query;
        for (const auto& [k, v] : q.params) query += (query.empty() ? "" : "&") + k + "=" + v;
        rec.query = query;
        std::optional<Action> action;
        int randomDelay = 0;
        {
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
        if (options.onRequest) options.onRequest(rec);
        if (randomDelay > 0 && !Sleep(randomDelay)) return Abort(r);
        if (action) {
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
                body = queueBody ? *queueBody : ReadFile(options.fixtures / "queue.json");
            }
            r.set_content(ReplaceAll(body, "{{BASE}}", Base()), "application/json");
            return;
        }
        if (method == "POST" && path == "/api/event") {
            r.status = 200;
            r.set_content("{}", "application/json");
            return;
        }
        if (method != "GET") {
            r.status = 404;
            return;
        }
        std::filesystem::path file;
        if (std::regex_match(path, m, cdn) && IsPlainName(m[1].str()))
            file = options.fixtures / "cdn" / m[1].str();
        else if (path == "/test/banner.html")
            file = options.fixtures / "test" / "banner.html";
        if (!file.empty()) {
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
            r.set_header("Location", "https://play.google.com/store/apps/details?id=" +
                                         m[1].str() + "&referrer=wreckway-adserver");
            return;
        }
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
    s.server.set_keep_alive_max_count(1);
    State* raw = state_.get();
    s.server.Get(".*", [raw](const httplib::Request& q, httplib::Response& r) {
        raw->Handle("GET", q, r);
    });
    s.server.Post(".*", [raw](const httplib::Request& q, httplib::Response& r) {
        raw->Handle("POST", q, r);
    });
    s.server.set_socket_options([raw](socket_t sock) {
        httplib::default_socket_options(sock);
        raw->socket = sock;
    });
    if (s.options.port == 0)
        s.port = s.server.bind_to_any_port(s.options.host.c_str());
    else
        s.port = s.server.bind_to_port(s.options.host.c_str(), s.options.port) ? s.options.port : -1;
    if (s.port <= 0) throw std::runtime_error("cannot listen on " + s.options.host + ":" +
                                              std::to_string(s.options.port));
    // A deep backlog: stress tests open many connections at once.
    if (s.socket >= 0) ::listen(s.socket, 1024);
    s.thread = std::thread([raw] { raw->server.listen_after_bind(); });
    for (int i = 0; i < 2000 && !s.server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

AdServer::~AdServer() {
    Stop();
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
    state_->delayMin = std::max(0, minMs);
    state_->delayMax = std::max(state_->delayMin, maxMs);
    state_->random.seed(seed);
}

void AdServer::ReleaseHeld() {
    {
        std::lock_guard lock(state_->mutex);
        ++state_->releases;
    }
    state_->wake.notify_all();
}

void AdServer::SetQueueBody(std::string text) {
    std::lock_guard lock(state_->mutex);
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

void AdServer::Wait() {
    if (state_->thread.joinable()) state_->thread.join();
}

void AdServer::Stop() {
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
    }
    state_->wake.notify_all();
    state_->server.stop();
}

}  // namespace wreckway::adserver
