// Kryvon's version, in the one place where it is set: the version block of
// kryvon.rc takes both the numbers and the text from here, so keep the two
// forms in step.
#pragma once

#define KRYVON_VERSION_MAJOR 1
#define KRYVON_VERSION_MINOR 0
#define KRYVON_VERSION_RELEASE 1
#define KRYVON_VERSION_BUILD 0
#define KRYVON_VERSION_TEXT "1, 0, 1, 0"
