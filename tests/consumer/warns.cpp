// SPDX-License-Identifier: MIT
//
// Compiled without a -Werror of the consumer's own: this warning stops the build only if the
// library's -Werror reached the consumer's code.
#if defined(__GNUC__)
#warning "a consumer's own warning, expected here: no error unless the library's -Werror leaks"
#endif
