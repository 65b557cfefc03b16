// Evaluates a proxy auto-configuration script for one URL and prints what its FindProxyForURL answers.
//
// Standard input holds the URL on the first line, the host on the second and the script after them. The answer goes
// to standard output. The program runs as the library's child: the library kills it at its deadline, and the limits
// here keep a script from taking more than its share even when the library is gone.
//
// Exit status: 0 with an answer, 2 for unusable input, 3 when the script fails (its error's text on standard output),
// 4 when it runs out of memory.
#include <algorithm>
#include <csignal>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <duktape.h>
#include <malloc.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include "PacFunctions.h"

namespace {

constexpr std::size_t kMaxInputBytes = std::size_t{4} * 1024 * 1024;
constexpr std::size_t kDefaultMemoryLimit = std::size_t{64} * 1024 * 1024;
constexpr rlim_t kCpuSeconds = 30;
constexpr std::size_t kMaxErrorBytes = 1024;

enum ExitStatus { kAnswered = 0, kBadInput = 2, kScriptFailed = 3, kOutOfMemory = 4 };

/// Duktape's heap within a byte budget. A block is charged what it takes of the process: the allocator's rounding
/// and bookkeeping and our own header too, which for the many small blocks of an object-heavy script is half again
/// what was asked for. The header keeps the size asked for and the charge.
struct Budget {
    std::size_t limit;
    std::size_t used = 0;

    std::size_t remaining() const { return used < limit ? limit - used : 0; }
};

struct BlockHeader {
    std::size_t size;
    std::size_t charge;
};

constexpr std::size_t kHeader = alignof(std::max_align_t);
static_assert(sizeof(BlockHeader) <= kHeader);
// What the C library keeps beside each block it hands out.
constexpr std::size_t kAllocatorOverhead = 2 * sizeof(std::size_t);

BlockHeader headerOf(void* pointer) {
    BlockHeader header{};
    std::memcpy(&header, static_cast<unsigned char*>(pointer) - kHeader, sizeof header);
    return header;
}

void* allocate(void* user, duk_size_t size) {
    auto* budget = static_cast<Budget*>(user);
    if (size == 0 || size > budget->remaining() || size + kHeader + kAllocatorOverhead > budget->remaining()) {
        return nullptr;
    }
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block) {
        return nullptr;
    }
    const BlockHeader header{size, malloc_usable_size(block) + kAllocatorOverhead};
    if (header.charge > budget->remaining()) {
        std::free(block);
        return nullptr;
    }
    std::memcpy(block, &header, sizeof header);
    budget->used += header.charge;
    return block + kHeader;
}

void release(void* user, void* pointer) {
    if (!pointer) {
        return;
    }
    static_cast<Budget*>(user)->used -= headerOf(pointer).charge;
    std::free(static_cast<unsigned char*>(pointer) - kHeader);
}

// A new block and a copy, so that the budget is checked before the memory is taken.
void* reallocate(void* user, void* pointer, duk_size_t size) {
    if (!pointer) {
        return allocate(user, size);
    }
    if (size == 0) {
        release(user, pointer);
        return nullptr;
    }
    void* moved = allocate(user, size);
    if (!moved) {
        return nullptr;
    }
    std::memcpy(moved, pointer, std::min<std::size_t>(size, headerOf(pointer).size));
    release(user, pointer);
    return moved;
}

[[noreturn]] void fatal(void*, const char*) {
    _exit(kOutOfMemory);
}

void limitSelf() {
    // Dies with the library's process, and a script that spins or crashes leaves no core behind.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) {
        _exit(kBadInput);
    }
    const rlimit cpu{kCpuSeconds, kCpuSeconds + 1};
    setrlimit(RLIMIT_CPU, &cpu);
    const rlimit core{0, 0};
    setrlimit(RLIMIT_CORE, &core);
}

bool readInput(std::string& input) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(STDIN_FILENO, buffer, sizeof buffer);
        if (got == 0) {
            return true;
        }
        if (got < 0) {
            return false;
        }
        if (input.size() + static_cast<std::size_t>(got) > kMaxInputBytes) {
            return false;
        }
        input.append(buffer, static_cast<std::size_t>(got));
    }
}

bool writeAll(const std::string& text) {
    std::size_t written = 0;
    while (written < text.size()) {
        const ssize_t sent = write(STDOUT_FILENO, text.data() + written, text.size() - written);
        if (sent <= 0) {
            return false;
        }
        written += static_cast<std::size_t>(sent);
    }
    return true;
}

/// Runs the script and calls its FindProxyForURLEx, or else its FindProxyForURL; the answer is left on the stack.
duk_ret_t evaluate(duk_context* ctx, void* udata) {
    const auto* input = static_cast<const std::string*>(udata);
    const auto urlEnd = input->find('\n');
    const auto hostEnd = input->find('\n', urlEnd + 1);
    vyn::proxyscript::definePacFunctions(ctx);
    duk_eval_lstring_noresult(ctx, input->data() + hostEnd + 1, input->size() - hostEnd - 1);
    const char* function = "FindProxyForURLEx";
    if (!duk_get_global_string(ctx, function) || !duk_is_function(ctx, -1)) {
        duk_pop(ctx);
        function = "FindProxyForURL";
        duk_get_global_string(ctx, function);
    }
    if (!duk_is_function(ctx, -1)) {
        return duk_type_error(ctx, "the script defines no FindProxyForURL function");
    }
    duk_push_lstring(ctx, input->data(), urlEnd);
    duk_push_lstring(ctx, input->data() + urlEnd + 1, hostEnd - urlEnd - 1);
    duk_call(ctx, 2);
    if (!duk_is_string(ctx, -1)) {
        return duk_type_error(ctx, "%s answered no text", function);
    }
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    limitSelf();
    Budget budget{kDefaultMemoryLimit};
    if (argc > 1) {
        char* end = nullptr;
        const unsigned long long limit = std::strtoull(argv[1], &end, 10);
        if (!end || *end != '\0' || limit == 0) {
            return kBadInput;
        }
        budget.limit = static_cast<std::size_t>(limit);
    }
    std::string input;
    if (!readInput(input)) {
        return kBadInput;
    }
    const auto urlEnd = input.find('\n');
    if (urlEnd == std::string::npos || input.find('\n', urlEnd + 1) == std::string::npos) {
        return kBadInput;
    }
    duk_context* ctx = duk_create_heap(allocate, reallocate, release, &budget, fatal);
    if (!ctx) {
        return kOutOfMemory;
    }
    int status = kScriptFailed;
    if (duk_safe_call(ctx, evaluate, &input, 0, 1) == DUK_EXEC_SUCCESS) {
        status = writeAll(duk_get_string(ctx, -1)) ? kAnswered : kBadInput;
    } else {
        writeAll(std::string(duk_safe_to_string(ctx, -1)).substr(0, kMaxErrorBytes));
    }
    duk_destroy_heap(ctx);
    return status;
}
