#pragma once

namespace vyn::http {

/// How far one direction of a transfer has come, as the listener's progress callback receives it.
struct ProgressData {
    /// The byte count libcurl expects in the direction reported; 0 while it has no figure.
    double total = 0;
    /// Bytes transferred so far in that direction.
    double now = 0;
};

}  // namespace vyn::http
