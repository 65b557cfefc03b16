// Compiled once a case by the lock-rule tests (headers/CMakeLists.txt), with clang's lock analysis and -Werror: case 0
// keeps every rule and must compile, each other case breaks one rule and must be refused with its diagnostic.
#include "vyn/framework/Condition.h"
#include "vyn/framework/Mutex.h"
#include "vyn/framework/PlainMutex.h"

namespace {

// Two mutexes with a declared order, auditMutex_ before mutex_, so that one class can show guarded
// fields, required and excluded locks, ordering and waiting.
class Account {
public:
    void deposit(int amount) {
        vyn::ScopedLock lock(mutex_);
        addLocked(amount);
    }

#if VYN_CASE == 0
    int balance() {
        vyn::ScopedLock lock(mutex_);
        return balance_;
    }
    void audit() {
        vyn::ScopedLock outer(auditMutex_);
        vyn::ScopedLock inner(mutex_);
        ++audits_;
        (void)balance_;
    }
    void awaitFunds() {
        vyn::ScopedLock lock(mutex_);
        // The wait sits in a loop because a wake-up alone does not prove that balance_ is
        // positive.
        while (balance_ <= 0) {
            funded_.wait(&mutex_);
        }
    }
    void notify() {
        report();
    }
#elif VYN_CASE == 1
    // Reads a guarded field with no lock held.
    int balance() {
        return balance_;
    }
#elif VYN_CASE == 2
    // Calls a function that requires mutex_ without holding it.
    void addUnlocked(int amount) {
        addLocked(amount);
    }
#elif VYN_CASE == 3
    // Takes the two locks against their declared order.
    void audit() {
        vyn::ScopedLock inner(mutex_);
        vyn::ScopedLock outer(auditMutex_);
        ++audits_;
    }
#elif VYN_CASE == 4
    int balance() {
        vyn::ScopedLock lock(mutex_);
        // The scoped lock is still in scope but no longer holds the mutex, so the read below is
        // unguarded.
        lock.unlock();
        return balance_;
    }
#elif VYN_CASE == 5
    // Waits on a mutex that the caller does not hold.
    void awaitFunds() {
        funded_.wait(&mutex_);
    }
#elif VYN_CASE == 6
    // Holds the very mutex that report() excludes.
    void notify() {
        vyn::ScopedLock lock(mutex_);
        report();
    }
#endif

private:
    void addLocked(int amount) VYN_REQUIRES(mutex_) {
        balance_ += amount;
    }
    void report() VYN_EXCLUDES(mutex_) {}

    vyn::Mutex auditMutex_ VYN_ACQUIRED_BEFORE(mutex_);
    int audits_ VYN_GUARDED_BY(auditMutex_) = 0;
    vyn::Mutex mutex_;
    vyn::Condition funded_;
    int balance_ VYN_GUARDED_BY(mutex_) = 0;
};

class Queue {
public:
    void put() {
        {
            vyn::PlainLock lock(mutex_);
            ++items_;
        }
        filled_.notifyOne();
    }

#if VYN_CASE == 0
    void take() {
        vyn::PlainLock lock(mutex_);
        // The lambda is analysed as a function of its own, so it must state that the mutex is
        // held.
        filled_.wait(mutex_, [this]() VYN_REQUIRES(mutex_) { return items_ > 0; });
        --items_;
    }
    bool takeIfFree() {
        if (!mutex_.tryLock()) {
            return false;
        }
        // Adopts the mutex tryLock() took, so the destructor releases it.
        vyn::PlainLock lock(mutex_, std::adopt_lock);
        return items_ > 0;
    }
#elif VYN_CASE == 7
    void take() {
        filled_.wait(mutex_, [this]() VYN_REQUIRES(mutex_) { return items_ > 0; });
    }
#elif VYN_CASE == 8
    void take() {
        vyn::PlainLock lock(mutex_);
        // The same wait as in case 0, but the lambda lacks the annotation.
        filled_.wait(mutex_, [this] { return items_ > 0; });
    }
#elif VYN_CASE == 9
    bool takeIfFree() {
        (void)mutex_.tryLock();
        // Adopts a mutex that the ignored tryLock() result may not have given.
        vyn::PlainLock lock(mutex_, std::adopt_lock);
        return items_ > 0;
    }
#endif

private:
    vyn::PlainMutex mutex_;
    vyn::PlainCondition filled_;
    int items_ VYN_GUARDED_BY(mutex_) = 0;
};

}  // namespace

// Calls only members that exist in every case.
int main() {
    Account account;
    account.deposit(1);
    Queue queue;
    queue.put();
    return 0;
}
