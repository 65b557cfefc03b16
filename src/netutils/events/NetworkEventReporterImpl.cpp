#include "vyn/netutils/NetworkEventReporterImpl.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "edge/model/GlobalEdgeStateSlot.h"
#include "framework/util/BlockShelf.h"
#include "platform/logger/Log.h"
#include "vyn/edge/EdgeDetectionController.h"
#include "vyn/edge/EdgeInfrastructureEventController.h"
#include "vyn/edge/EdgeTransitionDetectionController.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/PlainMutex.h"
#include "vyn/framework/Task.h"
#include "vyn/framework/ThreadPool.h"

namespace vyn::netutils {
namespace {

VYNLogger* const kLogger = VYNLogger_getLogger("vyn.netutils");

// The pool is replaced only by the testing switches; a reporter that is queueing at that moment keeps the pool it
// took alive through its own reference. Every report reads the slot, and nothing is called while its lock is held,
// so a plain mutex guards it rather than the re-entrant kind.
class EventPoolSlot {
public:
    std::shared_ptr<ThreadPool> load() const {
        PlainLock lock(mutex_);
        return pool_;
    }
    /// The pool replaced goes after the lock is dropped: its destructor drops the reports still queued.
    void store(std::shared_ptr<ThreadPool> pool) {
        PlainLock lock(mutex_);
        pool_.swap(pool);
        lock.unlock();
    }

private:
    mutable PlainMutex mutex_;
    std::shared_ptr<ThreadPool> pool_ VYN_GUARDED_BY(mutex_);
};

EventPoolSlot& eventPoolSlot() {
    static auto* slot = new EventPoolSlot;
    return *slot;
}

Mutex& eventPoolMutex() {
    static auto* mutex = new Mutex;
    return *mutex;
}

// The slot itself is never destroyed, so the pool in place at exit lives on for a report still running; a replaced
// pool goes once the last reporter that took it lets go.
std::shared_ptr<ThreadPool> newPool(std::uint32_t threads) {
    return std::make_shared<ThreadPool>(threads, threads, "NetEventReport", 60);
}

std::shared_ptr<ThreadPool> eventPool() {
    if (auto pool = eventPoolSlot().load()) {
        return pool;
    }
    ScopedLock lock(eventPoolMutex());
    if (auto pool = eventPoolSlot().load()) {
        return pool;
    }
    auto pool = newPool(1);
    eventPoolSlot().store(pool);
    return pool;
}

void replacePool(std::uint32_t threads) {
    ScopedLock lock(eventPoolMutex());
    if (auto old = eventPoolSlot().load()) {
        old->clear();
    }
    eventPoolSlot().store(newPool(threads));
}

// Labels of failures at an edge server (the request's own server failed: true) and of failures that a failover
// overcame (false).
struct EdgeLabel {
    const char* label;
    enum Kind {
        OAUTH_EXPIRED,
        AUTHENTICATION_REQUIRED,
        CONNECTION_FAILED,
        UNRESOLVED_HOST,
        INTERNAL_SERVER_ERROR,
        SERVICE_UNAVAILABLE,
        NEXT_HOP_FAILED
    } kind;
    bool clusterFailed;
};

constexpr EdgeLabel kEdgeLabels[] = {
    {"vynnetutils.edge.oauthExpired", EdgeLabel::OAUTH_EXPIRED, true},
    {"vynnetutils.edge.authenticationRequired", EdgeLabel::AUTHENTICATION_REQUIRED, true},
    {"vynnetutils.edge.hostUnreachableError", EdgeLabel::CONNECTION_FAILED, true},
    {"vynnetutils.edge.connectionTimeout", EdgeLabel::CONNECTION_FAILED, true},
    {"vynnetutils.edge.certValidationError", EdgeLabel::CONNECTION_FAILED, true},
    {"vynnetutils.edge.unresolvedHostError", EdgeLabel::UNRESOLVED_HOST, true},
    {"vynnetutils.edge.internalServerError", EdgeLabel::INTERNAL_SERVER_ERROR, true},
    {"vynnetutils.edge.serviceUnavailable", EdgeLabel::SERVICE_UNAVAILABLE, true},
    {"vynnetutils.edge.nextHopFailed", EdgeLabel::NEXT_HOP_FAILED, true},
    {"edge.successful.failover.hostUnreachableError", EdgeLabel::CONNECTION_FAILED, false},
    {"edge.successful.failover.connectionTimeout", EdgeLabel::CONNECTION_FAILED, false},
    {"edge.successful.failover.certValidationError", EdgeLabel::CONNECTION_FAILED, false},
    {"edge.successful.failover.unresolvedHostError", EdgeLabel::UNRESOLVED_HOST, false},
};

common::Reactor::Event* createEdgeEvent(edge::EdgeInfrastructureEventController& controller, const EdgeLabel& row,
                                        const std::string& server) {
    switch (row.kind) {
        case EdgeLabel::OAUTH_EXPIRED:
            return controller.createEdgeOauthExpiredEvent(server);
        case EdgeLabel::AUTHENTICATION_REQUIRED:
            return controller.createEdgeAuthenticationRequiredEvent(server);
        case EdgeLabel::CONNECTION_FAILED:
            return controller.createEdgeConnectionFailedEvent(server, row.clusterFailed);
        case EdgeLabel::UNRESOLVED_HOST:
            return controller.createEdgeUnresolvedHostEvent(server, row.clusterFailed);
        case EdgeLabel::INTERNAL_SERVER_ERROR:
            return controller.createEdgeInternalServerErrorEvent(server);
        case EdgeLabel::SERVICE_UNAVAILABLE:
            return controller.createEdgeServiceUnavailableEvent(server);
        case EdgeLabel::NEXT_HOP_FAILED:
            return controller.createEdgeNextHopFailedEvent(server);
    }
    return nullptr;
}

// The transition-detection controller behind the published edge state, or null when any link of the way is missing.
std::shared_ptr<edge::EdgeTransitionDetectionController> transitionController() {
    auto state = edge::GlobalEdgeStateSlot::peek();
    auto detection = state ? state->getEdgeDetectionController() : nullptr;
    return detection ? detection->getEdgeTransitionDetectionController() : nullptr;
}

}  // namespace

/// A report's label. One as short as the library's own is kept in the task itself: the worker frees the task, and a
/// block of the label's own, made on the reporting thread and freed on another, cost the report more than the rest.
class ReportLabel {
public:
    explicit ReportLabel(const std::string& text) {
        if (text.size() <= sizeof(inPlace_)) {
            std::memcpy(inPlace_, text.data(), text.size());
            inPlaceSize_ = text.size();
        } else {
            long_ = text;
        }
    }
    ReportLabel(const ReportLabel&) = delete;
    ReportLabel& operator=(const ReportLabel&) = delete;

    std::string_view view() const { return long_.empty() ? std::string_view(inPlace_, inPlaceSize_) : long_; }

private:
    char inPlace_[48];
    std::size_t inPlaceSize_ = 0;
    std::string long_;
};

/// One report on its way to the "NetEventReport" worker.
class NetworkEventTask : public Task {
public:
    enum Type : std::int32_t {
        INTERFACE_MIGHT_HAVE_DROPPED = 0,
        NETWORK_STACK_NOT_READY = 1,
        NETWORK_IS_IN_USE = 2,
        HOST_OS_IP_INTERFACE_CHANGED = 3,
        EDGE_INFRASTRUCTURE_EVENT = 4,
    };

    NetworkEventTask(Type type, const std::string& label, std::shared_ptr<NetworkEventReporterObserver> observer)
        : type_(type), label_(label), observer_(std::move(observer)) {}

    void setServerForEdgeEvent(const std::string& server) {
        if (type_ != EDGE_INFRASTRUCTURE_EVENT) {
            VYN_LOG_WARNING(kLogger) << "Got a call to setServerForEdgeEvent for a non EDGE_INFRASTRUCTURE_EVENT";
            return;
        }
        server_ = server;
    }

    void execute() override {
        VYN_LOG_DEBUG(kLogger) << "Executing a NetworkEventTask for label: " << label_.view();
        NetworkEventReporterImpl reporter(observer_);
        switch (type_) {
            case INTERFACE_MIGHT_HAVE_DROPPED:
                return reporter.hintNetworkInterfaceMightHaveDroppedImpl(label_.view());
            case NETWORK_STACK_NOT_READY:
                return reporter.hintNetworkStackNotReadyImpl(label_.view());
            case NETWORK_IS_IN_USE:
                return reporter.hintNetworkIsInUseImpl(label_.view());
            case HOST_OS_IP_INTERFACE_CHANGED:
                return reporter.hintHostOsIpInterfaceChangedImpl(label_.view());
            case EDGE_INFRASTRUCTURE_EVENT:
                if (server_.empty()) {
                    VYN_LOG_WARNING(kLogger) << "Executing an EDGE_INFRASTRUCTURE_EVENT with an empty edge server";
                }
                return reporter.edgeInfrastructureEventImpl(label_.view(), server_);
        }
        VYN_LOG_WARNING(kLogger) << "Unrecognized NetworkEventTask::Type :'" << static_cast<std::int32_t>(type_) << "'";
    }

private:
    const Type type_;
    const ReportLabel label_;
    std::string server_;
    const std::shared_ptr<NetworkEventReporterObserver> observer_;
};

namespace {

// A task is made on the caller's thread and freed on the pool's, one for every request: from the allocator, each
// would leave the caller's cache of its size a block short.
template <typename... Arguments>
std::shared_ptr<NetworkEventTask> makeTask(Arguments&&... arguments) {
    return std::allocate_shared<NetworkEventTask>(ShelfAllocator<NetworkEventTask>(),
                                                  std::forward<Arguments>(arguments)...);
}

}  // namespace

NetworkEventReporter::~NetworkEventReporter() = default;

NetworkEventReporterImpl::NetworkEventReporterImpl(std::shared_ptr<NetworkEventReporterObserver> observer)
    : observer_(std::move(observer)) {}

NetworkEventReporterImpl::~NetworkEventReporterImpl() = default;

void NetworkEventReporterImpl::hintNetworkInterfaceMightHaveDropped(const std::string& label) {
    eventPool()->enqueue(makeTask(NetworkEventTask::INTERFACE_MIGHT_HAVE_DROPPED, label, observer_));
}

void NetworkEventReporterImpl::hintNetworkStackNotReady(const std::string& label) {
    eventPool()->enqueue(makeTask(NetworkEventTask::NETWORK_STACK_NOT_READY, label, observer_));
}

void NetworkEventReporterImpl::hintNetworkIsInUse(const std::string& label) {
    eventPool()->enqueue(makeTask(NetworkEventTask::NETWORK_IS_IN_USE, label, observer_));
}

void NetworkEventReporterImpl::hintHostOsIpInterfaceChanged(const std::string& label) {
    eventPool()->enqueue(makeTask(NetworkEventTask::HOST_OS_IP_INTERFACE_CHANGED, label, observer_));
}

void NetworkEventReporterImpl::edgeInfrastructureEvent(const std::string& label, const std::string& server) {
    auto task = makeTask(NetworkEventTask::EDGE_INFRASTRUCTURE_EVENT, label, observer_);
    task->setServerForEdgeEvent(server);
    eventPool()->enqueue(std::move(task));
}

void NetworkEventReporterImpl::stop() {
    eventPool()->clear();
}

void NetworkEventReporterImpl::enableNetworkEventReporterForTesting() {
    replacePool(1);
}

void NetworkEventReporterImpl::disableNetworkEventReporterForTesting() {
    replacePool(0);
}

void NetworkEventReporterImpl::hintNetworkInterfaceMightHaveDroppedImpl(std::string_view label) {
    deliverHint(label, "hintNetworkInterfaceMightHaveDropped", Hint::INTERFACE_DROPPED);
}

void NetworkEventReporterImpl::hintNetworkStackNotReadyImpl(std::string_view label) {
    deliverHint(label, "hintNetworkStackNotReady", Hint::STACK_NOT_READY);
}

void NetworkEventReporterImpl::hintNetworkIsInUseImpl(std::string_view label) {
    deliverHint(label, "hintNetworkIsInUse", Hint::NETWORK_IN_USE);
}

void NetworkEventReporterImpl::hintHostOsIpInterfaceChangedImpl(std::string_view label) {
    deliverHint(label, "hintHostOsIpInterfaceChanged", Hint::INTERFACE_CHANGED);
}

void NetworkEventReporterImpl::deliverHint(std::string_view label, const char* eventName, Hint hint) {
    VYN_LOG_INFO(kLogger) << "Event Label:" << label;
    observer_->onNetworkEvent(eventName);
    auto controller = edge::GlobalEdgeStateSlot::peek() ? transitionController() : nullptr;
    if (!controller) {
        VYN_LOG_DEBUG(kLogger) << "Event ignored. Edge not initialized.";
        return;
    }
    edge::EdgeTransitionDetectionController::ControllerEvent* event = nullptr;
    switch (hint) {
        case Hint::INTERFACE_DROPPED:
            event = controller->createHintNetworkInterfaceDroppedEvent();
            break;
        case Hint::STACK_NOT_READY:
            event = controller->createHintNetworkStackNotReadyEvent();
            break;
        case Hint::NETWORK_IN_USE:
            event = controller->createNetworkActivityEvent();
            break;
        case Hint::INTERFACE_CHANGED:
            event = controller->createIpInterfaceChangedEvent();
            break;
    }
    controller->enqueue(event);
}

void NetworkEventReporterImpl::edgeInfrastructureEventImpl(std::string_view label, const std::string& server) {
    VYN_LOG_INFO(kLogger) << "Event Label: " << label << " server: '" << log::pii(server) << "'";
    observer_->onNetworkEvent("hintedgeInfrastructureEvent");
    auto controller =
        edge::GlobalEdgeStateSlot::peek() ? edge::EdgeInfrastructureEventController::getInstance() : nullptr;
    if (!controller) {
        VYN_LOG_INFO(kLogger) << "Event ignored. Edge not initialized.";
        return;
    }
    for (const auto& row : kEdgeLabels) {
        if (label == row.label) {
            controller->enqueue(createEdgeEvent(*controller, row, server));
            return;
        }
    }
    VYN_LOG_INFO(kLogger) << "unknown event";
}

}  // namespace vyn::netutils
