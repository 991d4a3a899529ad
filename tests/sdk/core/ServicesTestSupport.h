#pragma once
// Scripted services and documents for the service registry tests. Every fake
// records "init <class>" / "deinit <class>" and does what the script says
// for its class.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runtime/core/Exceptions.h"
#include "sdk/core/Assets/AssetsService.h"
#include "sdk/core/Configuration/ConfigTools.h"
#include "sdk/core/Exceptions.h"
#include "sdk/core/Services/CoreInitializer.h"
#include "sdk/core/Services/CoreService.h"
#include "sdk/core/Services/IRemoteConfigHandler.h"

namespace coretest {

enum class Act { Succeed, Fail, Throw, Later };

struct Script {
    std::map<std::string, Act> acts;
    std::vector<std::string> events;
    std::map<std::string, std::function<void(bool)>> pendingInit;
    std::map<std::string, std::function<void()>> pendingDeinit;
    std::set<std::string> deinitLater;
    void Reset() { *this = Script{}; }
    Act ActOf(const std::string& name) const {
        auto it = acts.find(name);
        return it == acts.end() ? Act::Succeed : it->second;
    }
};
Script& S();

// What a scripted synchronous service does when started and stopped.
inline bool ScriptedInitialize(const rt::Reflected& service) {
    std::string name = Quorvane::ServiceClassName(service);
    S().events.push_back("init " + name);
    switch (S().ActOf(name)) {
        case Act::Fail:
            return false;
        case Act::Throw:
            throw rt::InvalidOperationException("boom in " + name);
        default:
            return true;
    }
}
inline void ScriptedDeinitialize(const rt::Reflected& service) {
    S().events.push_back("deinit " + Quorvane::ServiceClassName(service));
}

template <int N, class... Interfaces>
class Sync : public Quorvane::CoreService, public virtual Interfaces... {
protected:
    bool InitializeService() override { return ScriptedInitialize(*this); }
    void DeinitializeService() override { ScriptedDeinitialize(*this); }
};

template <int N, class... Interfaces>
class Async : public Quorvane::AsyncCoreService, public virtual Interfaces... {
protected:
    void InitializeService(InitializeCallback done) override {
        std::string name = Quorvane::ServiceClassName(*this);
        S().events.push_back("init " + name);
        switch (S().ActOf(name)) {
            case Act::Fail:
                done(false);
                break;
            case Act::Throw:
                throw rt::InvalidOperationException("boom in " + name);
            case Act::Later:
                S().pendingInit[name] = std::move(done);
                break;
            default:
                done(true);
                break;
        }
    }
    void DeinitializeService(DeinitializeCallback done) override {
        std::string name = Quorvane::ServiceClassName(*this);
        S().events.push_back("deinit " + name);
        if (S().deinitLater.count(name))
            S().pendingDeinit[name] = std::move(done);
        else
            done();
    }
};

// ---- the scenario types (registered by RegisterTestServices) ----------------------

// A copy of the program's service table, over test interfaces.
class IMetadata : public virtual Quorvane::ICoreService {};
class IConsent : public virtual Quorvane::ICoreService {};
class IFirebase : public virtual Quorvane::ICoreService {};
class IRemoteConfig : public virtual Quorvane::ICoreService {};
class ICrashReports : public virtual Quorvane::ICoreService {};
class IAdvertisingId : public virtual Quorvane::ICoreService {};

// Chosen by the type key "keyedServiceType".
class IKeyed : public virtual Quorvane::ICoreService {};
class IKeyedModule : public virtual IKeyed {};
class IDuplicate : public virtual Quorvane::ICoreService {};
class IPolicyA : public virtual Quorvane::ICoreService {};

}  // namespace coretest

#include "sdk/core/Services/Contracts/DeclaredServices.h"
#include "sdk/core/Services/Contracts/IActivityService.h"
#include "sdk/core/Services/Contracts/IAssetsService.h"
#include "sdk/core/Services/Contracts/IInputService.h"
#include "sdk/core/Services/Contracts/ILoggerConfiguratorService.h"

namespace coretest {

// "CoreTest.Table.*": the program's table of services.
using TableMetadata = Sync<1, IMetadata>;
using TableConsent = Sync<2, IConsent>;
using TableFirebase = Sync<3, IFirebase>;
using TableRemoteConfig = Sync<4, IRemoteConfig>;
using TableCrashReports = Sync<5, ICrashReports>;
using TableAdvertisingId = Sync<6, IAdvertisingId>;
using TableCrossPromo = Sync<7>;
// The real assets service (its contract has operations), scripted like the rest.
class TableAssets : public Quorvane::Assets::AssetsService {
protected:
    bool InitializeService() override { return ScriptedInitialize(*this); }
    void DeinitializeService() override { ScriptedDeinitialize(*this); }
};
class TableLogger
    : public Sync<9, Quorvane::FilteredLoggerConfigurator::ILoggerConfiguratorService> {
public:
    std::shared_ptr<Quorvane::FilteredLogger::Config::ILoggerOutputConfig> LoggerOutputConfig()
        const override {
        return nullptr;
    }
};
using TableInput = Sync<10, Quorvane::Input::IInputService>;
class TableActivity : public Async<11, Quorvane::IActivityService> {
public:
    bool IsEntered() const override { return false; }
    void Enter(bool, Callback) override {}
    void Exit(bool, Callback) override {}
};
// "CoreTest.Keys.*" and the services needing them.
using DefaultKeyed = Sync<20, IKeyed>;
using OtherKeyed = Sync<21, IKeyed>;
using NeedsKeyed = Sync<22>;
using NeedsKeyedModule = Sync<23>;
using DuplicateA = Sync<24, IDuplicate>;
using DuplicateB = Sync<25, IDuplicate>;
using NeedsDuplicate = Sync<26>;
// "CoreTest.Policy.*": A <- B <- C; A and B fail the core, C does not.
using PolicyA = Sync<30, IPolicyA>;
using PolicyB = Sync<31>;
using PolicyC = Sync<32>;
// "CoreTest.Async.*": Later needs the asynchronous First.
using AsyncFirst = Async<40>;
using AfterAsync = Sync<41>;
// "CoreTest.Cycle.*"
using CycleA = Sync<50>;
using CycleB = Sync<51>;
// "CoreTest.Empty.*": an empty RequiredServices list against none at all.
using EmptyRequired = Sync<60>;
using NoAttributes = Sync<61>;

// "CoreTest.State.StateService": the state machine the core starts and stops.
class FakeStates : public Async<70, Quorvane::States::IStateService> {
public:
    void StartUp() override { S().events.push_back("state start up"); }
    void ShutDown(std::function<void()> done) override {
        S().events.push_back("state shut down");
        done();
    }
    void RequestBack() override { S().events.push_back("state back"); }
};

class RemoteHandler : public Quorvane::IRemoteConfigHandler {
public:
    static inline std::function<void()> ready;
    static inline int initializeCalls = 0;
    static inline int deinitializeCalls = 0;
    void Initialize(std::function<void()> readyCallback) override {
        ++initializeCalls;
        S().events.push_back("handler initialize");
        ready = std::move(readyCallback);
    }
    void Deinitialize(std::function<void()> done) override {
        ++deinitializeCalls;
        S().events.push_back("handler deinitialize");
        if (done) done();
    }
};

void RegisterTestServices();

// Discovery over the given modules only.
std::function<bool(const rt::TypeInfo&)> Modules(std::set<std::string> modules);

// The configuration document the core loads from now on (none: missing).
void ServeDocument(std::optional<std::string> text);
// The program's three start-up steps, as the engine calls them.
void StartUpCore();

// A document from JSON text (with "diagnostics" logging instead of throwing,
// unless the text has its own).
std::shared_ptr<Quorvane::Config> Document(const std::string& json);

// A core class with only a Config slot and one slot per given interface.
struct TestCore {
    std::shared_ptr<rt::Reflected> config;
    std::map<const rt::TypeInfo*, std::shared_ptr<rt::Reflected>> slots;
    std::shared_ptr<Quorvane::CoreClassInfo> info = std::make_shared<Quorvane::CoreClassInfo>();
    explicit TestCore(std::vector<const rt::TypeInfo*> slotTypes, bool withConfig = true);
};

// Resets the script and the exceptions gate around each test.
class ServicesTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

}  // namespace coretest
