#include "platform/curl/CurlOptionJournal.h"

#include <cstring>
#include <utility>

#include "platform/curl/CurlOption.h"
#include "vyn/framework/SecureWipe.h"

namespace vyn::platform {
namespace {

/// What setting an option does to the handle, as far as the journal cares.
enum class Kind {
    /// Stores its value and touches nothing else.
    PLAIN,
    /// Stores a copy of its text and touches nothing else.
    TEXT,
    /// Stores a pointer into the transfer's own data, which is cleared when the handle is given back.
    BORROWED,
    /// Changes what other options set (the request method): set again only in the same order.
    ORDERED,
    /// Acts on something that a reset keeps (a cookie for the jar): done every time, never recorded.
    ACTION,
    /// Anything else: set as it comes, and the handle is reset when it is given back.
    UNFIT,
};

Kind kindOf(CURLoption option, const void* pointer) {
    switch (option) {
        case CURLOPT_URL:
        case CURLOPT_NOPROXY:
        case CURLOPT_PROXY:
        case CURLOPT_CUSTOMREQUEST:
        case CURLOPT_CAINFO:
        case CURLOPT_CAPATH:
        case CURLOPT_SSL_CIPHER_LIST:
            return Kind::TEXT;
        case CURLOPT_COOKIELIST:
            // An empty text only starts the cookie engine, which a reset leaves running.
            return pointer != nullptr && *static_cast<const char*>(pointer) == '\0' ? Kind::TEXT : Kind::ACTION;
        case CURLOPT_HEADERDATA:
        case CURLOPT_WRITEDATA:
        case CURLOPT_DEBUGDATA:
        case CURLOPT_SSL_CTX_DATA:
        case CURLOPT_PREREQDATA:
        case CURLOPT_XFERINFODATA:
        case CURLOPT_HTTPHEADER:
        case CURLOPT_PROXYHEADER:
        case CURLOPT_CONNECT_TO:
            return Kind::BORROWED;
        case CURLOPT_HTTPGET:
        case CURLOPT_POST:
        case CURLOPT_NOBODY:
            return Kind::ORDERED;
        case CURLOPT_HEADERFUNCTION:
        case CURLOPT_WRITEFUNCTION:
        case CURLOPT_DEBUGFUNCTION:
        case CURLOPT_SSL_CTX_FUNCTION:
        case CURLOPT_PREREQFUNCTION:
        case CURLOPT_XFERINFOFUNCTION:
        case CURLOPT_ERRORBUFFER:
        case CURLOPT_NOPROGRESS:
        case CURLOPT_FOLLOWLOCATION:
        case CURLOPT_MAXREDIRS:
        case CURLOPT_FORBID_REUSE:
        case CURLOPT_VERBOSE:
        case CURLOPT_LOW_SPEED_LIMIT:
        case CURLOPT_LOW_SPEED_TIME:
        case CURLOPT_SSL_SESSIONID_CACHE:
        case CURLOPT_SSL_VERIFYHOST:
        case CURLOPT_FRESH_CONNECT:
        case CURLOPT_NOSIGNAL:
        case CURLOPT_CONNECTTIMEOUT_MS:
        case CURLOPT_TIMEOUT_MS:
        case CURLOPT_UPLOAD_BUFFERSIZE:
        case CURLOPT_IPRESOLVE:
        case CURLOPT_SSLVERSION:
        case CURLOPT_HTTPAUTH:
        case CURLOPT_PROXYPORT:
        case CURLOPT_PROXYTYPE:
        case CURLOPT_PROXYAUTH:
        case CURLOPT_HEADEROPT:
            return Kind::PLAIN;
        default:
            return Kind::UNFIT;
    }
}

// The references behind CurlOptionJournal::tOnThread: strong while the handle is configured, weak from then on.
struct HeldOnThread {
    std::shared_ptr<CurlOptionJournal> configuring;
    std::weak_ptr<CurlOptionJournal> released;
};
thread_local HeldOnThread tHeld;

}  // namespace

constinit thread_local CurlOptionJournal::OnThread CurlOptionJournal::tOnThread;

CurlOptionJournal::~CurlOptionJournal() {
    forgetEntries();
}

void CurlOptionJournal::open(std::shared_ptr<CurlOptionJournal> journal, CURL* handle) {
    CurlOptionJournal& self = *journal;
    if (self.handle_ != handle) {
        self.forgetEntries();
        self.handle_ = handle;
    }
    // Configured again before it was given back (another attempt of the same request), the handle may hold options
    // set where the journal could not see them.
    if (self.state_ != State::CLOSED || !self.exact_ || !self.keepable_) {
        self.exact_ = false;
        self.resetHandle();
    }
    self.stopFollowing();
    if (!self.entries_.empty()) {
        self.next_ = self.entries_.data();
        self.followEnd_ = self.next_ + self.entries_.size();
    }
    self.state_ = State::OPEN;
    OnThread& open = tOnThread;
    open.handle = handle;
    open.configuring = journal.get();
    open.released = nullptr;
    HeldOnThread& held = tHeld;
    held.configuring = std::move(journal);
    held.released.reset();
}

CurlOptionJournal* CurlOptionJournal::openReleased(CURL* handle) {
    // The caller holds the handle, and with it the journal, for as long as it sets the option: a journal not gone
    // yet stays, with no reference taken for it. One that went may have left its handle's address to another.
    CurlOptionJournal* const released = tOnThread.released;
    if (released == nullptr || tHeld.released.expired() || released->handle_ != handle) {
        return nullptr;
    }
    if (released->state_ == State::OPEN) {
        return released;
    }
    // Set after sealing, the option would hold for the next transfer without the journal knowing it.
    released->exact_ = false;
    return nullptr;
}

void CurlOptionJournal::release() {
    if (OnThread& open = tOnThread; open.configuring == this) {
        HeldOnThread& held = tHeld;
        held.released = held.configuring;
        held.configuring.reset();
        open.configuring = nullptr;
        open.released = this;
    }
}

void CurlOptionJournal::resume(const std::shared_ptr<CurlOptionJournal>& journal) {
    // Held weakly, as after release: openOn then tells the open journal from a sealed one.
    OnThread& open = tOnThread;
    open.handle = journal->handle_;
    open.configuring = nullptr;
    open.released = journal.get();
    HeldOnThread& held = tHeld;
    held.configuring.reset();
    held.released = journal;
}

void CurlOptionJournal::seal() {
    release();
    if (state_ != State::OPEN) {
        return;
    }
    if (next_ != followEnd_) {
        depart();
    }
    stopFollowing();
    state_ = State::SEALED;
}

bool CurlOptionJournal::giveBack() {
    if (OnThread& open = tOnThread; open.configuring == this) {
        open.configuring = nullptr;
        open.handle = nullptr;
        tHeld.configuring.reset();
    } else if (open.handle == handle_ && open.configuring == nullptr) {
        open.handle = nullptr;
        open.released = nullptr;
        tHeld.released.reset();
    }
    if (handle_ == nullptr) {
        return true;
    }
    // A transfer that was never sealed may have run with options left from the one before.
    if (state_ == State::OPEN) {
        exact_ = false;
    }
    state_ = State::CLOSED;
    stopFollowing();
    if (!exact_ || !keepable_) {
        resetHandle();
        return true;
    }
    // Most transfers borrow nothing of their own data: then there is nothing to clear.
    if (holdsBorrowed_) {
        holdsBorrowed_ = false;
        for (auto& held : entries_) {
            if (held.pointer != nullptr && held.borrowed) {
                held.pointer = nullptr;
                held.note();
                if (apply(held) != CURLE_OK) {
                    resetHandle();
                    return true;
                }
            }
        }
    }
    return entries_.empty();
}

void CurlOptionJournal::holderKeeps(const void* kept) {
    if (kept == kept_) {
        return;
    }
    // What the holder let go of may be freed: the handle must not keep pointing at it once given back.
    for (auto& held : entries_) {
        if (held.pointer != nullptr && held.pointer == kept_) {
            held.borrowed = true;
            holdsBorrowed_ = true;
        }
    }
    kept_ = kept;
}

bool CurlOptionJournal::holdsRecordedOptions() const {
    return handle_ != nullptr && state_ == State::CLOSED && exact_ && keepable_;
}

CURLcode CurlOptionJournal::take(const Entry& entry) {
    const Kind kind = kindOf(entry.option, entry.type == Type::POINTER ? entry.pointer : "");
    if (state_ != State::OPEN || kind == Kind::ACTION) {
        return apply(entry);
    }
    const bool following = followEnd_ != nullptr;
    if (kind == Kind::UNFIT) {
        if (following) {
            depart();
        }
        keepable_ = false;
        return apply(entry);
    }
    const bool text = kind == Kind::TEXT;
    const bool borrowed = kind == Kind::BORROWED && entry.pointer != holder_ && entry.pointer != kept_;
    if (following) {
        if (next_ != followEnd_ && next_->option == entry.option) {
            Held& held = *next_;
            if (kind != Kind::ORDERED) {
                const CURLcode code = apply(entry);
                if (code == CURLE_OK) {
                    keep(held, entry, text, borrowed);
                    ++next_;
                    return code;
                }
                // Refused, the option kept the value it had, where a reset would have left its default.
                depart();
                keepable_ = false;
                return code;
            }
        }
        depart();
    }
    const CURLcode code = apply(entry);
    if (code == CURLE_OK) {
        keep(entries_.emplace_back(), entry, text, borrowed);
    } else {
        // libcurl left the option as it was, which the journal would have to tell apart from its default.
        keepable_ = false;
    }
    return code;
}

CURLcode CurlOptionJournal::apply(const Entry& entry) const {
    CURLcode code = CURLE_OK;
    switch (entry.type) {
        case Type::NUMBER:
            code = curl_easy_setopt(handle_, entry.option, entry.number);
            break;
        case Type::POINTER:
            code = curl_easy_setopt(handle_, entry.option, entry.pointer);
            break;
        case Type::FUNCTION:
            code = curl_easy_setopt(handle_, entry.option, entry.function);
            break;
    }
    if (code != CURLE_OK) {
        logRefusedCurlOption(entry.option, code);
    }
    return code;
}

void CurlOptionJournal::keep(Held& held, const Entry& entry, bool text, bool borrowed) {
    vyn::wipeString(held.text);
    static_cast<Entry&>(held) = entry;
    held.borrowed = borrowed;
    holdsBorrowed_ = holdsBorrowed_ || (borrowed && entry.pointer != nullptr);
    held.hasText = text && entry.pointer != nullptr;
    if (held.hasText) {
        held.text = static_cast<const char*>(entry.pointer);
    }
    held.note();
}

// The handle leaves the recorded order here: it is reset and given the options this transfer has set so far.
void CurlOptionJournal::depart() {
    curl_easy_reset(handle_);
    const auto followed = static_cast<std::size_t>(next_ - entries_.data());
    stopFollowing();
    for (std::size_t i = followed; i < entries_.size(); ++i) {
        vyn::wipeString(entries_[i].text);
    }
    entries_.resize(followed);
    for (auto& held : entries_) {
        if (held.hasText) {
            held.pointer = held.text.c_str();
            held.note();
        }
        apply(held);
    }
}

void CurlOptionJournal::resetHandle() {
    if (handle_ != nullptr && (!entries_.empty() || !exact_ || !keepable_)) {
        curl_easy_reset(handle_);
    }
    forgetEntries();
    exact_ = true;
    keepable_ = true;
}

void CurlOptionJournal::forgetEntries() {
    // A URL may carry a password.
    for (auto& held : entries_) {
        vyn::wipeString(held.text);
    }
    stopFollowing();
    entries_.clear();
    holdsBorrowed_ = false;
}

}  // namespace vyn::platform
