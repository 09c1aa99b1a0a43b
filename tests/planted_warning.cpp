// SPDX-License-Identifier: MIT
//
// A planted warning (an unused parameter, which -Wextra reports): the test warnings_as_errors
// builds this file and passes only when the build stops with -Werror's report of it.
int dovintu_planted_warning(int unused) { return 0; }
