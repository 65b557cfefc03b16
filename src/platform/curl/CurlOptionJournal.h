#pragma once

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
    CurlOptionJournal() = default;
    ~CurlOptionJournal();
    CurlOptionJournal(const CurlOptionJournal&) = delete;
    CurlOptionJournal& operator=(const CurlOptionJournal&) = delete;

    /// Starts a transfer's configuration of `handle` on this thread. A journal unfit to follow resets the handle
    /// first, unless the handle holds libcurl's defaults already.
    static void open(const std::shared_ptr<CurlOptionJournal>& journal, CURL* handle);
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
    /// Whether the handle was given back holding exactly what the journal recorded, so that the next transfer that
    /// opens the journal finds the handle as the journal says.
    bool holdsRecordedOptions() const;

    /// The journal that configures `handle` on this thread, or null. An option set on the handle once its journal
    /// is sealed makes the journal unfit and is set directly: null then too.
    static CurlOptionJournal* openOn(CURL* handle);

    /// Sets one option through the journal; libcurl's code, or CURLE_OK for an option the handle holds already.
    template <typename Value>
    CURLcode set(CURLoption option, Value value) {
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
        return take(entry);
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
    };

    CURLcode take(Entry entry);
    CURLcode apply(const Entry& entry) const;
    static bool sameValue(const Held& held, const Entry& wanted);
    static void keep(Held& held, const Entry& entry, bool text, bool borrowed);
    void depart();
    void resetHandle();
    void forgetEntries();

    CURL* handle_ = nullptr;
    State state_ = State::CLOSED;
    std::vector<Held> entries_;
    /// Where this transfer's next option stands among the entries, while it follows them.
    std::size_t next_ = 0;
    bool following_ = false;
    /// The handle holds what a reset and the entries would give it.
    bool exact_ = true;
    /// No entry keeps the handle from being given the same options again without a reset.
    bool keepable_ = true;
};

}  // namespace vyn::platform
