#pragma once
// Who makes the program, how to reach them, and which version this is. The
// addresses are set when the program is configured (see README.md); the version
// is the major number of the CMake project's version.

namespace tavrix {

inline constexpr char MakerName[] = "Quorvane";

extern const int ProgramMajorVersion;

extern const char* const SiteAddress;            // http address, no trailing slash
extern const char* const SupportMailAddress;     // e-mail address of the support
extern const char* const SupportMessengerNumber; // instant-messenger account

} // namespace tavrix
