#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/netif/NetworkInterfaces.h"
#include "vyn/edge/InternalConnectivityObserver.h"
#include "vyn/edge/InternalNetworkVisibilityTester.h"

namespace vyn::edge::test {

/// An address-change source that reports a change when the test fires one, so the machine's own network never
/// disturbs the test; installed with the adapters the test sets for the life of the object.
class ScriptedNetwork {
public:
    // Holds no state of its own. Sources alive at the same time share one change counter and one
    // stop flag, so a fired change wakes them all but is taken by one.
    class Source : public netif::AddressChangeSource {
    public:
        explicit Source(ScriptedNetwork& network) : network_(network) { ++network_.sources_; }
        ~Source() override { --network_.sources_; }
        WaitResult wait() override { return network_.waitForChange(); }
        void stop() override { network_.stopSources(); }

    private:
        ScriptedNetwork& network_;
    };

    ScriptedNetwork() {
        // Both hooks capture this, so the object must not go away while something may still ask
        // netif for a source or for adapters.
        netif::setAddressChangeSourceFactoryForTesting([this] { return std::make_unique<Source>(*this); });
        netif::setAdapterListForTesting([this] {
            std::lock_guard<std::mutex> lock(mutex_);
            return adapters_;
        });
        setAddresses({"192.0.2.5"});
    }
    // Clears the hooks but does not wait for sources. A source keeps a reference to this object,
    // so monitors have to be destroyed first; liveSources() tells whether they are.
    ~ScriptedNetwork() {
        netif::setAddressChangeSourceFactoryForTesting({});
        netif::setAdapterListForTesting({});
    }

    /// One adapter that is up with these addresses; none when empty.
    void setAddresses(const std::vector<std::string>& addresses) {
        std::vector<netif::NetworkAdapter> adapters;
        if (!addresses.empty()) {
            netif::NetworkAdapter adapter;
            adapter.index = 2;
            adapter.name = "eth0";
            adapter.description = "scripted";
            adapter.up = true;
            adapter.unicastAddresses = addresses;
            adapters.push_back(adapter);
        }
        // The lock is taken inside setAdapters; holding the non-recursive mutex here as well would
        // deadlock.
        setAdapters(adapters);
    }
    // Replaces the list silently; a waiting monitor hears of it when fireChange() is called.
    void setAdapters(const std::vector<netif::NetworkAdapter>& adapters) {
        std::lock_guard<std::mutex> lock(mutex_);
        adapters_ = adapters;
    }
    /// Sources not yet destroyed, that is monitors that may still call in.
    int liveSources() const { return sources_.load(); }

    void fireChange() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Changes are counted, so one fired while nobody waits is not lost, and two fired in a row
        // end two waits.
        ++changes_;
        wake_.notify_all();
    }

private:
    // Stopping comes before pending changes: with one change left and the stop flag set, the wait
    // answers STOPPED and the change stays counted.
    netif::AddressChangeSource::WaitResult waitForChange() {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [&] { return stopped_ || changes_ > 0; });
        if (stopped_) {
            stopped_ = false;  // the next monitor's source starts afresh
            return netif::AddressChangeSource::WaitResult::STOPPED;
        }
        --changes_;
        return netif::AddressChangeSource::WaitResult::CHANGED;
    }
    void stopSources() {
        std::lock_guard<std::mutex> lock(mutex_);
        // The flag stays set until a wait takes it, so a stop that comes before the thread has
        // begun to wait still ends that wait.
        stopped_ = true;
        wake_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<netif::NetworkAdapter> adapters_;
    int changes_ = 0;
    // Atomic because sources change it in their constructor and destructor without taking the
    // mutex.
    std::atomic<int> sources_{0};
    bool stopped_ = false;
};

/// Writes every verdict down as one line.
class RecordingObserver : public InternalConnectivityObserver {
public:
    std::vector<std::string> verdicts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return verdicts_;
    }
    std::size_t count() const { return verdicts().size(); }

    // Gives a line such as "internal available IpInterfaceChanged _tarvo-zdv", the event name
    // before the record name.
    void onInternalConnectivityAvailable(unsigned int, const ServiceRecord& record, const std::string& name) override {
        add("internal available " + name + " " + record.recordName);
    }
    void onInternalConnectivityUnavailable(unsigned int, const std::string& name) override {
        add("internal unavailable " + name);
    }
    void onEdgeConnectivityAvailable(unsigned int, const std::vector<EdgeServiceRecordData>&,
                                     const std::string& name) override {
        add("edge available " + name);
    }
    void onEdgeConnectivityUnavailable(unsigned int, const std::string& name) override {
        add("edge unavailable " + name);
    }
    void onInternalAndEdgeConnectivityUnavailable(unsigned int, const std::string& name) override {
        add("both unavailable " + name);
    }
    void onInternalConnectivityUnavailableAndEdgeConnectivityAvailable(unsigned int,
                                                                       const std::vector<EdgeServiceRecordData>&,
                                                                       const std::string& name) override {
        add("internal unavailable, edge available " + name);
    }
    void onConfirmingDirectConnectivity(unsigned int, const std::string& name) override { add("confirming " + name); }

protected:
    // All the callbacks end here, on the thread that delivers the verdict. A subclass can override
    // it to react to a verdict, but has to call this version to have the line kept, as the list is
    // private.
    virtual void add(std::string line) {
        std::lock_guard<std::mutex> lock(mutex_);
        verdicts_.push_back(std::move(line));
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::string> verdicts_;
};

/// An internal tester that holds the serving thread until the test lets it answer.
class BlockingInternalTester : public InternalNetworkVisibilityTester {
public:
    // Reports its entry before it blocks, so waitUntilEntered() returns while the caller is held
    // here. The release is never taken back: later calls answer at once.
    bool test() override {
        std::unique_lock<std::mutex> lock(mutex_);
        ++entered_;
        entry_.notify_all();
        release_.wait(lock, [&] { return released_; });
        return visible;
    }
    ServiceRecord getInternalServiceRecord() override { return {"_tarvo-zdv", {{"zdv1.corp.test", 8443}}}; }

    void waitUntilEntered() {
        std::unique_lock<std::mutex> lock(mutex_);
        entry_.wait(lock, [&] { return entered_ > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        release_.notify_all();
    }

    // What test() answers. It is read after the release, so a value set before release() is the
    // one returned.
    bool visible = true;

private:
    std::mutex mutex_;
    std::condition_variable entry_;
    std::condition_variable release_;
    int entered_ = 0;
    bool released_ = false;
};

}  // namespace vyn::edge::test
