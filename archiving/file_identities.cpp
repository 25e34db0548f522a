#include "archiving/file_identities.h"

bool IdentifyHandle(HANDLE file, FileIdentity* identity, uint64_t* size) {
  BY_HANDLE_FILE_INFORMATION information;
  if (GetFileInformationByHandle(file, &information) == FALSE) return false;
  *identity = {true, information.dwVolumeSerialNumber, information.nFileIndexHigh, information.nFileIndexLow};
  *size = (static_cast<uint64_t>(information.nFileSizeHigh) << 32) | information.nFileSizeLow;
  return true;
}

bool IdentifyFile(const char* path, FileIdentity* identity, uint64_t* size) {
  // No access asked for: the information alone, also of a file that another
  // program holds open for writing.
  constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  HANDLE file = CreateFileA(path, 0, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const bool described = IdentifyHandle(file, identity, size);
  CloseHandle(file);
  return described;
}

bool IdentifyStream(FILE* stream, FileIdentity* identity, uint64_t* size) {
  identity->known = false;
  HANDLE file = StreamFileHandle(stream);
  return file != INVALID_HANDLE_VALUE && file != nullptr && IdentifyHandle(file, identity, size);
}

bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.known && b.known && a.volume == b.volume && a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}
