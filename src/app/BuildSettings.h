#pragma once
// The maker's addresses, set when the program is configured (see README.md).

namespace tavrix {

extern const char* const SiteAddress;            // http address, no trailing slash
extern const char* const SupportMailAddress;     // e-mail address of the support
extern const char* const SupportMessengerNumber; // instant-messenger account

} // namespace tavrix
