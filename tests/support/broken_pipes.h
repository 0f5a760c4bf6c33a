#pragma once

namespace bornelle::testing {

// A write to a connection its peer has closed fails with an error instead of
// ending the process (POSIX sends SIGPIPE for it; Windows only reports it).
void ignore_broken_pipes();

} // namespace bornelle::testing
