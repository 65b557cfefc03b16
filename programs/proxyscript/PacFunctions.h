#pragma once

#include <duktape.h>

namespace vyn::proxyscript {

/// Defines the helper functions that proxy auto-configuration scripts expect (isPlainHostName, dnsResolve,
/// shExpMatch, timeRange, the "Ex" forms, ...) as globals of `ctx`. Throws into `ctx` when they cannot be defined.
void definePacFunctions(duk_context* ctx);

}  // namespace vyn::proxyscript
