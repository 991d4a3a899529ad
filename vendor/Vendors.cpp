#include "vendor/Vendors.h"

#include <yaml-cpp/yaml.h>

#include <fstream>
#include <sstream>

#include "runtime/format/NumberParse.h"

namespace sim {

namespace {

// Carries the message for the user from any depth of the parser. It does not derive from
// std::exception, so only a handler for Bad itself, as in ParseVendorSettings, or a catch-all
// stops it.
struct Bad {
    std::string message;
};

std::string Text(const YAML::Node& n, const char* key) {
    // A key written with nothing after it is a null node, not a scalar, so it is an error rather
    // than a request for the default.
    if (!n.IsScalar()) throw Bad{std::string(key) + ": expected a value"};
    return n.Scalar();
}

double Number(const YAML::Node& n, const char* key, double min, double max) {
    double v = 0;
    std::string t = Text(n, key);
    // The range test is written as a negated "inside", because NaN fails both comparisons and is
    // rejected this way; "v < min || v > max" would let it through.
    if (!rt::TryParseDouble(t, v) || !(v >= min && v <= max))
        throw Bad{std::string(key) + ": expected a number from " + std::to_string(int(min)) +
                  " to " + std::to_string(int(max)) + ", got '" + t + "'"};
    return v;
}

bool Flag(const YAML::Node& n, const char* key) {
    std::string t = Text(n, key);
    if (t == "true" || t == "yes" || t == "on") return true;
    if (t == "false" || t == "no" || t == "off") return false;
    throw Bad{std::string(key) + ": expected true or false, got '" + t + "'"};
}

InitScript Init(const YAML::Node& map) {
    InitScript s;
    if (auto n = map["init"]) {
        std::string t = Text(n, "init");
        if (t == "now")
            s.mode = InitScript::Mode::Now;
        else if (t == "later")
            s.mode = InitScript::Mode::Later;
        else if (t == "never")
            s.mode = InitScript::Mode::Never;
        else
            throw Bad{"init: expected now, later or never, got '" + t + "'"};
    }
    if (auto n = map["init_delay"]) s.delay = Number(n, "init_delay", 0, 3600);
    // A bare "init: later" gets 2 seconds. An explicit init_delay is kept, even 0, because the
    // test is for the key and not for its value.
    if (s.mode == InitScript::Mode::Later && !map["init_delay"]) s.delay = 2;
    return s;
}

// Both caller and main select the pumping thread. ForeignAsync has no word here, so a settings
// file cannot choose it.
CallbackThread Thread(const YAML::Node& n) {
    std::string t = Text(n, "callbacks");
    if (t == "caller" || t == "main") return CallbackThread::Caller;
    if (t == "foreign") return CallbackThread::Foreign;
    throw Bad{"callbacks: expected main or foreign, got '" + t + "'"};
}

VendorSettings Parse(const YAML::Node& root) {
    VendorSettings s;
    // An empty document is valid and gives all defaults.
    if (!root || root.IsNull()) return s;
    if (!root.IsMap()) throw Bad{"expected a mapping at the top"};
    bool noNetwork = root["no_network"] && Flag(root["no_network"], "no_network");
    if (auto m = root["mediation"]) {
        if (!m.IsMap()) throw Bad{"mediation: expected a mapping"};
        auto& med = s.mediation;
        med.init = Init(m);
        if (auto n = m["fill_rate"]) med.fillRate = Number(n, "fill_rate", 0, 1);
        if (auto n = m["load_latency"]) med.loadLatency = Number(n, "load_latency", 0, 3600);
        if (auto n = m["ad_length"]) med.show.length = Number(n, "ad_length", 0, 3600);
        // The word never clears the optional, so it is tested before the number is read. Unlike
        // the other times, this one may be negative, down to -3600.
        if (auto n = m["reward_after_hidden"]) {
            if (n.IsScalar() && n.Scalar() == "never")
                med.show.rewardAfterHidden.reset();
            else
                med.show.rewardAfterHidden = Number(n, "reward_after_hidden", -3600, 3600);
        }
        // A double holds every 32-bit integer exactly, so no seed is rounded; a fraction is cut
        // off, 7.9 giving 7.
        if (auto n = m["seed"]) med.seed = uint32_t(Number(n, "seed", 0, 4294967295.0));
        // Either place can switch the network off, and neither can switch it back on: with true at
        // the top level, the value here is not even looked at. Set here, it still affects
        // attribution at the end.
        if (auto n = m["no_network"]) noNetwork = noNetwork || Flag(n, "no_network");
        if (auto n = m["callbacks"]) med.thread = med.show.thread = Thread(n);
    }
    if (auto m = root["social"]) {
        if (!m.IsMap()) throw Bad{"social: expected a mapping"};
        s.social.init = Init(m);
    }
    if (auto m = root["attribution"]) {
        if (!m.IsMap()) throw Bad{"attribution: expected a mapping"};
        auto& c = s.attribution.conversion;
        if (auto n = m["conversion"]) {
            std::string t = Text(n, "conversion");
            if (t == "organic")
                c.kind = ConversionScript::Kind::Organic;
            else if (t == "non_organic")
                c.kind = ConversionScript::Kind::NonOrganic;
            else if (t == "malformed")
                c.kind = ConversionScript::Kind::Malformed;
            else if (t == "fail")
                c.kind = ConversionScript::Kind::Fail;
            else if (t == "never")
                c.kind = ConversionScript::Kind::Never;
            else
                throw Bad{"conversion: expected organic, non_organic, malformed, fail or never, got '" +
                          t + "'"};
        }
        if (auto n = m["conversion_delay"]) c.delay = Number(n, "conversion_delay", 0, 3600);
        if (auto n = m["media_source"]) c.mediaSource = Text(n, "media_source");
        if (auto n = m["campaign"]) c.campaign = Text(n, "campaign");
        if (auto n = m["validation_delay"])
            s.attribution.validationDelay = Number(n, "validation_delay", 0, 3600);
        if (auto list = m["validation"]) {
            // A list of answers: success or error, each optionally with its delay
            // ("error 2.5").
            if (!list.IsSequence()) throw Bad{"validation: expected a list of answers"};
            for (const auto& item : list) {
                std::string t = Text(item, "validation");
                ValidationAnswer a;
                // The shared delay is the starting value, so validation_delay has to be read
                // before this list, wherever it stands in the YAML.
                a.delay = s.attribution.validationDelay;
                auto space = t.find(' ');
                // For "error 2.5" the space is at 5, giving "error" and then "2.5". For "success"
                // there is no space, substr takes the whole text, and the shared delay stays.
                std::string result = t.substr(0, space);
                if (result == "success")
                    a.success = true;
                else if (result == "error")
                    a.success = false;
                else
                    throw Bad{"validation: expected success or error, got '" + t + "'"};
                if (space != std::string::npos) {
                    std::string delay = t.substr(space + 1);
                    if (!rt::TryParseDouble(delay, a.delay) || !(a.delay >= 0 && a.delay <= 3600))
                        throw Bad{"validation: expected a delay from 0 to 3600, got '" + delay + "'"};
                }
                s.attribution.validation.push_back(a);
            }
        }
        if (auto n = m["callbacks"]) s.attribution.thread = Thread(n);
    }
    // Done last so that it wins over the sections: "conversion: organic" together with no_network
    // ends as Fail. It also applies when there is no attribution section.
    if (noNetwork) {
        s.mediation.noNetwork = true;
        s.attribution.conversion.kind = ConversionScript::Kind::Fail;
    }
    return s;
}

}  // namespace

std::optional<VendorSettings> ParseVendorSettings(std::string_view yaml, std::string* error) {
    try {
        return Parse(YAML::Load(std::string(yaml)));
    } catch (const Bad& e) {
        // The caller may pass null for error; on success the string is left untouched.
        if (error) *error = e.message;
    } catch (const YAML::Exception& e) {
        if (error) *error = e.what();
    }
    return std::nullopt;
}

std::optional<VendorSettings> LoadVendorSettings(const std::filesystem::path& file,
                                                 std::string* error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        if (error) *error = "cannot read " + file.string();
        return std::nullopt;
    }
    std::stringstream text;
    text << in.rdbuf();
    auto s = ParseVendorSettings(text.str(), error);
    // Puts the path in front of the parser's reason, so that the message tells which file is at
    // fault.
    if (!s && error) *error = file.string() + ": " + *error;
    return s;
}

// Configure replaces settings only. For Social, an Init already made keeps the script it copied,
// so new settings do not move its completion.
void Vendors::Apply(const VendorSettings& s) {
    Mediation::Instance().Configure(s.mediation);
    Social::Instance().Configure(s.social);
    Attribution::Instance().Configure(s.attribution);
}

void Vendors::Pump(double now) {
    Mediation::Instance().Time().Pump(now);
    Social::Instance().Time().Pump(now);
    Attribution::Instance().Time().Pump(now);
}

void Vendors::WaitIdle() {
    Mediation::Instance().Time().WaitIdle();
    Social::Instance().Time().WaitIdle();
    Attribution::Instance().Time().WaitIdle();
}

// Unlike Apply, this goes through Reset, which for Social also clears the recorded calls, the
// waiting work and the clock.
void Vendors::ResetAll(const VendorSettings& s) {
    Mediation::Instance().Reset(s.mediation);
    Social::Instance().Reset(s.social);
    Attribution::Instance().Reset(s.attribution);
}

}  // namespace sim
