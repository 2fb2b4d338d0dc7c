#pragma once
// Logging of failures that are caught and not passed on: a handler that must
// not stop a loop, a close whose failure changes nothing for the caller.
// Whatever such a catch swallows still leaves a line in the log.

namespace vtl {

// Logs the exception being handled as a warning: "<Iwhere> failed: <text>",
// the text being what() of a std::exception. Call it only inside a catch
// block; it never throws.
void LogCaught(const char *Iwhere) noexcept;
// The same with Iscope (e.g. which copy of the transport) before Iwhere.
void LogCaught(const char *Iscope, const char *Iwhere) noexcept;

}  // namespace vtl
