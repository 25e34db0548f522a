/*
 * Defines the two shared handles, both null until first stored.
 */
#include "ui/program_handles.h"

HINSTANCE programInstance = nullptr;
std::atomic<HWND> mainWindow{nullptr};
