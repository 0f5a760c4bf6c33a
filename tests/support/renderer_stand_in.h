#pragma once

// What the renderer stand-in needs from the system beyond the standard
// library; one source file per system.
namespace bornelle::testing {

// Standard input gives its bytes unchanged (no line-end translation).
void binary_standard_input();

// Ends the process at once, the way the system reports a crash to the
// parent (a signal on POSIX, an exception code on Windows).
[[noreturn]] void end_abnormally();

} // namespace bornelle::testing
