#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include <curl/curl.h>

namespace vyn::platform {

/// The options set on one easy handle since libcurl last reset it, in the order they were set, so that a handle whose
/// next transfer sets the same options is spared the reset and the setting of all that has not changed.
///
/// A transfer opens the journal before it configures the handle and seals it before libcurl runs the transfer. While
/// it is open, setCurlOption on the opening thread passes the handle's options through it: an option that the handle
/// holds with the same value at the same place is not set again, a new value of an option that stands on its own is
/// set, and at the first option that departs from the recorded order the handle is reset and given this transfer's
/// options so far. Sealing resets it likewise when this transfer set fewer options than the handle held. Either
/// way the handle then holds what a reset and this transfer's options would have given it.
///
/// Options that carry secrets, that libcurl may change during a transfer, or whose setting changes what other
/// options set are set as they come and make the journal unfit to keep, as does any option set while it is sealed:
/// the handle is then reset when it is given back, as it always was. Pointers into the transfer's own data are
/// cleared when the handle is given back, so that none outlives the transfer.
///
/// Used by the one thread that holds the handle at a time; the handle must outlive its journal.
class CurlOptionJournal {
public:
    /// `holder` is what holds the handle and this journal and outlives every transfer on the handle: a data pointer
    /// to it is the handle's own, kept when the handle is given back, where one into a transfer's data is cleared.
    explicit CurlOptionJournal(const void* holder = nullptr) : holder_(holder) {}
    ~CurlOptionJournal();
    CurlOptionJournal(const CurlOptionJournal&) = delete;
    CurlOptionJournal& operator=(const CurlOptionJournal&) = delete;

    /// Starts a transfer's configuration of `handle` on this thread. A journal unfit to follow resets the handle
    /// first, unless the handle holds libcurl's defaults already.
    static void open(std::shared_ptr<CurlOptionJournal> journal, CURL* handle);
    /// Lets go of the journal that open had this thread hold, once the configuration itself is done: options that
    /// are set later for the transfer (a policy's) still reach the journal until it is sealed.
    void release();
    /// Carries the configuration over to this thread, when the thread that opened the journal has handed the handle
    /// on: the options set here reach the journal until it is sealed, and one set here after sealing makes the
    /// journal unfit, as on the opening thread. The opening thread must set no option on the handle from then on.
    static void resume(const std::shared_ptr<CurlOptionJournal>& journal);
    /// Ends the configuration: from here on the handle holds exactly this transfer's options.
    void seal();
    /// Gives the handle back after the transfer: its pointers into the transfer's data are cleared, and a journal
    /// unfit to keep resets the handle. Ends what open started on this thread. True when the handle holds libcurl's
    /// defaults now.
    bool giveBack();
    /// Names what the holder keeps from one transfer to the next besides itself (its kept header lines), or null: a
    /// pointer to it is the handle's own, like one to the holder. A pointer it named before is borrowed again.
    void holderKeeps(const void* kept);
    /// Whether the handle was given back holding exactly what the journal recorded, so that the next transfer that
    /// opens the journal finds the handle as the journal says.
    bool holdsRecordedOptions() const;

    /// The journal that configures `handle` on this thread, or null. An option set on the handle once its journal
    /// is sealed makes the journal unfit and is set directly: null then too.
    static CurlOptionJournal* openOn(CURL* handle) {
        // Every option set anywhere asks, mostly for a handle without a journal or for the one being configured.
        const OnThread& open = tOnThread;
        if (handle == nullptr || handle != open.handle) {
            return nullptr;
        }
        return open.configuring != nullptr ? open.configuring : openReleased(handle);
    }

    /// Sets one option through the journal; libcurl's code, or CURLE_OK for an option the handle holds already.
    /// setCurlOption comes here for the journal that openOn names; a configuration that opened the journal itself
    /// may come straight here.
    template <typename Value>
    [[gnu::always_inline]] CURLcode set(CURLoption option, Value value) {
        // Most options of a request stand where they stood for the one before, with the same value: that case is
        // told without building an entry.
        if (next_ != followEnd_ && next_->holds(option, value)) {
            ++next_;
            return CURLE_OK;
        }
        return take(entryOf(option, value));
    }

private:
    enum class Type { NUMBER, POINTER, FUNCTION };
    enum class State { CLOSED, OPEN, SEALED };

    struct Entry {
        CURLoption option = CURLOPT_LASTENTRY;
        Type type = Type::NUMBER;
        long number = 0;
        const void* pointer = nullptr;
        void (*function)() = nullptr;
    };
    /// An entry as the journal keeps it: for an option whose text libcurl copies, a copy of the text, compared
    /// instead of the pointer.
    struct Held : Entry {
        std::string text;
        bool hasText = false;
        /// A pointer into the transfer's own data, cleared when the handle is given back.
        bool borrowed = false;
        /// The option, its type and whether the text is compared, and the value as one word: told with two
        /// compares whether an option holds already. Renewed by note whenever the entry changes.
        std::uint64_t key = 0;
        std::uint64_t word = 0;

        static constexpr std::uint64_t keyOf(CURLoption option, Type type, bool text) {
            return static_cast<std::uint32_t>(option) | static_cast<std::uint64_t>(type) << 32 |
                   static_cast<std::uint64_t>(text) << 40;
        }
        void note() {
            key = keyOf(option, type, hasText);
            switch (type) {
                case Type::NUMBER:
                    word = static_cast<std::uint64_t>(number);
                    break;
                case Type::POINTER:
                    word = reinterpret_cast<std::uintptr_t>(pointer);
                    break;
                case Type::FUNCTION:
                    word = reinterpret_cast<std::uintptr_t>(function);
                    break;
            }
        }

        /// Whether setting `option` to `value` would give the handle what this entry gave it.
        template <typename Value>
        [[gnu::always_inline]] bool holds(CURLoption wanted, Value value) const {
            if constexpr (std::is_null_pointer_v<Value>) {
                return key == keyOf(wanted, Type::POINTER, false) && word == 0;
            } else if constexpr (std::is_pointer_v<Value> && std::is_function_v<std::remove_pointer_t<Value>>) {
                return key == keyOf(wanted, Type::FUNCTION, false) &&
                       word == reinterpret_cast<std::uintptr_t>(reinterpret_cast<void (*)()>(value));
            } else if constexpr (std::is_pointer_v<Value>) {
                if (key == keyOf(wanted, Type::POINTER, false)) {
                    return word == reinterpret_cast<std::uintptr_t>(static_cast<const void*>(value));
                }
                return key == keyOf(wanted, Type::POINTER, true) && value != nullptr &&
                       std::strcmp(text.c_str(), reinterpret_cast<const char*>(value)) == 0;
            } else {
                return key == keyOf(wanted, Type::NUMBER, false) &&
                       word == static_cast<std::uint64_t>(static_cast<long>(value));
            }
        }
    };
    /// The journal open on this thread and its handle, compared first. While the handle is configured the thread
    /// holds the journal and `configuring` names it; from then on, when the handle may be given back on another
    /// thread, only a weak reference stays (in the source file), and `configuring` is null. Read by every option
    /// set, so it needs no guard, no destructor and no look-up of the thread's block.
    struct OnThread {
        CURL* handle = nullptr;
        CurlOptionJournal* configuring = nullptr;
        /// The journal that the weak reference names, to be read only while that reference has not expired.
        CurlOptionJournal* released = nullptr;
    };
    [[gnu::tls_model("initial-exec")]] static constinit thread_local OnThread tOnThread;

    template <typename Value>
    static Entry entryOf(CURLoption option, Value value) {
        Entry entry;
        entry.option = option;
        if constexpr (std::is_null_pointer_v<Value>) {
            entry.type = Type::POINTER;
        } else if constexpr (std::is_pointer_v<Value> && std::is_function_v<std::remove_pointer_t<Value>>) {
            entry.type = Type::FUNCTION;
            entry.function = reinterpret_cast<void (*)()>(value);
        } else if constexpr (std::is_pointer_v<Value>) {
            entry.type = Type::POINTER;
            entry.pointer = value;
        } else {
            entry.type = Type::NUMBER;
            entry.number = static_cast<long>(value);
        }
        return entry;
    }

    static CurlOptionJournal* openReleased(CURL* handle);
    CURLcode take(const Entry& entry);
    CURLcode apply(const Entry& entry) const;
    void keep(Held& held, const Entry& entry, bool text, bool borrowed);
    void depart();
    void stopFollowing() {
        next_ = nullptr;
        followEnd_ = nullptr;
    }
    void resetHandle();
    void forgetEntries();

    const void* const holder_;
    const void* kept_ = nullptr;
    CURL* handle_ = nullptr;
    State state_ = State::CLOSED;
    std::vector<Held> entries_;
    /// Where this transfer's next option stands among the entries, while it follows them; the entries do not move
    /// then, as none is added before the transfer departs.
    Held* next_ = nullptr;
    /// The end of the entries while this transfer follows them, null (as next_) once it departed or when it is not
    /// configured.
    Held* followEnd_ = nullptr;
    /// The handle holds what a reset and the entries would give it.
    bool exact_ = true;
    /// No entry keeps the handle from being given the same options again without a reset.
    bool keepable_ = true;
    /// An entry may hold a pointer into a transfer's own data, to be cleared when the handle is given back.
    bool holdsBorrowed_ = false;
};

}  // namespace vyn::platform
