#pragma once

namespace vyn::xml {

/// Initialises libxml2 once per process before its first use from any thread. libxml2 is never cleaned up:
/// the host or another library may still use it at exit.
void ensureLibraryInitialised();

}  // namespace vyn::xml
