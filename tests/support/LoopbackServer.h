#pragma once
// An HTTP server on 127.0.0.1 at a port the system picks, started by the test
// that owns it. Handlers can answer slowly, stall, trickle or drop the
// connection; every wait ends early when the server stops, so a test never
// waits for a stalled handler. Routes may be added while it runs: they live
// in a table of its own that one catch-all route reads under a lock.

#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace wktest {

class LoopbackServer {
public:
    explicit LoopbackServer(size_t threads = 16) {
        server_.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        // One request per connection: an idle kept-alive connection would hold a
        // worker and starve the others.
        server_.set_keep_alive_max_count(1);
        server_.Get(".*", [this](const httplib::Request& q, httplib::Response& r) {
            Dispatch("GET", q, r);
        });
        server_.Post(".*", [this](const httplib::Request& q, httplib::Response& r) {
            Dispatch("POST", q, r);
        });
        // The library listens with a backlog of 5; tests open hundreds of
        // connections at once, and under load the dropped ones would wait
        // seconds for the kernel to retry. The socket is caught as it is made
        // and given a deep backlog once it listens.
        server_.set_socket_options([this](socket_t sock) {
            httplib::default_socket_options(sock);
            socket_ = sock;
        });
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("loopback server: no port");
        if (socket_ >= 0) ::listen(socket_, 4096);
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        for (int i = 0; i < 2000 && !server_.is_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~LoopbackServer() { Stop(); }

    void Stop() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_all();
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }

    using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;
    // The first route, in the order added, whose pattern matches the whole path.
    LoopbackServer& Get(const std::string& pattern, Handler handler) {
        return Add("GET", pattern, std::move(handler));
    }
    LoopbackServer& Post(const std::string& pattern, Handler handler) {
        return Add("POST", pattern, std::move(handler));
    }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + path;
    }

    // Waits; false when the server began stopping meanwhile.
    bool Pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mutex_);
        return !wake_.wait_for(lock, d, [this] { return stopping_; });
    }
    bool Stopping() {
        std::lock_guard lock(mutex_);
        return stopping_;
    }

    // Serves `body` in `chunk`-byte pieces with `gap` between them; with
    // dropAfter set, breaks off after that many bytes.
    void Trickle(const std::string& path, std::string body, size_t chunk,
                 std::chrono::milliseconds gap,
                 std::string contentType = "application/octet-stream",
                 size_t dropAfter = std::string::npos) {
        Get(path, [this, body, chunk, gap, contentType, dropAfter](const httplib::Request&,
                                                                   httplib::Response& res) {
            res.set_content_provider(body.size(), contentType,
                                     [this, body, chunk, gap, dropAfter](
                                         size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (offset >= dropAfter) return false;
                                         size_t n = std::min({chunk, length, dropAfter - offset});
                                         if (offset > 0 && !Pause(gap)) return false;
                                         return sink.write(body.data() + offset, n);
                                     });
        });
    }

    // Sends the headers and `prefix`, then nothing until the server stops.
    void Stall(const std::string& path, std::string prefix, size_t declaredLength) {
        Get(path, [this, prefix, declaredLength](const httplib::Request&, httplib::Response& res) {
            res.set_content_provider(
                declaredLength, "application/octet-stream",
                [this, prefix](size_t offset, size_t, httplib::DataSink& sink) {
                    if (offset < prefix.size())
                        return sink.write(prefix.data() + offset, prefix.size() - offset);
                    while (Pause(std::chrono::milliseconds(50)))
                        if (!sink.is_writable()) break;
                    return false;
                });
        });
    }

private:
    struct Route {
        std::string method;
        std::regex pattern;
        Handler handler;
    };
    LoopbackServer& Add(std::string method, const std::string& pattern, Handler handler) {
        std::lock_guard lock(routesMutex_);
        routes_.push_back({std::move(method), std::regex(pattern), std::move(handler)});
        return *this;
    }
    void Dispatch(const std::string& method, const httplib::Request& q, httplib::Response& r) {
        Handler handler;
        {
            std::lock_guard lock(routesMutex_);
            for (const auto& route : routes_)
                if (route.method == method && std::regex_match(q.path, route.pattern)) {
                    handler = route.handler;
                    break;
                }
        }
        if (handler) {
            handler(q, r);
        } else {
            r.status = 404;
        }
    }

    httplib::Server server_;
    int socket_ = -1;
    std::mutex routesMutex_;
    std::vector<Route> routes_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
};

}  // namespace wktest
