#include "BuildSettings.h"

// Only this file sees the configured values, so changing one rebuilds one file.
namespace tavrix {

const int ProgramMajorVersion = TAVRIX_VERSION_MAJOR;
const char* const SiteAddress = TAVRIX_SITE_ADDRESS;
const char* const SupportMailAddress = TAVRIX_SUPPORT_MAIL_ADDRESS;
const char* const SupportMessengerNumber = TAVRIX_SUPPORT_MESSENGER_NUMBER;

} // namespace tavrix
