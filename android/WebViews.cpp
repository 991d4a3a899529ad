/*
 * Simulates three ad classes that share one locked state: script, listeners, shows on screen and
 * the history of shows. A show call arrives at WebViewClass::CallStatic, is stored, and unless the
 * interactive flag is set has its events scheduled through WebViews::Post. Each event then runs as
 * Deliver on the Java thread, which looks up the class's listener and calls it through the bridge.
 * The WebViewShow methods work apart from that state, picking an image path and title out of the
 * page file and the content JSON.
 */
#include "android/WebViews.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>

#include "android/Java.h"
#include "android/JavaThread.h"

namespace android {

namespace {
struct Shared {
    std::mutex mutex;
    WebViewScript script;
    bool interactive = false;
    std::map<std::string, ObjectRef> listeners;  // by class
    std::map<std::string, WebViewShow> current;  // by class
    std::vector<WebViewShow> shows;
};
Shared& S() {
    static Shared s;
    return s;
}

// Lenient on purpose, unlike StringArg: a missing argument or one of another kind reads as an
// empty string instead of throwing.
std::string Text(const Args& args, size_t i) {
    if (i >= args.size()) return {};
    const auto* s = std::get_if<std::string>(&args[i]);
    return s ? *s : std::string();
}

// Tries again shortly when the listener is not set yet: the full-screen
// classes are given theirs right after the show call.
void Deliver(std::string className, std::string adId, std::string eventId, std::string data,
             int triesLeft) {
    // The listener is copied out under the lock and called after its release, so its callback may
    // use WebViews functions, which take the same mutex.
    ObjectRef listener;
    {
        std::lock_guard lock(S().mutex);
        auto it = S().listeners.find(className);
        if (it != S().listeners.end()) listener = it->second;
    }
    // A null listener counts as not set yet. Once the tries run out the event is dropped silently.
    if (!listener) {
        if (triesLeft > 0)
            JavaThread::Post([=] { Deliver(className, adId, eventId, data, triesLeft - 1); }, 5);
        return;
    }
    Bridge::InvokeProxy(listener, "OnAdEventReceived", {adId, eventId, data});
}

class WebViewClass final : public JavaClass {
public:
    WebViewClass(std::string name, std::string showMethod, bool fullScreen, bool rewarded)
        : JavaClass(std::move(name)),
          showMethod_(std::move(showMethod)),
          fullScreen_(fullScreen),
          rewarded_(rewarded) {}

    Value CallStatic(const std::string& method, const Args& args) override {
        if (method == "SetAdEventListener") {
            // A missing argument, or one that is not an object, clears the listener just as null
            // does.
            const auto* listener = args.empty() ? nullptr : std::get_if<ObjectRef>(&args[0]);
            std::lock_guard lock(S().mutex);
            S().listeners[Name()] = listener ? *listener : nullptr;
            return {};
        }
        if (method == showMethod_) {
            WebViewShow show{Name(), Text(args, 0), Text(args, 1), Text(args, 2), fullScreen_,
                             rewarded_};
            WebViewScript script;
            bool interactive;
            {
                // Script and mode are copied in the same locked step that records the show, so a
                // later SetScript does not alter the events of this show.
                std::lock_guard lock(S().mutex);
                S().shows.push_back(show);
                S().current[Name()] = show;
                script = S().script;
                interactive = S().interactive;
            }
            if (interactive) return {};
            const std::string id = show.adId;
            WebViews::Post(Name(), id, "shown", script.shown ? "true" : "false", script.shownDelayMs);
            // Delays add up from the show call, because each Post counts from now. With the
            // default script "shown" comes at 20 ms and "hidden" at 60; with a click the three
            // come at 20, 40 and 80.
            int at = script.shownDelayMs;
            if (script.shown && script.click) {
                at += script.clickDelayMs;
                WebViews::Post(Name(), id, "click", "", at);
            }
            if (script.shown && fullScreen_ && script.close) {
                at += script.hiddenDelayMs;
                // The data of "hidden" is the reward flag for a rewarded ad and empty for an
                // interstitial.
                WebViews::Post(Name(), id, "hidden",
                               rewarded_ ? (script.reward ? "true" : "false") : "", at);
            }
            return {};
        }
        if (!fullScreen_ && method == "HideBanner") {
            WebViews::Close(Name());
            WebViews::Post(Name(), "", "hidden", "");
            return {};
        }
        if (!fullScreen_ && method == "UnloadBanner") {
            std::string last;
            {
                std::lock_guard lock(S().mutex);
                // Searches the history from the newest show, not the current one, because an
                // earlier HideBanner has already removed that. Without any show the id stays
                // empty.
                for (auto it = S().shows.rbegin(); it != S().shows.rend(); ++it)
                    if (it->className == Name()) {
                        last = it->adId;
                        break;
                    }
            }
            WebViews::Close(Name());
            WebViews::Post(Name(), last, "unloaded", "");
            return {};
        }
        return JavaClass::CallStatic(method, args);
    }

    // The state is shared, so resetting one class clears the listeners, shows and script of all
    // three.
    void Reset() override { WebViews::Reset(); }

private:
    std::string showMethod_;
    bool fullScreen_, rewarded_;
};

std::string ReadSmallFile(const std::string& path, size_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::string out(limit, '\0');
    in.read(out.data(), std::streamsize(limit));
    // Cuts the buffer to the bytes really read when the file is shorter than the limit.
    out.resize(size_t(in.gcount()));
    return out;
}
}  // namespace

std::string WebViewShow::ContentPath() const {
    // An escaped quote does not end the captured value. The custom raw string delimiter is needed
    // because the pattern itself contains a parenthesis followed by a quote.
    static const std::regex member(R"re("\$asset_path_0\$"\s*:\s*"((?:[^"\\]|\\.)*)")re");
    std::smatch m;
    if (!std::regex_search(contentJson, m, member)) return {};
    std::string raw = m[1].str(), out;
    for (size_t i = 0; i < raw.size(); ++i) {
        // Undoes JSON escapes: a\/b.png becomes a/b.png, \n a line break, and an escaped quote or
        // backslash stands for itself.
        if (raw[i] == '\\' && i + 1 < raw.size()) {
            char c = raw[++i];
            out += c == '/' ? '/' : c == 'n' ? '\n' : c;
        } else {
            out += raw[i];
        }
    }
    return out;
}

std::string WebViewShow::CreativeImage(std::string* title) const {
    // Only a bounded prefix of the page is looked at, and nothing in it runs.
    std::string page = ReadSmallFile(hostPath, 256 * 1024);
    // A title over 200 characters, or one holding a nested tag, does not match, and the caller's
    // string is then left as it was.
    static const std::regex titleTag(R"(<title[^>]*>([^<]{0,200})</title>)", std::regex::icase);
    static const std::regex imgTag(R"re(<img[^>]*\ssrc\s*=\s*"([^"]*)")re", std::regex::icase);
    std::smatch m;
    if (title && std::regex_search(page, m, titleTag)) *title = m[1].str();
    if (std::regex_search(page, m, imgTag)) {
        std::string src = m[1].str();
        if (src == "$asset_path_0$") return ContentPath();
        return {};  // a page's own images are not fetched
    }
    // No image tag was found. An empty or unreadable page falls back to the content file, while a
    // page with text gives an empty path so that the caller can use the title.
    return page.empty() ? ContentPath() : std::string();
}

void WebViews::SetScript(const WebViewScript& script) {
    std::lock_guard lock(S().mutex);
    S().script = script;
}
WebViewScript WebViews::Script() {
    std::lock_guard lock(S().mutex);
    return S().script;
}
void WebViews::SetInteractive(bool interactive) {
    std::lock_guard lock(S().mutex);
    S().interactive = interactive;
}
bool WebViews::Interactive() {
    std::lock_guard lock(S().mutex);
    return S().interactive;
}
WebViewShow WebViews::Current(const std::string& className) {
    std::lock_guard lock(S().mutex);
    auto it = S().current.find(className);
    return it == S().current.end() ? WebViewShow{} : it->second;
}
void WebViews::Close(const std::string& className) {
    std::lock_guard lock(S().mutex);
    S().current.erase(className);
}
void WebViews::Post(const std::string& className, const std::string& adId,
                    const std::string& eventId, const std::string& data, int delayMs) {
    // Captures copies of the strings, as the work outlives this call. 200 tries 5 ms apart give a
    // late listener about one second.
    JavaThread::Post([=] { Deliver(className, adId, eventId, data, 200); }, delayMs);
}
std::vector<WebViewShow> WebViews::Shows() {
    std::lock_guard lock(S().mutex);
    return S().shows;
}
void WebViews::Reset() {
    std::lock_guard lock(S().mutex);
    S().script = {};
    S().listeners.clear();
    S().shows.clear();
    S().current.clear();
    S().interactive = false;
}

void RegisterWebViewClasses() {
    static std::once_flag once;
    // The two flags are full screen and rewarded; they decide which methods a class answers and
    // which events follow a show.
    std::call_once(once, [] {
        Bridge::RegisterClass(
            std::make_shared<WebViewClass>(names::WebViewBanner, "ShowBanner", false, false));
        Bridge::RegisterClass(std::make_shared<WebViewClass>(names::WebViewInterstitial,
                                                             "ShowInterstitial", true, false));
        Bridge::RegisterClass(
            std::make_shared<WebViewClass>(names::WebViewRewarded, "ShowRewarded", true, true));
    });
}

}  // namespace android
