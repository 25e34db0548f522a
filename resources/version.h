// Kryvon's version, in the one place where it is set: the version block of
// kryvon.rc takes both the numbers and the text from here (keep the two
// forms in step; version_block_test checks them), the About box and
// kvn --version the numbers, and CMake's project version reads the numbers
// from this file, from which the manifest's assemblyIdentity is made
// (kryvon.manifest.in).
#pragma once

#define KRYVON_VERSION_MAJOR 1
#define KRYVON_VERSION_MINOR 0
#define KRYVON_VERSION_RELEASE 1
#define KRYVON_VERSION_BUILD 0
#define KRYVON_VERSION_TEXT "1, 0, 1, 0"
