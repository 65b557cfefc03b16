#pragma once

namespace vyn::version {

/// The banner that names this build of the library: branch, revision, versions and build time.
class Version {
public:
    /// Builds the banner and, when `log` is set, logs it as one information line.
    static void printVersion(bool log);

    /// Logs the banner on the first call in the process only. Global initialisation, the object factory and the
    /// certificate verifier factory call it, from any thread.
    static void printVersionOnce();
};

}  // namespace vyn::version
